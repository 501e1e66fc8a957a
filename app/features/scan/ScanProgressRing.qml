import QtQuick
import QtQuick.Shapes

// An indeterminate circular progress indicator: a turning arc.
Item {
    id: ring
    property color color: "white"
    property real strokeWidth: 3
    property bool running: visible
    implicitWidth: 36
    implicitHeight: 36

    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.color
            strokeWidth: ring.strokeWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.strokeWidth) / 2
                radiusY: (ring.height - ring.strokeWidth) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: ring.running
        }
    }
}
