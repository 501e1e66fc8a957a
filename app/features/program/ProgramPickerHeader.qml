import QtQuick
import Quorvel.L10n

// A sheet's header: its title and a "done" button.
Item {
    id: header
    property string title: ""
    signal done()
    width: parent ? parent.width : 0
    height: 56

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 18
        font.weight: Font.Bold
    }
    Text {
        objectName: "programSheetDone"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.t.tr("done")
        textFormat: Text.PlainText
        color: "#0A84FF"
        font.pixelSize: 17
        font.weight: Font.Bold
        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            onClicked: header.done()
        }
    }
}
