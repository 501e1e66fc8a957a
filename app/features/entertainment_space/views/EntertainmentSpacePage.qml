import QtQuick
import Quorvel.EntertainmentSpace
import Quorvel.L10n
import Quorvel.Scene
import Quorvel.Widgets

// The room layout editor: the lights placed in an isometric room, moved on
// the floor (position tab) or in height (height tab) by dragging, picked by
// tapping them or their tiles; a light strip's direction sheet. Everything
// goes to the controller the route registered; route arguments are not read.
Rectangle {
    id: page
    objectName: "entertainmentSpacePage"
    property var routeArguments: ({})
    // Used only when no route registered a controller.
    property bool scoped: false
    property var scopedDeviceIds: []
    property string spaceType: "tv"
    readonly property alias space: space
    readonly property var controller: space.controller
    readonly property string selectedId: controller ? controller.selectedNodeId : ""
    readonly property int activeTab: controller ? controller.activeTab : 0
    // While the direction sheet is open the page below takes no input.
    readonly property bool interactive: !sheetLoader.active
    color: "#141523"
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    EntertainmentSpacePageState {
        id: space
        scoped: page.scoped
        scopedDeviceIds: page.scopedDeviceIds
        spaceType: page.spaceType
    }

    Connections {
        target: page.controller
        function onShakeTickChanged() { shake.restart() }
        // After the strip has laid out the new selection.
        function onSelectedNodeIdChanged() { Qt.callLater(page.scrollToCenter, page.selectedId) }
    }

    NumberAnimation {
        id: shake
        objectName: "shakeAnimation"
        property real t: 0
        target: shake
        property: "t"
        from: 0
        to: 1
        duration: 260
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    function scrollToCenter(id) {
        if (id === "" || !tileList.visible)
            return
        tileList.forceLayout()
        const extent = Math.max(0, tileList.contentWidth + tileList.leftMargin + tileList.rightMargin - tileList.width)
        const offset = space.scrollTargetFor(id, tileList.width, extent)
        if (offset < 0)
            return
        scroll.stop()
        // Offsets count from the list's start: its right end in right-to-left languages.
        scroll.to = tileList.effectiveLayoutDirection === Qt.RightToLeft
                ? tileList.originX + tileList.contentWidth + tileList.rightMargin - tileList.width - offset
                : tileList.originX - tileList.leftMargin + offset
        scroll.start()
    }

    // ---- app bar ----
    Item {
        id: appBar
        enabled: page.interactive
        width: parent.width
        height: 56
        TwoLineText {
            objectName: "spaceTitle"
            anchors.centerIn: parent
            // Clear of the done button on either side; two lines for a long name.
            width: parent.width - 2 * (done.width + 16 + 8)
            height: parent.height - 4
            minimumPixelSize: 13
            lineHeight: 0.95
            text: space.roomRevision >= 0 ? space.title : ""
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Text {
            id: done
            objectName: "spaceDone"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.t.tr("done")
            textFormat: Text.PlainText
            color: "#448AFF"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            TapHandler { onTapped: if (appNavigator.canPop) appNavigator.pop() }
        }
    }

    // ---- tab switch ----
    Rectangle {
        id: tabBar
        objectName: "spaceTabs"
        enabled: page.interactive
        x: 40
        y: appBar.height + 10
        width: parent.width - 80
        height: 38
        radius: 19
        color: "#252638"
        Row {
            Repeater {
                model: ["spatial_tab_position", "spatial_tab_height"]
                delegate: Rectangle {
                    required property int index
                    required property string modelData
                    readonly property bool active: page.activeTab === index
                    objectName: "spaceTab" + index
                    width: tabBar.width / 2
                    height: 38
                    radius: 19
                    color: active ? "white" : "transparent"
                    Text {
                        anchors.centerIn: parent
                        text: L10n.t.tr(parent.modelData)
                        textFormat: Text.PlainText
                        color: parent.active ? "black" : Qt.rgba(1, 1, 1, 0.7)
                        font.pixelSize: 14
                        font.bold: parent.active
                    }
                    TapHandler { onTapped: if (page.controller) page.controller.activeTab = parent.index }
                }
            }
        }
    }

    // ---- room canvas ----
    Item {
        id: canvasArea
        enabled: page.interactive
        anchors.top: tabBar.bottom
        anchors.topMargin: 10
        anchors.bottom: strip.top
        width: parent.width

        Item {
            id: canvas
            objectName: "roomCanvas"
            readonly property real aspect: 1200 / 874
            width: Math.min(canvasArea.width, canvasArea.height * aspect)
            height: width / aspect
            anchors.centerIn: parent
            clip: true
            // The room is a picture of a real room: it is never mirrored.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            Image {
                objectName: "roomPicture"
                anchors.fill: parent
                source: space.roomPicture
                sourceSize: Qt.size(Math.max(1, Math.round(width)), Math.max(1, Math.round(height)))
                smooth: true
            }
            IsometricRoomPainter {
                objectName: "roomPainter"
                anchors.fill: parent
                controller: page.controller
                selectedNodeId: page.selectedId
                heightMode: page.activeTab === 1
                shakeOffset: space.shakeOffset(shake.t)
            }
            Rectangle {
                objectName: "emptyRoomCard"
                visible: !space.hasNodes
                anchors.centerIn: parent
                width: parent.width - 80
                height: emptyColumn.implicitHeight + 32
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.65)
                border.color: Qt.rgba(1, 1, 1, 0.12)
                Column {
                    id: emptyColumn
                    x: 20
                    y: 16
                    width: parent.width - 40
                    spacing: 8
                    GlyphIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 32
                        height: 32
                        glyph: 0xF854
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: L10n.t.tr("spatial_no_available_devices")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: L10n.t.tr("spatial_add_and_connect_devices_first")
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 12
                    }
                }
            }

            TapHandler {
                objectName: "roomTap"
                onTapped: (point) => space.tapAt(point.position.x, point.position.y, canvas.width, canvas.height)
            }
            DragHandler {
                id: drag
                objectName: "roomDrag"
                target: null
                property point last
                onActiveChanged: {
                    if (active)
                        last = centroid.position
                    space.setDragging(active)
                }
                onCentroidChanged: {
                    if (!active)
                        return
                    const p = centroid.position
                    space.panUpdate(p.x - last.x, p.y - last.y, canvas.width, canvas.height)
                    last = p
                }
            }
        }
    }

    // ---- tile strip ----
    Rectangle {
        id: strip
        objectName: "tileStrip"
        enabled: page.interactive
        anchors.bottom: parent.bottom
        width: parent.width
        height: 104
        color: "#1E1F2E"

        Text {
            objectName: "noConnectedDevices"
            visible: !space.hasNodes
            anchors.centerIn: parent
            text: L10n.t.tr("spatial_no_connected_devices")
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.4)
            font.pixelSize: 13
        }

        ListView {
            id: tileList
            objectName: "tileList"
            visible: space.hasNodes
            y: 12
            width: parent.width
            height: 80
            orientation: ListView.Horizontal
            // Right to left by its own direction, not by mirroring on top of it.
            LayoutMirroring.enabled: false
            layoutDirection: L10n.rightToLeft ? Qt.RightToLeft : Qt.LeftToRight
            leftMargin: 16
            rightMargin: 16
            boundsBehavior: Flickable.DragAndOvershootBounds
            model: space.tiles
            NumberAnimation {
                id: scroll
                target: tileList
                property: "contentX"
                duration: 300
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.645, 0.045, 0.355, 1, 1, 1]
            }
            delegate: Item {
                id: item
                required property var modelData
                readonly property bool selected: page.selectedId === modelData.id
                readonly property bool directionShown: selected && modelData.showsDirection
                objectName: "tileItem:" + modelData.id
                LayoutMirroring.enabled: L10n.rightToLeft
                LayoutMirroring.childrenInherit: true
                width: tile.width + (directionShown ? 8 + 36 : 0) + 10
                height: 80

                // The selected tile's shadow, softened in three steps.
                Repeater {
                    model: item.selected ? 3 : 0
                    delegate: Rectangle {
                        required property int index
                        x: tile.x - index * 2
                        y: tile.y + 3 - index * 2
                        width: tile.width + index * 4
                        height: tile.height + index * 4
                        radius: 14 + index * 2
                        color: space.roomRevision >= 0 ? space.tileShadow(item.modelData.id) : "#007aff"
                        opacity: 0.45 / (index + 2)
                    }
                }
                Item {
                    id: tile
                    objectName: "tile:" + item.modelData.id
                    width: 78
                    height: 78
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    GradientFill {
                        anchors.fill: parent
                        cornerRadius: 14
                        colors: ["#47ff2d55", "#1fff2d55"]
                    }
                    GradientFill {
                        objectName: "tileSelectedFill"
                        anchors.fill: parent
                        cornerRadius: 14
                        opacity: item.selected ? 1 : 0
                        // Only the selected tile follows the room's changes.
                        colors: item.selected && space.roomRevision >= 0 ? space.tileGradient(item.modelData.id) : []
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: "transparent"
                        border.width: item.selected ? 2 : 1.2
                        border.color: item.selected ? "white" : Qt.rgba(1, 0x2D / 255, 0x55 / 255, 0.45)
                    }
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 12
                        spacing: 6
                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 24
                            height: 24
                            Image {
                                id: picture
                                anchors.fill: parent
                                source: item.modelData.image
                                sourceSize: Qt.size(48, 48)
                                visible: status === Image.Ready
                            }
                            GlyphIcon {
                                anchors.centerIn: parent
                                width: 22
                                height: 22
                                visible: !picture.visible
                                glyph: item.modelData.glyph
                                color: "white"
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: item.modelData.name
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 11
                        }
                    }
                    TapHandler { onTapped: if (page.controller) page.controller.selectNode(item.modelData.id) }
                }
                Rectangle {
                    objectName: "directionButton:" + item.modelData.id
                    visible: item.directionShown
                    anchors.left: tile.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 18
                    color: "#28293D"
                    border.color: Qt.rgba(1, 1, 1, 0.35)
                    border.width: 1.2
                    GlyphIcon {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        glyph: 0xF0258
                        color: "white"
                    }
                    TapHandler { onTapped: page.openDirectionSheet(item.modelData.id) }
                }
            }
        }
    }

    // ---- direction sheet ----
    function openDirectionSheet(id) {
        sheetLoader.nodeId = id
        sheetLoader.active = true
    }

    Loader {
        id: sheetLoader
        objectName: "directionSheetLoader"
        property string nodeId: ""
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            // Escape closes it as a tap beside it does.
            function closeByEscape() { sheetLoader.active = false }
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.54)
                // Takes the touch, so the room below never sees it.
                MouseArea {
                    anchors.fill: parent
                    onClicked: sheetLoader.active = false
                }
            }
            LightstripDirectionSheet {
                width: parent.width
                height: parent.height * 0.9
                anchors.bottom: parent.bottom
                nodeId: sheetLoader.nodeId
                onCloseRequested: sheetLoader.active = false
            }
        }
    }
}
