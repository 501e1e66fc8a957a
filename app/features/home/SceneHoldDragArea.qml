import QtQuick

// The pointer area of a scene tile in the row: a long press lifts the tile
// and it follows the pointer until let go, when `dropped` tells how far it
// went from where it was picked up.
MouseArea {
    id: area
    property int holdInterval: 500
    // Whether a long press may lift the tile now.
    property bool canLift: true
    property bool dragging: false
    property real pressX: 0
    property real pressY: 0
    // Where the lifted tile stands from its place at rest.
    readonly property real liftX: dragging ? mouseX - pressX : 0
    readonly property real liftY: dragging ? mouseY - pressY : 0
    signal dropped(real dx, real dy)

    pressAndHoldInterval: holdInterval
    // A lifted tile keeps the pointer: the row would scroll instead.
    preventStealing: dragging
    onPressed: (mouse) => { pressX = mouse.x; pressY = mouse.y }
    onPressAndHold: if (canLift) dragging = true
    onReleased: {
        if (dragging) {
            dragging = false
            area.dropped(mouseX - pressX, mouseY - pressY)
        }
    }
    onCanceled: dragging = false
}
