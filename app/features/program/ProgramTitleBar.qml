import QtQuick
import Quorvel.L10n

// The program pages' title bar: an optional back arrow, a centred title and
// room for actions on the trailing side.
Item {
    id: bar
    property string title: ""
    property bool showBack: true
    default property alias actions: actionRow.data
    height: 56

    Item {
        id: back
        objectName: "programBack"
        visible: bar.showBack
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        ProgramIcon {
            anchors.centerIn: parent
            name: "arrow_back"
            color: "white"
            // The arrow points to where the page came from.
            mirrored: L10n.rightToLeft
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (appNavigator.canPop) appNavigator.pop()
        }
    }

    Text {
        objectName: "programTitle"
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

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
