import QtQuick

// The shared snackbar: a title over a message near the bottom edge, one at a
// time; a new one replaces the one showing. While it exists it is the
// snackbar messenger.
Item {
    id: host
    property string title: ""
    property string message: ""
    readonly property bool showing: bar.opacity > 0

    function show(title, message, durationMs) {
        host.title = title
        host.message = message
        hideTimer.interval = durationMs
        hideTimer.restart()
        bar.opacity = 1
    }

    Rectangle {
        id: bar
        objectName: "snackbar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 72
        width: parent.width - 32
        height: column.implicitHeight + 24
        radius: 12
        color: "#E6323640"
        border.color: Qt.rgba(1, 1, 1, 0.12)
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Column {
            id: column
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            spacing: 4
            Text {
                objectName: "snackbarTitle"
                width: parent.width
                text: host.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Bold
            }
            Text {
                objectName: "snackbarMessage"
                width: parent.width
                text: host.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: 14
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: bar.opacity = 0
        }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.opacity = 0
    }

    Component.onCompleted: appSnackbar.messenger = host
    Component.onDestruction: if (appSnackbar.messenger === host) appSnackbar.messenger = null
}
