import QtQuick
import QtQuick.Shapes

// The brightness overlay: the page darkened but for a hole over the light's
// tile, and the vertical slider rising from the brightness button. `progress`
// animates 0 → 1 over 300 ms; a tap on the mask runs it back, then hides.
Item {
    id: overlay
    objectName: "brightnessOverlay"
    property var controller: null
    // In the overlay's coordinates; empty when unknown.
    property rect hole: Qt.rect(0, 0, 0, 0)
    property rect button: Qt.rect(0, 0, 0, 0)
    property real progress: 0
    readonly property bool shown: visible
    visible: false

    function show(holeRect, buttonRect) {
        overlay.hole = holeRect
        overlay.button = buttonRect
        overlay.visible = true
        reveal.stop()
        reveal.from = overlay.progress
        reveal.to = 1
        reveal.duration = 300 * (1 - overlay.progress)
        reveal.start()
    }
    function hide() {
        reveal.stop()
        reveal.from = overlay.progress
        reveal.to = 0
        reveal.duration = 300 * overlay.progress
        reveal.start()
    }
    // Escape runs it back as a tap on the mask does.
    function closeByEscape() { if (overlay.progress > 0 || reveal.to > 0) overlay.hide() }
    // Without animation (the window changed size).
    function dismiss() {
        reveal.stop()
        overlay.progress = 0
        overlay.visible = false
    }

    NumberAnimation {
        id: reveal
        target: overlay
        property: "progress"
        easing.type: Easing.Linear
        onFinished: if (overlay.progress === 0) overlay.visible = false
    }

    // The hole is kept inside the overlay, at its size.
    readonly property rect placedHole: {
        if (hole.width <= 0 || hole.height <= 0)
            return Qt.rect(0, 0, 0, 0)
        const w = Math.min(hole.width, width)
        const h = Math.min(hole.height, height)
        return Qt.rect(Math.max(0, Math.min(hole.x, width - w)), Math.max(0, Math.min(hole.y, height - h)), w, h)
    }

    Shape {
        id: mask
        objectName: "brightnessMask"
        anchors.fill: parent
        opacity: 0.85 * overlay.progress
        ShapePath {
            fillColor: "black"
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg {
                path: {
                    const W = overlay.width, H = overlay.height, r = overlay.placedHole
                    let p = "M0 0H" + W + "V" + H + "H0Z"
                    if (r.width > 0 && r.height > 0) {
                        const k = Math.min(16, r.width / 2, r.height / 2)
                        p += "M" + (r.x + k) + " " + r.y + "H" + (r.x + r.width - k)
                           + "A" + k + " " + k + " 0 0 1 " + (r.x + r.width) + " " + (r.y + k)
                           + "V" + (r.y + r.height - k)
                           + "A" + k + " " + k + " 0 0 1 " + (r.x + r.width - k) + " " + (r.y + r.height)
                           + "H" + (r.x + k)
                           + "A" + k + " " + k + " 0 0 1 " + r.x + " " + (r.y + r.height - k)
                           + "V" + (r.y + k)
                           + "A" + k + " " + k + " 0 0 1 " + (r.x + k) + " " + r.y + "Z"
                    }
                    return p
                }
            }
        }
    }
    MouseArea {
        objectName: "brightnessMaskArea"
        anchors.fill: parent
        onClicked: overlay.hide()
    }

    Item {
        id: slider
        objectName: "brightnessSlider"
        visible: overlay.button.width > 0
        x: overlay.button.x
        width: overlay.button.width
        height: 180 * overlay.progress
        y: overlay.button.y + overlay.button.height - height
        opacity: overlay.progress
        clip: true
        // On the slider's own two-part track, so the fill's top stands where
        // the pointer set the brightness.
        readonly property real level: overlay.controller ? Math.max(0, Math.min(1, overlay.controller.brightnessTrackRatio)) : 0

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "#3DFFFFFF"
            clip: true
            // The fill is the track's own rounded shape cut at its level,
            // so its ends follow the track's round ends.
            Item {
                objectName: "brightnessFill"
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * slider.level
                clip: true
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: slider.height
                    radius: width / 2
                    color: "white"
                }
            }
        }
        PickerIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: 22
            height: 22
            name: "brightness"
            color: "black"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 8
            text: overlay.controller ? overlay.controller.brightnessText : ""
            textFormat: Text.PlainText
            color: "black"
            font.pixelSize: 11
        }
        MouseArea {
            objectName: "brightnessSliderArea"
            anchors.fill: parent
            preventStealing: true
            // The slider grows up from the button, so the button's own place
            // is its foot: a press there sets nothing until it moves, and a
            // tap there puts the slider away as a tap on the mask does.
            property bool onButton: false
            property point pressedAt
            function follow(y) {
                if (overlay.controller && slider.height > 0)
                    overlay.controller.setBrightnessFromLocalDy(y, slider.height)
            }
            onPressed: mouse => {
                pressedAt = Qt.point(mouse.x, mouse.y)
                onButton = mouse.y >= height - overlay.button.height
                if (!onButton)
                    follow(mouse.y)
            }
            onPositionChanged: mouse => {
                if (onButton && Math.abs(mouse.x - pressedAt.x) < Qt.styleHints.startDragDistance
                        && Math.abs(mouse.y - pressedAt.y) < Qt.styleHints.startDragDistance)
                    return
                onButton = false
                follow(mouse.y)
            }
            onReleased: if (onButton) overlay.hide()
            onCanceled: onButton = false
        }
    }
}
