import QtQuick
import QtQuick.Shapes

// The picker's icons, drawn on a 24 × 24 grid and scaled to the item.
Item {
    id: icon
    property string name: ""
    property color color: "white"
    // Drawn left-right reversed (direction arrows in right-to-left texts).
    property bool mirrored: false
    implicitWidth: 24
    implicitHeight: 24
    transform: Scale { origin.x: icon.width / 2; xScale: icon.mirrored ? -1 : 1 }

    function circle(cx, cy, r) {
        return "M" + (cx - r) + " " + cy + "a" + r + " " + r + " 0 1 0 " + (2 * r) + " 0a" + r + " " + r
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
        "add": "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z",
        "edit": "M3 17.25V21h3.75L17.81 9.94l-3.75-3.75L3 17.25zM20.71 7.04c.39-.39.39-1.02 0-1.41l-2.34-2.34"
                + "c-.39-.39-1.02-.39-1.41 0l-1.83 1.83 3.75 3.75 1.83-1.83z",
        "close": "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z",
        "chevron": "M10 6L8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z",
        "brightness": "M20 15.31L23.31 12 20 8.69V4h-4.69L12 .69 8.69 4H4v4.69L.69 12 4 15.31V20h4.69L12 23.31"
                      + " 15.31 20H20v-4.69zM12 18V6c3.31 0 6 2.69 6 6s-2.69 6-6 6z",
        "effects": "M19 9l1.25-2.75L23 5l-2.75-1.25L19 1l-1.25 2.75L15 5l2.75 1.25L19 9zm-7.5.5L9 4 6.5 9.5 1 12"
                   + "l5.5 2.5L9 20l2.5-5.5L17 12l-5.5-2.5zM19 15l-1.25 2.75L15 19l2.75 1.25L19 23l1.25-2.75L23 19"
                   + "l-2.75-1.25L19 15z",
        "fireplace": "M13.5.67s.74 2.65.74 4.8c0 2.06-1.35 3.73-3.41 3.73-2.07 0-3.63-1.67-3.63-3.73l.03-.36"
                     + "C5.21 7.51 4 10.62 4 14c0 4.42 3.58 8 8 8s8-3.58 8-8C20 8.61 17.41 3.8 13.5.67z"
                     + "M11.71 19c-1.78 0-3.22-1.4-3.22-3.14 0-1.62 1.05-2.76 2.81-3.12 1.77-.36 3.6-1.21 4.62-2.58"
                     + ".39 1.29.59 2.65.59 4.04 0 2.65-2.15 4.8-4.8 4.8z",
        "candle": "M12 1.5c1.6 2.2 2.4 3.6 2.4 4.9 0 1.4-1.1 2.5-2.4 2.5s-2.4-1.1-2.4-2.5c0-1.3.8-2.7 2.4-4.9z"
                  + "M8.5 10h7v12.5h-7z",
        "play": "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 14.5v-9l6 4.5-6 4.5z",
        "settings": gear(8, 10, 7.4) + circle(12, 12, 3.2),
        "bracket": circle(4, 16, 2.6) + circle(12, 7, 2.6) + circle(20, 16, 2.6)
                   + "M4.6 13.2Q12 -1 19.4 13.2L18.2 13.8Q12 2.2 5.8 13.8Z",
        "scatter": circle(5, 6, 2.4) + circle(17, 5, 2.4) + circle(11, 12, 2.4) + circle(5, 18, 2.4)
                   + circle(19, 17, 2.4)
    })

    Shape {
        scale: Math.min(width, height) / 24
        transformOrigin: Item.TopLeft
        width: 24
        height: 24
        ShapePath {
            fillColor: icon.color
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: icon.paths[icon.name] || "" }
        }
    }
}
