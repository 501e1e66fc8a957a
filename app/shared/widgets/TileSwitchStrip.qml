import QtQuick

// The bottom 50 px of a light tile: a strip rounded at its two bottom
// corners that swallows taps, so they never reach the tile's tap area.
Item {
    id: strip
    property color color: "transparent"
    property real radius: 0
    // While set, a press that started on the strip keeps the pointer.
    property bool keepsPointer: false
    default property alias content: holder.data

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    height: 50
    clip: true

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height + strip.radius
        radius: strip.radius
        color: strip.color
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: strip.keepsPointer
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
