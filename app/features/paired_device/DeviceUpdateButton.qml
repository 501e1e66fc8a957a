import QtQuick

// The orange button in a tile's top-right corner while its light has a
// firmware update waiting; a tap opens the light's update page.
Item {
    id: button
    property var device: null
    anchors.fill: parent
    visible: device !== null && device.hasUpdate

    Rectangle {
        objectName: "updateButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        width: 28
        height: 28
        radius: 14
        color: "#33000000"
        // An arrow onto a bar: "update".
        Rectangle { x: 13; y: 7; width: 2; height: 10; color: "#FF9800" }
        Rectangle { x: 10; y: 13; width: 8; height: 2; rotation: 45; color: "#FF9800"; transformOrigin: Item.Right }
        Rectangle { x: 10; y: 13; width: 8; height: 2; rotation: -45; color: "#FF9800"; transformOrigin: Item.Left }
        Rectangle { x: 8; y: 20; width: 12; height: 2; color: "#FF9800" }
        MouseArea {
            anchors.fill: parent
            onClicked: appNavigator.pushPage(Qt.resolvedUrl("UpdatePromptView.qml"), { "deviceId": button.device.id })
        }
    }
}
