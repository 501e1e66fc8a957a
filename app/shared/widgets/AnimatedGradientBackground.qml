import QtQuick
import Quorvel.Widgets

// A box in a scene's colours from the top-left to the bottom-right corner,
// walking through them while the scene plays.
Item {
    id: background
    property var sceneViewModel: null
    property var colors: []
    property real borderRadius: 0
    property point begin: Qt.point(-1, -1)
    property point end: Qt.point(1, 1)
    property bool isPlaying: false
    property int speed: 6
    default property alias content: childHolder.data
    readonly property alias animation: animation

    GradientAnimation {
        id: animation
        sceneViewModel: background.sceneViewModel
        colors: background.colors
        isPlaying: background.isPlaying
        speed: background.speed
    }

    GradientFill {
        objectName: "gradientBox"
        anchors.fill: parent
        cornerRadius: background.borderRadius
        begin: background.begin
        end: background.end
        baseColor: animation.fillColor
        colors: animation.currentColors.length > 1 ? animation.currentColors : []
    }

    Item {
        id: childHolder
        anchors.fill: parent
    }
}
