import QtQuick

// A push button of the guide; the default one answers Return and Enter.
Rectangle {
    id: button
    property alias text: label.text
    property bool isDefault: false
    signal clicked()

    width: 167
    height: 30
    radius: 6
    color: area.pressed ? "#5a5a60" : (isDefault ? "#0a84ff" : "#48484e")
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)

    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 12
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 13
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
    Keys.onReturnPressed: if (isDefault) button.clicked()
    Keys.onEnterPressed: if (isDefault) button.clicked()
}
