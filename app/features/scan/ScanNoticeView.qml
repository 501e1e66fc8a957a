import QtQuick
import Quorvel.L10n

// A centred notice under a Bluetooth icon, with a button to the system's
// Bluetooth settings: the permission-required and Bluetooth-off views.
Item {
    id: notice
    property string textKey: ""
    signal settingsRequested()

    Column {
        anchors.centerIn: parent
        width: notice.width - 48
        spacing: 0

        ScanIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "bluetooth"
            size: 80
        }
        Item { width: 1; height: 24 }
        Text {
            objectName: "noticeText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.t.tr(notice.textKey)
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
        }
        Item { width: 1; height: 16 }
        Rectangle {
            objectName: "goToSettingsButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: buttonRow.implicitWidth + 48
            height: buttonRow.implicitHeight + 24
            radius: appTheme.buttonRadius
            color: buttonArea.pressed ? Qt.darker(appTheme.elevatedButtonBackground, 1.1)
                                      : appTheme.elevatedButtonBackground

            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 8
                ScanIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "settings"
                    size: 18
                    color: appTheme.elevatedButtonForeground
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.tr("goToSettings")
                    textFormat: Text.PlainText
                    color: appTheme.elevatedButtonForeground
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
            MouseArea {
                id: buttonArea
                anchors.fill: parent
                onClicked: notice.settingsRequested()
            }
        }
    }
}
