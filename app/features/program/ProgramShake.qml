import QtQuick

// The "not now" shake: 360 ms on an ease-out curve through the offsets
// 0, −8, 8, −6, 6, 0, the inner four segments twice as long as the outer
// two. Bind an item's x translation to `offset`; every start() restarts it.
QtObject {
    id: shake
    property real progress: 0
    readonly property real offset: shake.offsetAt(progress)
    readonly property var points: [0, -8, 8, -6, 6, 0]
    readonly property var weights: [1, 2, 2, 2, 1]

    function offsetAt(t) {
        const total = 8
        let start = 0
        for (let i = 0; i < weights.length; ++i) {
            const end = start + weights[i] / total
            if (t <= end || i === weights.length - 1) {
                const f = Math.max(0, Math.min(1, (t - start) / (end - start)))
                return points[i] + (points[i + 1] - points[i]) * f
            }
            start = end
        }
        return 0
    }

    function start() {
        animation.stop()
        progress = 0
        animation.start()
    }

    readonly property NumberAnimation animation: NumberAnimation {
        target: shake
        property: "progress"
        from: 0
        to: 1
        duration: 360
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }
}
