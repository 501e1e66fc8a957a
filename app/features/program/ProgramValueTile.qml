import QtQuick
import Quorvel.L10n

// One row of the editor's card: a label, its value, an optional preview and
// a chevron; a tap anywhere on the row opens its sheet.
Item {
    id: tile
    property string label: ""
    property string value: ""
    property string preview: ""
    signal tapped()
    width: parent ? parent.width : 0
    height: Math.max(56, row.implicitHeight + 24)

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Text {
            width: row.width - valueText.width - previewBox.width - 4 - chevron.width
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: tile.label
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            font.weight: Font.Bold
        }
        Text {
            id: valueText
            objectName: "programTileValue"
            anchors.verticalCenter: parent.verticalCenter
            text: tile.value
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.72)
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Item {
            id: previewBox
            width: tile.preview !== "" ? 10 + 32 : 0
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                visible: tile.preview !== ""
                anchors.right: parent.right
                width: 32
                height: 32
                radius: 8
                clip: true
                color: "transparent"
                Image {
                    anchors.fill: parent
                    source: tile.preview !== "" ? "qrc:/" + tile.preview : ""
                    fillMode: Image.PreserveAspectCrop
                }
            }
        }
        Item { width: 4; height: 1 }
        ProgramIcon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            size: 20
            mirrored: L10n.rightToLeft
            color: Qt.rgba(1, 1, 1, 0.54)
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: tile.tapped()
    }
}
