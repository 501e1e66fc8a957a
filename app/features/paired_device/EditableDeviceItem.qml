import QtQuick

// One light in the edit strip: its edit-mode tile, wiggling while not
// selected, toggling its selection on a tap. A long press picks the tile up;
// it follows the finger sideways and `dropped` tells how far it went.
Item {
    id: item
    property var device: null
    property bool isSelected: false
    property real wiggle: 0
    property int holdInterval: -1     // the platform's long-press time when negative
    readonly property bool dragging: area.dragging
    readonly property real dragOffset: area.dragging ? area.mouseX - area.pressX : 0
    signal tapped()
    signal dropped(real offset)

    z: dragging ? 1 : 0

    // Lights start their wiggle at different moments.
    readonly property int wiggleDelay: {
        let hash = 0
        const id = device ? device.id : ""
        for (let i = 0; i < id.length; ++i)
            hash = (hash * 31 + id.charCodeAt(i)) % 1000
        return hash / 1000 * 500
    }

    EditableDeviceWrapper {
        objectName: "editTile"
        x: item.dragOffset + (item.isSelected || item.dragging ? 0 : item.wiggle)
        width: item.width
        height: item.height
        device: item.device
        isSelected: item.isSelected
        scale: item.dragging ? 1.05 : 1
    }
    MouseArea {
        id: area
        property bool dragging: false
        property real pressX: 0
        anchors.fill: parent
        pressAndHoldInterval: item.holdInterval
        // Once picked up, the strip must not take the finger for scrolling.
        preventStealing: dragging
        onPressed: (mouse) => pressX = mouse.x
        onPressAndHold: dragging = true
        onClicked: item.tapped()
        onReleased: {
            if (!dragging)
                return
            const offset = mouseX - pressX
            dragging = false
            item.dropped(offset)
        }
        onCanceled: dragging = false
    }

    SequentialAnimation {
        id: wiggling
        objectName: "wiggle"
        running: !item.isSelected && !item.dragging && item.visible
        loops: Animation.Infinite
        onRunningChanged: if (!running) item.wiggle = 0
        PauseAnimation { duration: item.wiggleDelay }
        SequentialAnimation {
            loops: Animation.Infinite
            NumberAnimation {
                target: item; property: "wiggle"; from: -1.5; to: 1.5; duration: 100
                easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
            NumberAnimation {
                target: item; property: "wiggle"; from: 1.5; to: -1.5; duration: 100
                easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
        }
    }
}
