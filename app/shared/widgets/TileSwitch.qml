import QtQuick

// The switch of a light tile. It shows `checked` and reports a wanted change
// through `toggled`; the tile decides what the change does. `material` draws
// the flat Material form, otherwise the rounded iOS form.
Item {
    id: toggle
    property bool checked: false
    property bool interactive: true
    // While set, a press that started here keeps the pointer: no view
    // around takes it over to scroll.
    property bool keepsPointer: false
    property bool material: false
    property color trackOnColor: Qt.rgba(1, 1, 1, 100 / 255)
    property color trackOffColor: Qt.rgba(1, 1, 1, 100 / 255)
    property color thumbOnColor: "white"
    property color thumbOffColor: "white"
    signal toggled(bool value)

    implicitWidth: material ? 52 : 51
    implicitHeight: material ? 32 : 31

    Rectangle {
        id: track
        objectName: "switchTrack"
        anchors.centerIn: parent
        width: toggle.material ? 36 : 51
        height: toggle.material ? 14 : 31
        radius: height / 2
        color: toggle.checked ? toggle.trackOnColor : toggle.trackOffColor
    }
    Rectangle {
        id: thumb
        objectName: "switchThumb"
        readonly property real size: toggle.material ? 20 : 27
        width: size
        height: size
        radius: size / 2
        anchors.verticalCenter: parent.verticalCenter
        // On sits at the end edge: the left one, mirrored.
        readonly property bool atRight: toggle.checked !== toggle.LayoutMirroring.enabled
        x: atRight ? track.x + track.width - size + (toggle.material ? 2 : -2)
                   : track.x + (toggle.material ? -2 : 2)
        color: toggle.checked ? toggle.thumbOnColor : toggle.thumbOffColor
        Behavior on x { NumberAnimation { duration: 120 } }
    }
    MouseArea {
        anchors.fill: parent
        enabled: toggle.interactive
        preventStealing: toggle.keepsPointer
        onClicked: toggle.toggled(!toggle.checked)
    }
}
