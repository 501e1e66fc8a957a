import QtQuick
import QtQuick.Layouts
import Quorvel.Widgets

// The middle of a light tile: its icon, its name and its state, with room
// left at the bottom for the switch strip.
Item {
    id: content
    property var device: null
    property bool tinted: true
    property color iconColor: "white"
    property color nameColor: "white"
    property color statusColor: "white"
    property string statusText: ""
    property int nameWeight: Font.Bold

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 0

        ScanDeviceIcon {
            objectName: "tileIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 45
            Layout.preferredHeight: 45
            Binding on image {
                when: content.device !== null
                value: content.device ? content.device.iconImage : null
            }
            tinted: content.tinted
            useFallback: true
            color: content.iconColor
        }
        // Of everything in the column only this gap gives way when a name
        // takes two lines: the name, the state and the switch strip's room
        // keep their heights, so the state never runs into the strip.
        Item {
            Layout.fillHeight: true
            Layout.preferredHeight: 16
            Layout.maximumHeight: 16
            Layout.minimumHeight: 0
        }
        Text {
            objectName: "tileName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            // Two lines hold far less: a damaged stored name is not laid out whole.
            text: content.device ? content.device.name.substring(0, 160) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: content.nameColor
            font.pixelSize: 16
            font.weight: content.nameWeight
        }
        Item { Layout.fillHeight: true }
        Text {
            objectName: "tileStatus"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: content.statusText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: content.statusColor
            font.pixelSize: 12
        }
        Item { Layout.fillHeight: true }
        Item { Layout.preferredHeight: 50 }
    }
}
