import QtQuick
import QtQuick.Controls

// A wheel of choices that a desktop mouse turns too: each notch of the mouse
// wheel (or as far on a touchpad) steps one item. Dragging and flicking work
// as on any tumbler.
Tumbler {
    id: wheel

    // Wheel travel not yet turned into a step, in notches.
    property real pendingNotches: 0

    // Moves the choice `by` items, round the wheel when it wraps, else up to
    // its ends.
    function step(by) {
        if (count <= 0 || by === 0)
            return
        const next = currentIndex + by
        currentIndex = wrap ? ((next % count) + count) % count : Math.max(0, Math.min(count - 1, next))
    }

    WheelHandler {
        target: null
        onWheel: (event) => {
            wheel.pendingNotches += event.angleDelta.y / 120
            // Turning the wheel away from the user shows earlier items.
            const notches = wheel.pendingNotches > 0 ? Math.floor(wheel.pendingNotches) : Math.ceil(wheel.pendingNotches)
            wheel.pendingNotches -= notches
            wheel.step(-notches)
        }
    }
}
