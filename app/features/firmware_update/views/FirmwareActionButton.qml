import QtQuick
import QtQuick.Controls

// A full-width button of the update page: blue, or dark when secondary.
Button {
    id: button
    property bool secondary: false
    implicitHeight: 48
    background: Rectangle {
        radius: 12
        color: button.secondary ? "#2A2D35" : "#2F80ED"
        opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.4
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 16
        font.weight: Font.Medium
    }
}
