import QtQuick
import Quorvel.Widgets

// A light's tile in the grid's edit mode: icon, name and state on a grey
// card, framed blue when selected.
Item {
    id: tile
    property var device: null
    property bool isSelected: false
    readonly property alias model: tileModel

    DeviceTileModel {
        id: tileModel
        device: tile.device
    }

    Item {
        anchors.fill: parent
        clip: true

        Rectangle {
            objectName: "editCard"
            anchors.fill: parent
            radius: 16
            color: "#FF454952"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        DeviceTileContent {
            anchors.fill: parent
            device: tile.device
            // Its own colours when on, a white shape when off.
            tinted: !tileModel.isOn
            iconColor: "white"
            nameColor: "white"
            statusColor: "white"
            statusText: tileModel.statusText
            nameWeight: Font.Medium
        }
        Rectangle {
            objectName: "selectionFrame"
            visible: tile.isSelected
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: 2
            border.color: "#FF2196F3"
        }
    }
}
