import QtQuick
import Quorvel.Widgets

// A palette as overlapping 40-point dots (the first on top), and after a
// 20-point gap the white dot of the colour temperature when there is one.
Item {
    id: row
    property var dots: []             // colours
    property var white: undefined     // colour or undefined
    readonly property real stripWidth: dots.length > 0 ? (dots.length - 1) * 32 + 40 : 0
    implicitWidth: stripWidth + (white !== undefined ? 20 + 40 : 0)
    implicitHeight: 44

    Item {
        id: strip
        width: row.stripWidth
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        // Drawn last to first, so that the first lies on top.
        Repeater {
            model: row.dots.slice().reverse()
            Item {
                required property int index
                required property var modelData
                x: (row.dots.length - 1 - index) * 32
                width: 40
                height: 40
                Rectangle {
                    y: 2
                    width: 40
                    height: 40
                    radius: 20
                    color: Qt.rgba(0, 0, 0, 0.45)
                }
                Rectangle {
                    objectName: "previewDot"
                    width: 40
                    height: 40
                    radius: 20
                    color: parent.modelData
                }
            }
        }
    }
    Rectangle {
        objectName: "whiteDot"
        visible: row.white !== undefined
        x: row.stripWidth + 20
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        color: row.white !== undefined ? row.white : "transparent"
    }
}
