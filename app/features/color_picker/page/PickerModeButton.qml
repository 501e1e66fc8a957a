import QtQuick
import Quorvel.ColorPicker
import Quorvel.Widgets

// One panel's button: its wheel kind's picture (the effects panel: an icon),
// ringed in white when it is the panel shown.
Item {
    id: button
    property var controller: null
    property int mode: 0
    property bool selected: false
    objectName: "pickerModeButton" + mode
    width: 44
    height: 44

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: "transparent"
        border.width: button.selected ? 2 : 0
        border.color: "white"
    }
    Rectangle {
        anchors.centerIn: parent
        width: 30
        height: 30
        radius: 15
        color: "#FF303030"
        border.width: 1.5
        border.color: "black"
        clip: true
        Loader {
            anchors.centerIn: parent
            sourceComponent: button.mode === 3 ? effectIcon : wheelIcon
        }
    }
    Component {
        id: wheelIcon
        HuePaletteImage {
            width: 30
            height: 30
            size: 30
            kind: button.mode === 0 ? 2 : (button.mode === 1 ? 0 : 1)
            paletteAnchors: button.mode === 2 && button.controller ? button.controller.specialPaletteAnchors : []
            paletteKey: button.mode === 2 && button.controller ? button.controller.specialPaletteKey : ""
        }
    }
    Component {
        id: effectIcon
        PickerIcon { width: 18; height: 18; name: "effects"; color: "white" }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (button.controller) button.controller.selectPageModeValue(button.mode)
    }
}
