import QtQuick
import Quorvel.L10n

// The settings pages' bar: back, the title, and one optional action.
Item {
    id: bar
    property string title
    property string actionText
    property bool actionVisible: false
    property string actionName: "barAction"
    default property alias trailing: trailingSlot.data
    signal action()

    anchors.top: parent.top
    width: parent.width
    height: 56

    Text {
        objectName: "barBack"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.rightToLeft ? "\u2192" : "\u2190"
        color: "white"
        font.pixelSize: 24
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: appNavigator.pop()
        }
    }
    TwoLineText {
        anchors.centerIn: parent
        width: parent.width - 128
        height: parent.height - 4
        minimumPixelSize: 16
        lineHeight: 0.9
        text: bar.title
        color: "white"
        font.pixelSize: 20
        font.weight: Font.Bold
    }
    Text {
        objectName: bar.actionName
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.actionVisible
        text: bar.actionText
        textFormat: Text.PlainText
        color: "#2F80ED"
        font.pixelSize: 16
        font.weight: Font.Medium
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            onClicked: bar.action()
        }
    }
    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
