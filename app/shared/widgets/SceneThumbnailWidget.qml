import QtQuick
import Quorvel.L10n
import Quorvel.Widgets

// A stored scene as a 40-point circle with a soft shadow: its stored
// thumbnail, else a preset's built-in picture, else its colours.
Item {
    id: thumb
    property var viewModel: null      // SceneViewModel
    // A library scene is stored under its English name, the key of its
    // translations: it shows the same name here as in the library.
    readonly property string sceneName: L10n.t.tr(model.name)
    implicitWidth: 40
    implicitHeight: 40

    SceneThumbnailModel { id: model; viewModel: thumb.viewModel }

    // The shadow: black at half opacity, softened over 3 points; one
    // picture shared by every thumbnail of this size.
    Image {
        anchors.centerIn: parent
        width: thumb.width + 6
        height: thumb.height + 6
        source: "image://scenethumb/shadow/" + Math.round(thumb.width)
        sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
    }
    GradientFill {
        objectName: "thumbnailFill"
        anchors.fill: parent
        cornerRadius: width / 2
        colors: model.fillColors
        baseColor: "#9E9E9E"
        visible: picture.status !== Image.Ready && preset.status !== Image.Ready
    }
    Image {
        id: preset
        objectName: "thumbnailPreset"
        anchors.fill: parent
        source: picture.status === Image.Ready ? "" : model.placeholderSource
        sourceSize: Qt.size(thumb.width * Screen.devicePixelRatio, thumb.height * Screen.devicePixelRatio)
        visible: status === Image.Ready
    }
    Image {
        id: picture
        objectName: "thumbnailPicture"
        anchors.fill: parent
        source: model.source
        sourceSize: Qt.size(thumb.width * Screen.devicePixelRatio, thumb.height * Screen.devicePixelRatio)
        visible: status === Image.Ready
    }
}
