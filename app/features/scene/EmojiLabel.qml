import QtQuick

// A label led by an emoji. The emoji names the colour font itself: the
// font fallback of Qt 6.4 picks a monochrome symbol font for it otherwise.
Row {
    id: label
    property string emoji: ""
    property string text: ""
    property color color: "white"
    property int pixelSize: 13
    property bool bold: false
    spacing: 4
    Text {
        visible: label.emoji !== ""
        anchors.verticalCenter: parent.verticalCenter
        text: label.emoji
        textFormat: Text.PlainText
        font.family: "Noto Color Emoji"
        // Its bitmaps sit small in the line box.
        font.pixelSize: label.pixelSize + 2
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        textFormat: Text.PlainText
        color: label.color
        font.pixelSize: label.pixelSize
        font.bold: label.bold
    }
}
