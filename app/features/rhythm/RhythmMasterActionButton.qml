import QtQuick

// The floating start/stop button: the active theme while a session runs,
// the inactive one otherwise, slate and inert while disabled.
Rectangle {
    id: button
    objectName: "rhythmMasterButton"
    property string label: ""
    property bool active: false
    property bool enabled: true
    property color activeTheme: "#FF3B30"
    property color inactiveTheme: "#20C997"
    signal pressed()

    readonly property color fill: !enabled ? "#232A3E" : (active ? activeTheme : inactiveTheme)
    height: 46
    width: Math.max(160, Math.min(320, labelText.implicitWidth + 48))
    radius: height / 2
    color: fill
    Behavior on color { ColorAnimation { duration: 200 } }

    Rectangle {
        visible: button.enabled
        anchors.fill: parent
        anchors.topMargin: 6
        z: -1
        radius: parent.radius
        color: button.fill
        opacity: 0.35
    }

    Text {
        id: labelText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, 320 - 48)
        text: button.label
        textFormat: Text.PlainText
        color: button.enabled ? "white" : Qt.rgba(1, 1, 1, 0.45)
        font.pixelSize: 15
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    MouseArea {
        anchors.fill: parent
        onClicked: if (button.enabled) button.pressed()
    }
}
