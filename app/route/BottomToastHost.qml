import QtQuick
import QtQuick.Controls

// Shows the bottom toast: a floating bar near the bottom edge for the
// requested time. While it exists it is the toast messenger.
Item {
    id: host
    property string message: ""
    readonly property bool showing: bar.opacity > 0

    function show(text, durationMs) {
        host.message = text
        hideTimer.interval = durationMs
        hideTimer.restart()
        bar.opacity = 1
    }

    Rectangle {
        id: bar
        objectName: "toastBar"
        // While shown it stands in the window's overlay, above any open
        // dialog and its dim layer; hidden, it leaves the overlay to the
        // popups.
        parent: opacity > 0 && host.Overlay.overlay ? host.Overlay.overlay : host
        z: 1000000
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Above a bottom sheet that is open, clear of its buttons.
        anchors.bottomMargin: Math.max(80, appToast.bottomInset + 16)
        width: Math.min(parent.width - 32, label.implicitWidth + 32)
        height: label.implicitHeight + 24
        radius: 8
        color: "#333333"
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Text {
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, host.width - 64)
            text: host.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 14
        }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.opacity = 0
    }

    Component.onCompleted: appToast.messenger = host
    Component.onDestruction: if (appToast.messenger === host) appToast.messenger = null
}
