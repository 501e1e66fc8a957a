import QtQuick

// A frosted card: a translucent dark rounded box with a faint white edge and
// a soft shadow beneath, its child inside the padding.
Item {
    id: card
    property real padding: 0
    default property alias content: inner.data
    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    Rectangle {
        objectName: "glassShadow"
        x: 0
        y: 6
        width: card.width
        height: card.height
        radius: 16
        color: Qt.rgba(0, 0, 0, 64 / 255 * 0.35)
        // The shadow's blur is approximated by a wider, fainter copy.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -8
            radius: 24
            color: Qt.rgba(0, 0, 0, 64 / 255 * 0.15)
        }
    }
    Rectangle {
        objectName: "glassBox"
        anchors.fill: parent
        radius: 16
        antialiasing: true
        color: Qt.rgba(0x16 / 255, 0x18 / 255, 0x20 / 255, 0.6)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 31 / 255)
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
