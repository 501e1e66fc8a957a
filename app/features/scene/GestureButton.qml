import QtQuick
import Quorvel.L10n

// The small cyan action under the room page's microphone warning.
Text {
    id: button
    signal tapped()
    objectName: "gestureButton"
    text: L10n.t.tr("area_go_upgrade")
    textFormat: Text.PlainText
    color: "#00E5FF"
    font.pixelSize: 13
    font.weight: Font.DemiBold
    MouseArea {
        anchors.fill: parent
        anchors.margins: -6
        onClicked: button.tapped()
    }
}
