import QtQuick

// The strip in edit mode: the lights wiggle, a tap selects or deselects one,
// a long press picks one up to be dropped elsewhere in the row.
Item {
    id: grid
    property var controller: null     // EditableDeviceGridController
    property var devices: []
    property int holdInterval: -1
    readonly property real pitch: 112 + strip.spacing
    implicitHeight: 178

    // Where a tile dropped `offset` away from position `from` lands, counted
    // as the controller expects: in the list before the tile is taken out.
    function dropIndex(from, offset) {
        const centre = from * pitch + offset
        let landing = 0
        for (let j = 0; j < devices.length; ++j) {
            if (j !== from && j * pitch < centre)
                ++landing
        }
        return landing > from ? landing + 1 : landing
    }

    ListView {
        id: strip
        objectName: "editStrip"
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        leftMargin: 12
        rightMargin: 12
        orientation: ListView.Horizontal
        spacing: 8
        model: grid.devices
        delegate: EditableDeviceItem {
            required property var modelData
            required property int index
            objectName: "editItem:" + modelData.id
            width: 112
            height: 170
            device: modelData
            holdInterval: grid.holdInterval
            isSelected: grid.controller !== null && grid.controller.selectedIds.indexOf(modelData.id) >= 0
            onTapped: if (grid.controller) grid.controller.toggleDeviceSelection(modelData)
            onDropped: (offset) => {
                // Mirrored, the row runs from the right.
                const along = strip.effectiveLayoutDirection === Qt.RightToLeft ? -offset : offset
                const target = grid.dropIndex(index, along)
                if (grid.controller && target !== index && target !== index + 1)
                    grid.controller.reorder(index, target)
            }
        }
    }
}
