import QtQuick

Item {
    width: parent ? parent.width : 0
    height: 1
    Rectangle {
        x: 16
        width: parent.width - 32
        height: 0.5
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(1, 1, 1, 0.1)
    }
}
