import QtQuick
import Quorvel.L10n

// A transparent title bar with an optional back arrow and a centred title.
Item {
    id: bar
    property string title: ""
    property bool showBack: true
    height: 56

    Item {
        objectName: "settingsBack"
        visible: bar.showBack
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        SettingsIcon {
            anchors.centerIn: parent
            name: "arrow_back"
            mirrored: L10n.rightToLeft
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (appNavigator.canPop) appNavigator.pop()
        }
    }

    Text {
        objectName: "settingsTitle"
        anchors.centerIn: parent
        width: parent.width - 2 * 64
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: bar.title
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 20
        font.weight: Font.Bold
    }
}
