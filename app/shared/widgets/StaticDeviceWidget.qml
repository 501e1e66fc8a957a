import QtQuick
import Quorvel.Widgets

// A light's tile without animation: a still diagonal gradient of its colours.
// In selection mode (`switchValue` and `switchChangedAction` given) the
// switch shows and changes the light's membership, never its power.
Item {
    id: tile
    property var device: null
    property bool isSelected: false
    // Called on a tap on the tile above the switch strip; none: no tap area.
    property var tapAction: null
    property Component overlay: null
    // When set, shown by the switch instead of the power state.
    property var switchValue: undefined
    // When set, called with the wanted value instead of switching power.
    property var switchChangedAction: null
    readonly property alias model: tileModel
    readonly property bool switchShownOn: tileModel.rhythm ? false
        : (switchValue !== undefined && switchValue !== null ? !!switchValue
                                                              : tileModel.powerOn && tileModel.canControl)
    readonly property color bodyColor: tileModel.rhythm ? "#FF232832" : (!tileModel.isOn ? "#DD000000" : "transparent")
    readonly property bool showsGradient: tileModel.isOn && tileModel.tileColors.length >= 2

    DeviceTileModel {
        id: tileModel
        device: tile.device
        animated: false
    }

    function switchChanged(value) {
        console.log("StaticDeviceWidget _getSwitchOnChanged value = " + value)
        if (tile.switchChangedAction)
            tile.switchChangedAction(value)
        else if (tileModel.canControl)
            tileModel.togglePower()
    }

    RhythmLockedFeedbackWrapper {
        objectName: "lockWrapper"
        anchors.fill: parent
        isLocked: tileModel.rhythm
        borderRadius: 16
        tapAction: tile.tapAction

        Item {
            anchors.fill: parent
            clip: !tile.isSelected

            GradientFill {
                objectName: "tileGlow"
                visible: tile.isSelected
                enabled: false
                x: -4
                y: -4
                width: parent.width + 8
                height: parent.height + 8
                cornerRadius: 20
                baseColor: tileModel.isOn ? "transparent" : "#DD000000"
                colors: tile.showsGradient ? tileModel.tileColors : []
            }
            GradientFill {
                objectName: "tileBody"
                anchors.fill: parent
                cornerRadius: 16
                baseColor: tile.bodyColor
                colors: tile.showsGradient ? tileModel.tileColors : []
            }
            Rectangle {
                objectName: "tileMask"
                visible: tileModel.isOn
                anchors.fill: parent
                radius: 16
                color: Qt.rgba(0, 0, 0, tileModel.maskAlpha / 255)
            }
            DeviceTileContent {
                anchors.fill: parent
                device: tile.device
                iconColor: tileModel.iconColor
                nameColor: tileModel.nameColor
                statusColor: tileModel.statusColor
                statusText: tileModel.statusLine
            }
            Rectangle {
                objectName: "selectionBorder"
                anchors.fill: parent
                radius: 16
                color: "transparent"
                border.width: 2
                border.color: tile.isSelected ? "black" : "transparent"
            }
            TileSwitchStrip {
                objectName: "switchStrip"
                color: "#42000000"
                radius: 16
                TileSwitch {
                    objectName: "tileSwitch"
                    anchors.centerIn: parent
                    material: true
                    checked: tile.switchShownOn
                    interactive: !tileModel.rhythm
                    trackOnColor: Qt.rgba(1, 1, 1, 100 / 255)
                    trackOffColor: Qt.rgba(1, 1, 1, (tileModel.rhythm ? 50 : 100) / 255)
                    thumbOnColor: "white"
                    thumbOffColor: tileModel.rhythm ? "#62FFFFFF" : "white"
                    onToggled: (value) => tile.switchChanged(value)
                }
            }
            MouseArea {
                objectName: "tapArea"
                visible: tile.tapAction !== null && !tileModel.rhythm
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: Math.max(0, parent.height - 50)
                onClicked: tile.tapAction()
            }
            Loader {
                anchors.fill: parent
                sourceComponent: tile.overlay
            }
        }
    }
}
