import QtQuick
import Quorvel.L10n

// No programs yet: a round picture, and a card that offers to create one.
Column {
    id: empty
    signal createRequested()
    spacing: 24

    Image {
        // The picture itself is round (transparent corners).
        objectName: "programEmptyPicture"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 290
        height: 290
        source: "qrc:/assets/images/program/alarm_routine.webp"
        sourceSize: Qt.size(580, 580)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    Rectangle {
        objectName: "programEmptyCard"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 420)
        height: cardColumn.implicitHeight + 40
        radius: 20
        color: Qt.rgba(1, 1, 1, 0.08)
        border.color: Qt.rgba(1, 1, 1, 0.10)

        Column {
            id: cardColumn
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 10
            Text {
                objectName: "programEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.t.tr("programEmptyTitle")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.t.tr("programEmptySubtitle")
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
            }
            Item { width: 1; height: 6 }
            Rectangle {
                objectName: "programCreateButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(180, createLabel.implicitWidth + 40)
                height: 44
                radius: 22
                color: "#007AFF"
                Text {
                    id: createLabel
                    anchors.centerIn: parent
                    text: L10n.t.tr("programCreateAction")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: empty.createRequested()
                }
            }
        }
    }
}
