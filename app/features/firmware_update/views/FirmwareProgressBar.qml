import QtQuick
import QtQuick.Controls

// The blue bar on a dark track both firmware views use.
ProgressBar {
    id: bar
    from: 0
    to: 1
    implicitHeight: 6
    background: Rectangle {
        implicitHeight: 6
        radius: 3
        color: "#3A3D45"
    }
    contentItem: Item {
        implicitHeight: 6
        Rectangle {
            // Fills from the reading start: the right edge in right-to-left layouts.
            x: bar.mirrored ? parent.width - width : 0
            width: bar.position * parent.width
            height: parent.height
            radius: 3
            color: "#2F80ED"
        }
    }
}
