import QtQuick

// The strip in edit mode: the lights wiggle, a tap selects or deselects one.
Item {
    id: grid
    property var controller: null     // EditableDeviceGridController
    property var devices: []
    implicitHeight: 178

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
            objectName: "editItem:" + modelData.id
            width: 112
            height: 170
            device: modelData
            isSelected: grid.controller !== null && grid.controller.selectedIds.indexOf(modelData.id) >= 0
            onTapped: if (grid.controller) grid.controller.toggleDeviceSelection(modelData)
        }
    }
}
