import QtQuick
import QtQuick.Controls

// A wheel of choices that a desktop mouse turns too: each notch of the mouse
// wheel (or as far on a touchpad) steps one item, and a click on a shown item
// selects it. Dragging and flicking work as on any tumbler. A list no longer
// than the wheel shows stays in place rather than repeating round it.
Tumbler {
    id: picker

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

    // The item drawn at `y` (the wheel's own coordinates), or -1 over an
    // empty slot past either end of a list that does not wrap.
    function indexAtY(y) {
        if (count <= 0 || visibleItemCount <= 0 || availableHeight <= 0)
            return -1
        const rowHeight = availableHeight / visibleItemCount
        const offset = Math.round((y - topPadding - availableHeight / 2) / rowHeight)
        const index = currentIndex + offset
        if (wrap)
            return ((index % count) + count) % count
        return index >= 0 && index < count ? index : -1
    }

    // Clicks are caught inside the list view itself: the view sits above
    // anything the wheel declares, and like any view it takes over a press
    // that turns into a drag, so only a click reaches the catcher.
    property Item clickCatcher: null
    function attachClickCatcher() {
        const views = contentItem ? contentItem.children : []
        for (let i = 0; i < views.length; ++i) {
            const view = views[i]
            // The wheel's view is a PathView when it wraps, else a ListView.
            if (view.path === undefined && view.contentY === undefined)
                continue
            if (!clickCatcher || clickCatcher.parent !== view)
                clickCatcher = catcherComponent.createObject(view, { view: view })
            return
        }
    }
    // Turning wrap on or off builds the other kind of view.
    onWrapChanged: Qt.callLater(attachClickCatcher)

    // The tumbler wraps a list exactly as long as the wheel is high, which
    // shows its last item above its first. Set once the view exists: a wrap
    // changed while the tumbler is still being built leaves it without one.
    function keepShortListInPlace() {
        if (wrap && count > 0 && count <= visibleItemCount)
            wrap = false
    }
    onCountChanged: keepShortListInPlace()
    Component.onCompleted: {
        keepShortListInPlace()
        attachClickCatcher()
    }

    Component {
        id: catcherComponent
        // The wheel sizes every child of its view as a row; the area inside
        // keeps the view's whole size.
        Item {
            required property Item view
            z: 1000
            MouseArea {
                width: parent.view.width
                height: parent.view.height
                onClicked: (mouse) => {
                    const index = picker.indexAtY(mapToItem(picker, mouse.x, mouse.y).y)
                    if (index >= 0)
                        picker.currentIndex = index
                }
            }
        }
    }

    WheelHandler {
        target: null
        onWheel: (event) => {
            picker.pendingNotches += event.angleDelta.y / 120
            // Turning the wheel away from the user shows earlier items.
            const notches = picker.pendingNotches > 0 ? Math.floor(picker.pendingNotches) : Math.ceil(picker.pendingNotches)
            picker.pendingNotches -= notches
            picker.step(-notches)
        }
    }
}
