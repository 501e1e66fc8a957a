import QtQuick
import Quorvel.L10n

// Shown while lights follow their own microphone: they cannot be controlled
// until that stops.
Item {
    id: banner
    objectName: "rhythmSyncBanner"
    property string title: ""
    property string subtitle: ""
    signal stop()

    implicitHeight: card.height + 16

    Rectangle {
        id: card
        x: 16
        y: 8
        width: banner.width - 32
        height: row.height + 24
        radius: 22
        color: Qt.rgba(0x1E / 255, 0x24 / 255, 0x33 / 255, 0.92)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)

        Row {
            id: row
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 12
            Rectangle {
                width: 42
                height: 42
                radius: 21
                color: Qt.rgba(1, 1, 1, 0.08)
                HomeIcon { anchors.centerIn: parent; width: 24; height: 24; name: "wave" }
            }
            Column {
                width: row.width - 42 - stopButton.width - row.spacing - 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: banner.title
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: banner.subtitle
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.65)
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
            Rectangle {
                id: stopButton
                objectName: "rhythmStop"
                anchors.verticalCenter: parent.verticalCenter
                width: stopLabel.implicitWidth + 36
                height: stopLabel.implicitHeight + 16
                radius: 20
                color: Qt.rgba(1, 1, 1, 0.16)
                border.width: 0.8
                border.color: Qt.rgba(1, 1, 1, 0.2)
                Text {
                    id: stopLabel
                    anchors.centerIn: parent
                    text: L10n.t.tr("home_rhythm_banner_stop")
                    textFormat: Text.PlainText
                    color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: banner.stop()
                }
            }
        }
    }
}
