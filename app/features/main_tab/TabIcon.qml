import QtQuick
import QtQuick.Shapes

// The tab bar's icons, drawn on a 24 × 24 grid.
Item {
    id: icon
    property string name: ""
    property color color: "white"
    implicitWidth: 24
    implicitHeight: 24

    function circle(r) {
        return "M" + (12 - r) + " 12a" + r + " " + r + " 0 1 0 " + (2 * r) + " 0a" + r + " " + r
                + " 0 1 0 " + (-2 * r) + " 0Z"
    }

    function gear(teeth, outer, root) {
        const step = 2 * Math.PI / teeth
        let path = ""
        for (let k = 0; k < teeth; ++k) {
            const c = k * step
            const points = [[root, c - step * 0.32], [outer, c - step * 0.2], [outer, c + step * 0.2],
                            [root, c + step * 0.32]]
            for (let j = 0; j < points.length; ++j) {
                const x = 12 + points[j][0] * Math.cos(points[j][1])
                const y = 12 + points[j][0] * Math.sin(points[j][1])
                path += (k === 0 && j === 0 ? "M" : "L") + x.toFixed(2) + " " + y.toFixed(2) + " "
            }
        }
        return path + "Z"
    }

    readonly property var paths: ({
        "home": "M10 20v-6h4v6h5v-8h3L12 3 2 12h3v8z",
        "home_outlined": "M12 5.69l5 4.5V18h-2v-6H9v6H7v-7.81l5-4.5M12 3L2 12h3v8h6v-6h2v6h6v-8h3L12 3z",
        "schedule": "M12 2C6.5 2 2 6.5 2 12s4.5 10 10 10 10-4.5 10-10S17.5 2 12 2zm4.2 14.2L11 13V7h1.5v5.2l4.5 2.7-.8 1.3z",
        "schedule_outlined": "M11.99 2C6.47 2 2 6.48 2 12s4.47 10 9.99 10C17.52 22 22 17.52 22 12S17.52 2 11.99 2z"
                             + "M12 20c-4.42 0-8-3.58-8-8s3.58-8 8-8 8 3.58 8 8-3.58 8-8 8zm.5-13H11v6l5.25 3.15.75-1.23-4.5-2.67z",
        "equalizer": "M7 18h2V6H7v12zm4 4h2V2h-2v20zm-8-8h2v-4H3v4zm12 4h2V6h-2v12zm4-8v4h2v-4h-2z",
        "settings": gear(8, 10, 7.4) + circle(3.2),
        "settings_outlined": gear(8, 10, 7.4) + circle(5.6) + circle(3.4) + circle(1.8)
    })

    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: icon.color
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: icon.paths[icon.name] || "" }
        }
    }
}
