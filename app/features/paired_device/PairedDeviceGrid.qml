import QtQuick

// The row of paired lights in the registry's order, scrolling sideways:
// live tiles on the home page, still ones elsewhere. A tap calls `tapAction`
// with the light; the tile of `currentDevice` is drawn selected.
Item {
    id: grid
    property var controller: null
    property bool animated: true
    property var tapAction: null
    property var currentDevice: null
    property real tileWidth: 112
    implicitHeight: 178

    ListView {
        id: strip
        objectName: "deviceStrip"
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        leftMargin: 12
        rightMargin: 12
        orientation: ListView.Horizontal
        spacing: 8
        boundsBehavior: Flickable.DragOverBounds
        model: grid.controller ? grid.controller.devices : []
        delegate: Item {
            required property var modelData
            objectName: "stripItem:" + modelData.id
            width: grid.tileWidth
            height: strip.height
            Loader {
                anchors.fill: parent
                sourceComponent: grid.animated ? liveTile : stillTile
            }
            Component {
                id: liveTile
                HomeDeviceDisplayWidget {
                    device: modelData
                    isSelected: grid.currentDevice !== null && grid.currentDevice.id === modelData.id
                    tapAction: function() { if (grid.tapAction) grid.tapAction(modelData) }
                }
            }
            Component {
                id: stillTile
                StaticDeviceDisplayWidget {
                    device: modelData
                    isSelected: grid.currentDevice !== null && grid.currentDevice.id === modelData.id
                    tapAction: function() { if (grid.tapAction) grid.tapAction(modelData) }
                }
            }
        }
    }
}
