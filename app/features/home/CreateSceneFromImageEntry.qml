import QtQuick
import Quorvel.L10n

// The row's way to a new scene from a photo.
Rectangle {
    id: entry
    objectName: "createSceneFromImageEntry"
    signal tapped()

    width: 104
    height: 116
    radius: 22
    color: Qt.rgba(1, 1, 1, 0.12)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 26 / 255)
    Accessible.role: Accessible.Button
    Accessible.name: L10n.t.tr("createFromPhoto")

    Column {
        anchors.centerIn: parent
        width: parent.width - 12
        spacing: 12
        Image {
            objectName: "createFromPhotoArtwork"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            source: "qrc:/assets/images/create_scene_from_photo.webp"
            sourceSize: Qt.size(44 * Screen.devicePixelRatio, 44 * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
        }
        TwoLineText {
            width: parent.width
            text: L10n.t.tr("createFromPhoto")
            // Shown whole: two lines, and smaller only for a word wider than the tile.
            height: 34
            minimumPixelSize: 10
            color: "white"
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: entry.tapped()
    }
}
