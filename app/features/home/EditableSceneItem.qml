import QtQuick
import Quorvel.Widgets

// A scene of the row in edit mode: wiggles until selected; a tap selects
// or deselects it, a long press picks it up to be dropped elsewhere.
Item {
    id: tile
    property var entry: ({})
    property bool selected: false
    property int holdInterval: 500
    // Waiting in the row's pool for its next scene: it lets go of a drag
    // and stops wiggling until it shows again.
    property bool pooled: false
    signal tapped()
    signal dropped(real dx, real dy)
    readonly property bool dragging: area.dragging
    property real wiggle: 0

    width: 104
    height: 116
    z: dragging ? 10 : 0

    Rectangle {
        id: card
        objectName: "editableSceneCard"
        width: parent.width
        height: parent.height
        x: tile.wiggle + area.liftX
        y: area.liftY
        scale: area.dragging ? 1.05 : 1
        radius: 22
        color: "#454952"
        border.width: tile.selected ? 2 : 1
        border.color: tile.selected ? "#2196F3" : Qt.rgba(1, 1, 1, 26 / 255)
        Column {
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: 12
            SceneThumbnailWidget {
                id: thumbnail
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40
                viewModel: tile.entry.viewModel || null
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: thumbnail.sceneName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }

    // Tiles start out of step: a delay from the scene's id.
    readonly property int wiggleDelay: (Math.abs(tile.entry.id || 0) * 2654435761 % 1000) / 1000 * 500
    SequentialAnimation {
        id: wiggling
        loops: Animation.Infinite
        running: false
        NumberAnimation { target: tile; property: "wiggle"; from: -1.5; to: 1.5; duration: 100; easing.type: Easing.InOutCubic }
        NumberAnimation { target: tile; property: "wiggle"; from: 1.5; to: -1.5; duration: 100; easing.type: Easing.InOutCubic }
    }
    Timer {
        id: wiggleStart
        interval: tile.wiggleDelay
        onTriggered: if (!tile.selected) wiggling.start()
    }
    onSelectedChanged: {
        if (selected) {
            wiggling.stop()
            wiggle = 0
        } else {
            wiggleStart.restart()
        }
    }
    onPooledChanged: {
        if (pooled) {
            area.dragging = false
            wiggleStart.stop()
            wiggling.stop()
            wiggle = 0
        } else if (!selected) {
            wiggleStart.restart()
        }
    }
    Component.onCompleted: if (!selected) wiggleStart.start()

    SceneHoldDragArea {
        id: area
        anchors.fill: parent
        holdInterval: tile.holdInterval
        onDropped: (dx, dy) => tile.dropped(dx, dy)
        onClicked: if (!dragging) tile.tapped()
    }
}
