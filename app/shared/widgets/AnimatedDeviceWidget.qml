import QtQuick
import Quorvel.Widgets

// The live tile of the home grid: the light's bound scene plays on it as a
// moving gradient, its switch powers the light, and a long press followed by
// a vertical drag sets its brightness (a fill shows the level and a bubble
// above the tile its percentage).
Item {
    id: tile
    property var device: null
    property bool isSelected: false
    // Called on a tap on the tile above the switch strip.
    property var tapAction: null
    // Laid over the content while no brightness drag shows.
    property Component overlay: null
    readonly property alias model: tileModel
    readonly property alias drag: brightnessDrag
    readonly property bool dragShown: brightnessDrag.bubbleVisible && tileModel.canControl && !tileModel.rhythm
    readonly property real frameWidth: isSelected ? 1.4 : 1.0

    DeviceTileModel {
        id: tileModel
        device: tile.device
        animated: true
    }
    TileBrightnessDrag {
        id: brightnessDrag
        device: tile.device
        canControl: tileModel.canControl
        pointerHolder: longPressLayer
    }

    RhythmLockedFeedbackWrapper {
        objectName: "lockWrapper"
        anchors.fill: parent
        isLocked: tileModel.rhythm
        borderRadius: 22
        tapAction: tile.tapAction

        Item {
            objectName: "tileScale"
            anchors.fill: parent
            scale: brightnessDrag.pressed ? 0.96 : 1.0
            Behavior on scale {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
                }
            }

            Item {
                anchors.fill: parent
                anchors.margins: tile.frameWidth
                clip: true

                Rectangle {
                    objectName: "lockedBody"
                    visible: tileModel.rhythm
                    anchors.fill: parent
                    radius: 22
                    color: "#FF232832"
                }
                AnimatedGradientBackground {
                    objectName: "gradientBody"
                    visible: !tileModel.rhythm && tileModel.isOn
                    anchors.fill: parent
                    borderRadius: 22
                    sceneViewModel: visible ? tileModel.sceneViewModel : null
                    colors: tileModel.colors
                    isPlaying: visible && tile.device !== null && tile.device.isPlaying
                    speed: tile.device ? tile.device.playSpeed : 6
                }
                Rectangle {
                    objectName: "offBody"
                    visible: !tileModel.rhythm && !tileModel.isOn
                    anchors.fill: parent
                    radius: 22
                    color: "#FF242830"
                }
                Rectangle {
                    objectName: "tileMask"
                    visible: tileModel.isOn && !tile.dragShown
                    anchors.fill: parent
                    radius: 22
                    color: Qt.rgba(0, 0, 0, tileModel.maskAlpha / 255)
                }
                Rectangle {
                    objectName: "dragDim"
                    visible: tile.dragShown
                    anchors.fill: parent
                    radius: 22
                    color: Qt.rgba(0, 0, 0, 0.26)
                }
                // A square-topped box from the bottom edge, inside the
                // tile's rounded corners.
                Item {
                    objectName: "brightnessFill"
                    visible: tile.dragShown
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: brightnessDrag.fillRatio * parent.height
                    clip: true
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: tile.height - 2 * tile.frameWidth
                        radius: 22
                        color: Qt.rgba(1, 1, 1, 0.24)
                        Rectangle {
                            anchors.fill: parent
                            radius: 22
                            color: Qt.rgba(1, 1, 1, 0.56)
                        }
                    }
                    Rectangle {
                        objectName: "fillTopEdge"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        height: Math.min(1.2, parent.height)
                        color: Qt.rgba(1, 1, 1, 0.95)
                    }
                }
                DeviceTileContent {
                    visible: !tile.dragShown
                    anchors.fill: parent
                    device: tile.device
                    iconColor: tileModel.iconColor
                    nameColor: tileModel.nameColor
                    statusColor: tileModel.statusColor
                    statusText: tileModel.statusLine
                }
                Rectangle {
                    objectName: "selectionBorder"
                    visible: tile.isSelected
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: 22
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(1, 1, 1, 0.7)
                }
                TileSwitchStrip {
                    objectName: "switchStrip"
                    visible: !tile.dragShown
                    color: "#400A0C10"
                    radius: 22
                    keepsPointer: brightnessDrag.adjusting
                    TileSwitch {
                        objectName: "tileSwitch"
                        keepsPointer: brightnessDrag.adjusting
                        anchors.centerIn: parent
                        opacity: tileModel.rhythm ? 0.35 : (tileModel.canControl ? 1.0 : 0.45)
                        checked: !tileModel.rhythm && tileModel.powerOn && tileModel.canControl
                        interactive: !tileModel.rhythm
                        trackOnColor: Qt.rgba(0, 0, 0, 0.36)
                        trackOffColor: Qt.rgba(1, 1, 1, 0.25)
                        thumbOnColor: tileModel.rhythm ? "#8AFFFFFF" : "white"
                        thumbOffColor: tileModel.rhythm ? "#8AFFFFFF" : "white"
                        onToggled: if (tileModel.canControl) tileModel.togglePower()
                    }
                }
                MouseArea {
                    objectName: "tapArea"
                    visible: !tile.dragShown && !tileModel.rhythm
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: Math.max(0, parent.height - 50)
                    // Once the long press has started the drag, the row and
                    // the page around may no longer take the pointer to scroll.
                    preventStealing: brightnessDrag.adjusting
                    // A press that became a brightness drag is no tap.
                    onClicked: if (!brightnessDrag.pressWasLongPress && tile.tapAction) tile.tapAction()
                }
                // Watches the pointer without taking it: taps still reach
                // the tap area and the switch below.
                Item {
                    id: longPressLayer
                    objectName: "longPressLayer"
                    visible: !tileModel.rhythm
                    anchors.fill: parent
                    PointHandler {
                        id: pointer
                        property bool cancelled: false
                        onActiveChanged: {
                            if (active) {
                                cancelled = false
                                brightnessDrag.pointerPressed(point.scenePosition)
                            } else if (!cancelled) {
                                brightnessDrag.pointerReleased(point.scenePosition.y)
                            }
                        }
                        onPointChanged: if (active) brightnessDrag.pointerMoved(point.scenePosition)
                        onCanceled: {
                            cancelled = true
                            brightnessDrag.pointerCancelled()
                        }
                    }
                }
                Loader {
                    visible: !tile.dragShown
                    anchors.fill: parent
                    sourceComponent: tile.overlay
                }
            }
            Rectangle {
                objectName: "tileFrame"
                anchors.fill: parent
                radius: 22
                color: "transparent"
                border.width: tile.frameWidth
                border.color: tile.isSelected ? Qt.rgba(1, 1, 1, 0.72) : "#1AFFFFFF"
            }
        }

        Rectangle {
            objectName: "percentBubble"
            visible: tile.dragShown
            anchors.horizontalCenter: parent.horizontalCenter
            y: -28
            width: percentText.implicitWidth + 28
            height: percentText.implicitHeight + 12
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.22)
            Text {
                id: percentText
                objectName: "percentText"
                anchors.centerIn: parent
                text: brightnessDrag.percentText
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Bold
                lineHeight: 1.0
            }
        }
    }
}
