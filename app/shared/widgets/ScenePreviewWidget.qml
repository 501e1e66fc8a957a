import QtQuick
import Quorvel.Widgets

// A catalogue scene as a 140 × 86 card: its picture or colours, darkened
// towards the bottom under its name, with the 24-hour badge when asked.
Item {
    id: card
    property var scene: ({})          // ScenePreview card data
    property bool show24h: false
    property color backdrop: Qt.rgba(18 / 255, 19 / 255, 24 / 255, 1)
    signal tapped()
    width: 140
    height: 86

    ScenePicture {
        objectName: "cardPicture"
        anchors.fill: parent
        localSource: card.scene.localSource || ""
        remoteUrl: card.scene.remoteUrl || ""
        colors: card.scene.colors || []
    }
    GradientFill {
        anchors.fill: parent
        cornerRadius: 12
        begin: Qt.point(0, 1)
        end: Qt.point(0, -1)
        colors: [Qt.rgba(0, 0, 0, 0.85), Qt.rgba(0, 0, 0, 0.2), "transparent"]
        positions: [0, 0.45, 1]
    }
    CornerMask {
        anchors.fill: parent
        radius: 12
        color: card.backdrop
    }
    Rectangle {
        objectName: "card24hBadge"
        visible: card.show24h
        anchors.left: parent.left
        anchors.leftMargin: 6
        y: 6
        width: badgeText.implicitWidth + 12
        height: badgeText.implicitHeight + 4
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.28)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: "24H"
            color: "white"
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
    }
    Text {
        objectName: "cardName"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        // Set, so that it is mirrored: a Latin name keeps to the start edge.
        horizontalAlignment: Text.AlignLeft
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        text: card.scene.name || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: "white"
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    MouseArea {
        anchors.fill: parent
        onClicked: card.tapped()
    }
}
