import QtQuick
import QtQuick.Shapes

// A determinate white ring over a faint track.
Item {
    id: ring
    property real value: 0
    property real stroke: 3
    property bool track: true
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: ring.track ? Qt.rgba(1, 1, 1, 0.25) : "transparent"
            strokeWidth: ring.stroke
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2; radiusY: (ring.height - ring.stroke) / 2
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: "white"
            strokeWidth: ring.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2; radiusY: (ring.height - ring.stroke) / 2
                startAngle: -90; sweepAngle: 360 * Math.max(0, Math.min(1, ring.value))
            }
        }
    }
}
