import QtQuick
import Quorvel.Widgets

// A stored scene as a 40-point circle with a soft shadow: its stored
// thumbnail, else a preset's built-in picture, else its colours.
Item {
    id: thumb
    property var viewModel: null      // SceneViewModel
    readonly property string sceneName: model.name
    implicitWidth: 40
    implicitHeight: 40

    SceneThumbnailModel { id: model; viewModel: thumb.viewModel }

    // The shadow: black at half opacity, softened by a few wider rings.
    Repeater {
        model: 3
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: thumb.width + 2 * (index + 1)
            height: width
            radius: width / 2
            y: 1
            color: "#000000"
            opacity: 0.5 / (3 * (index + 1))
        }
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
