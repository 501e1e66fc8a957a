import QtQuick

// One light in the edit strip: its edit-mode tile, wiggling while not
// selected, toggling its selection on a tap.
Item {
    id: item
    property var device: null
    property bool isSelected: false
    property real wiggle: 0
    signal tapped()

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
        x: item.isSelected ? 0 : item.wiggle
        width: item.width
        height: item.height
        device: item.device
        isSelected: item.isSelected
    }
    MouseArea {
        anchors.fill: parent
        onClicked: item.tapped()
    }

    SequentialAnimation {
        id: wiggling
        objectName: "wiggle"
        running: !item.isSelected && item.visible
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
