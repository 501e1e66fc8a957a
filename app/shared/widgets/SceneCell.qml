import QtQuick
import Quorvel.Widgets

// A scene as a 104 × 116 tile: its picture above its name. The home scene
// list drags it under the finger.
Rectangle {
    id: cell
    property var viewModel: null      // SceneViewModel
    signal tapped()
    width: 104
    height: 116
    radius: 18
    color: Qt.rgba(26 / 255, 27 / 255, 31 / 255, 1)

    Column {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 12
        SceneThumbnailWidget {
            id: thumbnail
            anchors.horizontalCenter: parent.horizontalCenter
            viewModel: cell.viewModel
        }
        Text {
            objectName: "sceneCellName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: thumbnail.sceneName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.pixelSize: 13
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: cell.tapped()
    }
}
