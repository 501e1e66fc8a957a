import QtQuick

// The page stack: one host per route on the navigator, bottom first.
Item {
    id: stack
    property var navigator
    property int transitionDuration: 250

    Repeater {
        model: stack.navigator
        delegate: RouteHost {
            width: stack.width
            height: stack.height
            navigator: stack.navigator
            duration: stack.transitionDuration
        }
    }
}
