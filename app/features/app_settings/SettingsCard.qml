import QtQuick

// A dark card holding settings entries in a column, with thin dividers
// between them.
Rectangle {
    id: card
    default property alias entries: column.data
    width: parent ? parent.width : 0
    height: column.implicitHeight
    radius: 12
    clip: true
    antialiasing: true
    color: Qt.rgba(0x1C / 255, 0x1F / 255, 0x26 / 255, 0.92)

    Column {
        id: column
        width: parent.width
    }
}
