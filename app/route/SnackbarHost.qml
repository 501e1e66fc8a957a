import QtQuick

// The shared snackbar: a title over a message near the bottom edge, one at a
// time; a new one replaces the one showing. While it exists it is the
// snackbar messenger. Styles: 0 standard, 1 error (white on red), 2 light
// (dark text on a white pill, message only), 3 tip (amber on dark brown at
// the top, so that it never covers a bottom sheet's buttons).
Item {
    id: host
    property string title: ""
    property string message: ""
    property int style: 0
    readonly property bool showing: bar.opacity > 0

    function show(title, message, durationMs, style) {
        host.title = title
        host.message = message
        host.style = style === undefined ? 0 : style
        hideTimer.interval = durationMs
        hideTimer.restart()
        bar.opacity = 1
    }

    Rectangle {
        id: bar
        objectName: "snackbar"
        readonly property bool light: host.style === 2
        readonly property bool tip: host.style === 3
        readonly property color textColor: light ? "#1C1C1E" : (tip ? "#FFD740" : "white")
        anchors.horizontalCenter: parent.horizontalCenter
        y: tip ? 16 : parent.height - 72 - height
        width: light ? Math.min(parent.width - 32, Math.ceil(metrics.advanceWidth) + 37) : parent.width - 32
        height: column.implicitHeight + (light ? 28 : 24)
        radius: light ? height / 2 : 12
        color: host.style === 1 ? "#E53935" : (light ? "white" : (tip ? "#2B2211" : "#E6323640"))
        border.color: host.style === 0 ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Column {
            id: column
            anchors.verticalCenter: parent.verticalCenter
            x: bar.light ? 18 : 16
            width: bar.width - 2 * x
            spacing: 4
            Text {
                objectName: "snackbarTitle"
                width: parent.width
                visible: text !== ""
                text: host.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: bar.textColor
                font.pixelSize: 15
                font.weight: Font.Bold
            }
            Text {
                id: messageText
                objectName: "snackbarMessage"
                width: parent.width
                text: host.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: bar.light ? Text.AlignHCenter : Text.AlignLeft
                color: bar.light || bar.tip ? bar.textColor : Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: 14
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: bar.opacity = 0
        }
    }

    // The light pill fits its message on one line where it can.
    TextMetrics {
        id: metrics
        font.pixelSize: 14
        text: host.message
    }

    Timer {
        id: hideTimer
        onTriggered: bar.opacity = 0
    }

    Component.onCompleted: appSnackbar.messenger = host
    Component.onDestruction: if (appSnackbar.messenger === host) appSnackbar.messenger = null
}
