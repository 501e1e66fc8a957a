import QtQuick
import QtQuick.Controls

// The rooms' brightness track: a thick rounded bar with a white round thumb.
Slider {
    id: slider
    property int trackHeight: 8
    property int thumbRadius: 7
    property color activeColor: "#00E5FF"
    property color inactiveColor: Qt.rgba(1, 1, 1, 0.08)
    from: 0
    to: 1
    implicitHeight: Math.max(thumbRadius * 2, trackHeight) + 12
    background: Item {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: slider.trackHeight
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: slider.inactiveColor
        }
        Rectangle {
            // From the start edge: the right one when mirrored.
            x: slider.mirrored ? parent.width - width : 0
            width: slider.position * parent.width
            height: parent.height
            radius: height / 2
            color: slider.activeColor
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.thumbRadius * 2
        height: width
        radius: width / 2
        color: "white"
    }
}
