import QtQuick

// The small cyan action under the room page's microphone warning.
Text {
    id: button
    signal tapped()
    objectName: "gestureButton"
    text: "去升级"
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
