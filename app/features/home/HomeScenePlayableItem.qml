import QtQuick
import Quorvel.Home
import Quorvel.Widgets

// A scene of the row. Tapped it is shown on the lights and widens to show
// its colours, its play control and its edit and more buttons. A scene the
// current light cannot show is dimmed and takes no taps. A long press picks
// it up to be dropped elsewhere in the row.
Item {
    id: tile
    property var entry: ({})          // {id, viewModel, colors, speed}
    property bool selected: false
    property var currentDevice: null
    property var scenes: null         // HomeSceneController
    // Waiting in the row's pool: it takes its next scene at once (no
    // widening from the last one) and stops ticking for the old one.
    property bool pooled: false
    property int holdInterval: 500
    signal editRequested()
    signal moreRequested()
    signal dropped(real dx, real dy)
    readonly property bool dragging: tapArea.dragging

    readonly property var viewModel: entry.viewModel || null
    readonly property bool playing: viewModel ? viewModel.isPlaying : false
    readonly property bool supported: scenes ? scenes.supportsDevice(entry.id, currentDevice) : true
    readonly property bool showsPlay: selected && supported && viewModel !== null && viewModel.isPlayable
    readonly property var effectiveColors: {
        const colors = entry.colors || []
        if (colors.length === 0)
            return [Qt.rgba(0x1A / 255, 0x1B / 255, 0x1F / 255, 0.4), "#1A1B1F"]
        if (colors.length === 1)
            return [colors[0], Qt.rgba(colors[0].r, colors[0].g, colors[0].b, 0.2)]
        return colors
    }

    width: selected ? 152 : 104
    height: 116
    opacity: supported ? 1 : 0.45
    Behavior on width {
        enabled: !tile.pooled
        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
    }
    onPooledChanged: {
        if (pooled) {
            pulse.complete()
            tapArea.dragging = false
        }
    }

    SequentialAnimation {
        id: pulse
        NumberAnimation { target: body; property: "scale"; to: 1.1; duration: 75; easing.type: Easing.InOutQuad }
        NumberAnimation { target: body; property: "scale"; to: 1.0; duration: 75; easing.type: Easing.InOutQuad }
    }

    // The scene's animation steps every 16 ms while it plays.
    ClockTicker {
        interval: 16
        repeat: true
        running: tile.playing && !tile.pooled
        onTriggered: if (tile.scenes) tile.scenes.updateAnimation(tile.viewModel)
    }

    Item {
        id: body
        anchors.fill: parent
        // Lifted, the tile is drawn under the pointer instead (below).
        opacity: tile.dragging ? 0 : 1

        // The colours start the tile and the buttons end it, mirrored right
        // to left.
        Item {
            id: left
            anchors.left: parent.left
            width: tile.selected ? tile.width - 48 : tile.width
            height: parent.height

            Rectangle {
                anchors.fill: parent
                visible: !tile.selected
                radius: 22
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            // What only the selected tile shows is built when it is selected:
            // the row builds tiles as it scrolls.
            Loader {
                anchors.fill: parent
                active: tile.selected
                sourceComponent: AnimatedGradientBackground {
                    objectName: "selectedGradient"
                    sceneViewModel: tile.viewModel
                    colors: tile.effectiveColors
                    borderRadius: 22
                    isPlaying: tile.playing
                    speed: tile.currentDevice ? tile.currentDevice.playSpeed : (tile.entry.speed || 6)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, (tile.selected ? 64 : 26) / 255)
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 12
                spacing: 12
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40
                    height: 40
                    SceneThumbnailWidget {
                        id: thumbnail
                        anchors.fill: parent
                        viewModel: tile.viewModel
                    }
                    Loader {
                        anchors.fill: parent
                        active: tile.showsPlay
                        sourceComponent: HomeIcon {
                            objectName: "scenePlayControl"
                            name: tile.playing ? "pause" : "play"
                            color: Qt.rgba(1, 1, 1, 0.8)
                            MouseArea {
                                anchors.fill: parent
                                onClicked: tile.scenes.togglePlay(tile.entry.id)
                            }
                        }
                    }
                }
                Text {
                    objectName: "sceneName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: thumbnail.sceneName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    lineHeight: 1.1
                }
            }
            SceneHoldDragArea {
                id: tapArea
                objectName: "sceneTap"
                anchors.fill: parent
                z: -1
                holdInterval: tile.holdInterval
                canLift: !tile.pooled
                onDropped: (dx, dy) => tile.dropped(dx, dy)
                // A dimmed tile can still be moved, but a tap does nothing.
                onClicked: {
                    if (!tile.supported)
                        return
                    pulse.restart()
                    tile.scenes.selectSceneById(tile.entry.id)
                }
            }
        }

        Loader {
            active: tile.selected
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Column {
                width: 40
                spacing: 10
                ActionCircle { objectName: "sceneEdit"; glyph: "edit"; onTapped: tile.editRequested() }
                ActionCircle { objectName: "sceneMore"; glyph: "more"; onTapped: tile.moreRequested() }
            }
        }
    }

    // Lifted: the scene as a cell on a soft shadow, a little larger,
    // following the pointer from where it was pressed. Built only while
    // lifted: the row builds tiles as it scrolls.
    Loader {
        active: tile.dragging
        x: tapArea.liftX
        y: tapArea.liftY
        sourceComponent: Item {
            objectName: "sceneDragCell"
            enabled: false
            width: 104
            height: 116
            scale: 1.05
            // The shadow's blur is approximated by wider, fainter copies.
            Repeater {
                model: [{ grow: 4, alpha: 0.14 }, { grow: 8, alpha: 0.1 }, { grow: 12, alpha: 0.06 }, { grow: 16, alpha: 0.03 }]
                Rectangle {
                    required property var modelData
                    anchors.fill: parent
                    anchors.margins: -modelData.grow
                    radius: 18 + modelData.grow
                    color: Qt.rgba(0, 0, 0, modelData.alpha)
                }
            }
            SceneCell {
                viewModel: tile.viewModel
            }
        }
    }

    component ActionCircle: Rectangle {
        id: circle
        property string glyph: ""
        signal tapped()
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        width: 34
        height: 34
        radius: 17
        color: Qt.rgba(0x4A / 255, 0x4D / 255, 0x55 / 255, 0.96)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 64 / 255)
        HomeIcon { anchors.centerIn: parent; width: 16; height: 16; name: circle.glyph }
        MouseArea {
            anchors.fill: parent
            onClicked: circle.tapped()
        }
    }
}
