import QtQuick

// A dialog's text action.
Text {
    id: button
    signal clicked()
    padding: 8
    textFormat: Text.PlainText
    color: "#2F80ED"
    font.pixelSize: 16
    font.weight: Font.Medium
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
