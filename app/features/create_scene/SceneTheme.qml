import QtQuick

// The creation page's colours.
QtObject {
    readonly property color borderColor: Qt.rgba(1, 1, 1, 0.1)
    readonly property color containerColor: Qt.rgba(48 / 255, 48 / 255, 48 / 255, 1)
    readonly property color dividerColor: Qt.rgba(1, 1, 1, 0.15)
}
