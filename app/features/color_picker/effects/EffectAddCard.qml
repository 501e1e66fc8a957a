import QtQuick

// The end of a row: a new preset of the row's effect.
Item {
    id: add
    property string label: ""
    signal tapped()
    objectName: "effectAddCard"
    width: 104
    height: 128

    Rectangle {
        anchors.centerIn: parent
        width: 104
        height: 116
        radius: 22
        color: "#FF242830"
        border.width: 1
        border.color: "#1AFFFFFF"
        scale: area.pressed ? 1.1 : 1.0
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.InOutCubic } }

        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 8
            PickerIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 31
                height: 31
                name: "add"
                color: "#B3FFFFFF"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: add.label
                textFormat: Text.PlainText
                // Shown whole: up to two lines.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 11
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: add.tapped()
    }
}
