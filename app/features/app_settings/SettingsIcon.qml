import QtQuick
import QtQuick.Shapes

// The settings pages' icons, drawn from their 24 × 24 outlines at any size.
Item {
    id: icon
    property string name: ""
    property color color: "white"
    property real size: 24
    // Drawn left-right reversed (direction arrows in right-to-left texts).
    property bool mirrored: false
    implicitWidth: size
    implicitHeight: size

    readonly property var paths: ({
        "arrow_back": "M20 11H7.83l5.59-5.59L12 4l-8 8 8 8 1.41-1.41L7.83 13H20v-2z",
        "chevron_right": "M10 6L8.59 7.41 13.17 12l-4.58 4.59L10 18l6-6z",
        "system_update": "M17 1.01L7 1c-1.1 0-2 .9-2 2v18c0 1.1.9 2 2 2h10c1.1 0 2-.9 2-2V3c0-1.1-.9-1.99-2-1.99z"
                         + "M17 19H7V5h10v14zm-1-6h-3V8h-2v5H8l4 4 4-4z",
        "feedback": "M20 2H4c-1.1 0-1.99.9-1.99 2L2 22l4-4h14c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2z"
                    + "m-7 12h-2v-2h2v2zm0-4h-2V6h2v4z",
        "headset": "M12 1c-4.97 0-9 4.03-9 9v7c0 1.66 1.34 3 3 3h3v-8H5v-2c0-3.87 3.13-7 7-7s7 3.13 7 7v2h-4v8h4v1h-7v2h6"
                   + "c1.66 0 3-1.34 3-3V10c0-4.97-4.03-9-9-9z",
        "privacy": "M12 1L3 5v6c0 5.55 3.84 10.74 9 12 5.16-1.26 9-6.45 9-12V5l-9-4zm-2 16l-4-4 1.41-1.41L10 14.17"
                   + "l6.59-6.59L18 9l-8 8z",
        "widgets": "M13 13v8h8v-8h-8zM3 21h8v-8H3v8zM3 3v8h8V3H3zm13.66-1.31L11 7.34 16.66 13l5.66-5.66-5.66-5.65z",
        "mail": "M20 4H4c-1.1 0-1.99.9-1.99 2L2 18c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V6c0-1.1-.9-2-2-2z"
                + "m0 4l-8 5-8-5V6l8 5 8-5v2z",
        "copy": "M16 1H4c-1.1 0-2 .9-2 2v14h2V3h12V1zm3 4H8c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h11c1.1 0 2-.9 2-2V7"
                + "c0-1.1-.9-2-2-2zm0 16H8V7h11v14z",
        "add_photo": "M19 7v2.99s-1.99.01-2 0V7h-3s.01-1.99 0-2h3V2h2v3h3v2h-3zm-3 4V8h-3V5H5c-1.1 0-2 .9-2 2v12"
                     + "c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2v-8h-3zM5 19l3-4 2 3 3-4 4 5H5z",
        "close": "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59"
                 + " 13.41 12z"
    })

    transform: Scale { origin.x: icon.width / 2; xScale: icon.mirrored ? -1 : 1 }

    Shape {
        width: 24
        height: 24
        scale: icon.size / 24
        transformOrigin: Item.TopLeft
        ShapePath {
            fillColor: icon.color
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            PathSvg { path: icon.paths[icon.name] || "" }
        }
    }
}
