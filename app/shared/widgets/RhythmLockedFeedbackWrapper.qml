import QtQuick
import Quorvel.Widgets

// Around a light tile: while `isLocked` (the light follows its own
// microphone) a tap shakes the tile instead of acting, and a soft halo
// breathes over it; unlocked, a tap that no part of the tile took calls
// `tapAction`.
Item {
    id: wrapper
    property bool isLocked: false
    property real borderRadius: 0
    property var tapAction: null
    default property alias content: holder.data
    // 0..1 over the 360 ms shake; 1 at rest.
    property real shakeProgress: 1
    property real haloOpacity: 0
    property real haloScale: 0.7
    readonly property bool shaking: shake.running
    readonly property bool breathing: breath.running

    function triggerFeedback() {
        shake.restart()
    }

    MouseArea {
        objectName: "lockTapTarget"
        anchors.fill: parent
        onClicked: {
            if (wrapper.isLocked)
                wrapper.triggerFeedback()
            else if (wrapper.tapAction)
                wrapper.tapAction()
        }
    }

    Item {
        id: holder
        objectName: "shakeHolder"
        width: wrapper.width
        height: wrapper.height
        x: Math.sin(8 * Math.PI * wrapper.shakeProgress) * 6 * (1 - wrapper.shakeProgress)
    }

    Item {
        objectName: "lockHalo"
        x: holder.x
        width: wrapper.width
        height: wrapper.height
        clip: true
        enabled: false
        visible: wrapper.isLocked && wrapper.haloOpacity > 0.001
        GradientFill {
            anchors.fill: parent
            cornerRadius: wrapper.borderRadius
            radial: true
            radius: 0.85
            scale: wrapper.haloScale
            colors: [Qt.rgba(1, 1, 1, 0.95 * wrapper.haloOpacity), Qt.rgba(1, 1, 1, 0.4 * wrapper.haloOpacity),
                     Qt.rgba(1, 1, 1, 0)]
        }
    }

    NumberAnimation {
        id: shake
        target: wrapper
        property: "shakeProgress"
        from: 0
        to: 1
        duration: 360
    }

    ParallelAnimation {
        id: breath
        running: wrapper.isLocked
        loops: Animation.Infinite
        onRunningChanged: if (!running) { wrapper.haloOpacity = 0; wrapper.haloScale = 0.7 }
        NumberAnimation {
            target: wrapper
            property: "haloScale"
            from: 0.7
            to: 1.45
            duration: 2200
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
        }
        SequentialAnimation {
            NumberAnimation {
                target: wrapper
                property: "haloOpacity"
                from: 0
                to: 0.42
                duration: 770
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.55, 0.085, 0.68, 0.53, 1, 1]
            }
            NumberAnimation {
                target: wrapper
                property: "haloOpacity"
                from: 0.42
                to: 0
                duration: 1430
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.25, 0.46, 0.45, 0.94, 1, 1]
            }
        }
    }
}
