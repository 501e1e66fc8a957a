import QtQuick
import Quorvel.Scan
import Quorvel.Widgets
import Quorvel.L10n

// One light paired on this page: its icon over its signal bars, its name and
// signal strength, and the green mark of a made connection.
Rectangle {
    id: card
    required property var device
    property var pageState
    objectName: "scanResult:" + (device ? device.id : "")
    implicitHeight: content.implicitHeight + 32
    color: "#2A2A2A"
    radius: 16
    border.color: "#4CAF50"
    border.width: 2

    Row {
        id: content
        x: 16
        y: 16
        width: card.width - 32
        spacing: 16

        Column {
            id: iconColumn
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 32
                ScanDeviceIcon {
                    id: picture
                    anchors.fill: parent
                    image: card.device ? card.device.iconImage : undefined
                    color: "white"
                }
                // Until the light's picture is there, a lamp stands in for it.
                ScanIcon {
                    visible: !picture.hasImage
                    name: "lightbulb"
                    size: 32
                }
            }
            ScanSignalBars {
                anchors.horizontalCenter: parent.horizontalCenter
                level: card.pageState && card.device ? card.pageState.signalLevel(card.device.rssi) : 0
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - iconColumn.width - check.width - 2 * content.spacing
            Text {
                objectName: "deviceName"
                width: parent.width
                // Set, so that it is mirrored: left alone, a text follows its
                // own script and a Latin name stays on the left in Arabic.
                horizontalAlignment: Text.AlignLeft
                text: card.device ? card.device.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 16
            }
            Item { width: 1; height: 4 }
            Text {
                objectName: "deviceRssi"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                visible: card.device !== null && card.device.rssi !== 0
                text: card.device ? card.device.rssi + " dBm" : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 12
            }
            Item { width: 1; height: 2; visible: card.device !== null && card.device.rssi !== 0 }
            Item { width: 1; height: 8 }
            Text {
                objectName: "deviceConnected"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: L10n.t.tr("connected")
                textFormat: Text.PlainText
                color: "#69F0AE"
                font.pixelSize: 14
            }
        }

        ScanIcon {
            id: check
            anchors.verticalCenter: parent.verticalCenter
            name: "check_circle"
            color: "#4CAF50"
            size: 24
        }
    }
}
