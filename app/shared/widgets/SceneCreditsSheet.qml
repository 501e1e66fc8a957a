import QtQuick
import Quorvel.Widgets
import Quorvel.L10n

// The picture credits of a catalogue scene as a bottom sheet: author, where
// the picture was retrieved from (shown like a link, without an action) and
// its licence, as the catalogue gives them.
Item {
    id: sheet
    objectName: "creditsSheet"
    property var scene: null
    property real bottomInset: 0
    visible: scene !== null

    function open(cardData) { scene = cardData }
    function close() { scene = null }
    function closeByEscape() { sheet.close() }

    MouseArea {
        anchors.fill: parent
        onClicked: sheet.close()
    }
    Rectangle {
        id: panel
        anchors.bottom: parent.bottom
        anchors.bottomMargin: sheet.bottomInset
        width: parent.width
        height: content.implicitHeight + 40
        radius: 20
        color: "#222326"
        MouseArea { anchors.fill: parent }
        Column {
            id: content
            x: 20
            y: 10
            width: parent.width - 40
            spacing: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.3)
            }
            Item {
                width: parent.width
                height: 32
                Text {
                    objectName: "creditsTitle"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44
                    horizontalAlignment: Text.AlignLeft
                    text: sheet.scene ? sheet.scene.name : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "creditsClose"
                    anchors.right: parent.right
                    width: 32
                    height: 32
                    radius: 16
                    color: "#3A3A3A"
                    Text { anchors.centerIn: parent; text: "\u2715"; color: "white"; font.pixelSize: 14 }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sheet.close()
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }
            Repeater {
                model: sheet.scene ? [
                    { label: L10n.t.tr("scene_credits_author"), value: sheet.scene.author, link: false },
                    { label: L10n.t.tr("scene_credits_source"), value: sheet.scene.sourceUrl, link: true },
                    { label: L10n.t.tr("scene_credits_license"), value: sheet.scene.license, link: false }
                ] : []
                Column {
                    required property var modelData
                    width: content.width
                    spacing: 4
                    Text {
                        anchors.left: parent.left
                        text: parent.modelData.label
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 14
                    }
                    Text {
                        objectName: "creditsValue"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: parent.modelData.value
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        color: parent.modelData.link ? "#448AFF" : "white"
                        font.pixelSize: 15
                    }
                }
            }
        }
    }
}
