import QtQuick
import QtQuick.Controls
import Quorvel.FirmwareUpdate
import Quorvel.L10n

// The firmware-family switch in progress: 40 seconds of progress, then
// `completed` once, unless the dialog was closed before.
Popup {
    id: dialog
    objectName: "firmwareUpdateDialog"
    signal completed()

    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, (Overlay.overlay ? Overlay.overlay.width : 360) - 48)
    padding: 24

    background: Rectangle {
        radius: 16
        color: "#1E2026"
    }

    FirmwareSwitchCountdown {
        id: countdown
        onFinished: if (dialog.opened) dialog.completed()
    }

    onOpened: countdown.start()
    onClosed: countdown.stop()

    contentItem: Row {
        height: 40
        LayoutMirroring.enabled: L10n.rightToLeft
        spacing: 16
        FirmwareProgressBar {
            objectName: "firmwareSwitchProgress"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - label.width - 16
            value: countdown.elapsed / countdown.total
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.t.tr("Switch...")
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            font.pixelSize: 15
        }
    }
}
