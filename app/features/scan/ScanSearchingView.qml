import QtQuick
import Quorvel.L10n

// Shown until the first light is paired: a turning ring and the tips for
// getting a light found.
Item {
    id: searching

    Column {
        anchors.centerIn: parent
        width: searching.width - 48

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            radius: 60
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.3)
            border.width: 2
            ScanProgressRing {
                anchors.centerIn: parent
                strokeWidth: 3
            }
        }
        Item { width: 1; height: 40 }
        Text {
            objectName: "searchingTips"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.t.tr("scan_connect_light_tips")
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 14
        }
    }
}
