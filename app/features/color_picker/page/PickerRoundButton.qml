import QtQuick

// The picker's raised top-bar button: grey 850, white content, radius 20.
Rectangle {
    id: button
    property string label: ""
    property string icon: ""
    property bool busy: false
    property bool enabledState: true
    signal clicked()
    implicitWidth: icon !== "" && label === "" ? 44 : Math.max(64, text.implicitWidth + 32)
    implicitHeight: 36
    radius: 20
    color: area.pressed ? "#FF3C3C3C" : "#FF303030"
    opacity: enabledState ? 1.0 : 0.6

    Text {
        id: text
        anchors.centerIn: parent
        visible: button.label !== "" && !button.busy
        text: button.label
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    PickerIcon {
        anchors.centerIn: parent
        visible: button.icon !== "" && button.label === "" && !button.busy
        width: 22
        height: 22
        name: button.icon
        color: "white"
    }
    Item {
        // The progress ring while busy: a turning arc.
        anchors.centerIn: parent
        visible: button.busy
        width: 18
        height: 18
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.3)
        }
        Rectangle {
            width: 6
            height: 2
            x: 12
            y: 8
            color: "white"
        }
        RotationAnimation on rotation { running: button.busy; from: 0; to: 360; duration: 900; loops: Animation.Infinite }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabledState && !button.busy
        onClicked: button.clicked()
    }
}
