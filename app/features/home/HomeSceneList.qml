import QtQuick
import Quorvel.Home
import Quorvel.L10n

// The scenes row: columns of two tiles scrolling sideways, then the library
// and photo tiles (and a hint while there are no scenes). Only columns near
// the screen are built. A tile held and dragged moves to a new place; in
// edit mode tiles are also selected.
Item {
    id: list
    objectName: "homeSceneList"
    property var pageState: null
    readonly property var scenes: pageState ? pageState.scenes : null
    readonly property var home: pageState ? pageState.home : null
    readonly property var entries: scenes ? scenes.sceneViewModels : []
    readonly property bool editing: home !== null && home.mode === 1
    readonly property int currentId: scenes ? scenes.currentSceneIdValue : 0
    readonly property var selectedIds: scenes ? scenes.selectedSceneIds : []
    readonly property alias row: row
    readonly property real pitch: 104 + 12

    height: 116 * 2 + 12 + 16

    // Where a tile dropped (dx, dy) away from its place lands, counted as
    // the controller expects: in the list before the tile is taken out.
    function dropIndex(from, dx, dy) {
        const column = Math.floor(from / 2) + Math.round(dx / pitch)
        const rowIn = Math.max(0, Math.min(1, (from % 2) + Math.round(dy / 128)))
        let target = Math.max(0, Math.min(entries.length - 1, column * 2 + rowIn))
        return target > from ? target + 1 : target
    }
    // A tile let go (dx, dy) away from where it was picked up.
    function drop(from, dx, dy) {
        const along = row.effectiveLayoutDirection === Qt.RightToLeft ? -dx : dx
        const target = dropIndex(from, along, dy)
        if (target !== from && target !== from + 1)
            scenes.handleReorder(from, target)
    }

    component SceneSlot: Loader {
        id: slot
        required property int modelIndex
        // Its column waits in the row's pool, still holding its old scene.
        property bool pooled: false
        readonly property var entry: modelIndex < list.entries.length ? list.entries[modelIndex] : null
        active: entry !== null
        visible: active
        // A lifted tile is drawn over the other tile of its column.
        z: item && item.dragging ? 10 : 0
        objectName: entry && !pooled ? "sceneTile:" + entry.id : ""
        sourceComponent: list.editing ? editable : playable
        Component {
            id: playable
            HomeScenePlayableItem {
                entry: slot.entry
                pooled: slot.pooled
                selected: list.currentId === slot.entry.id
                currentDevice: list.home ? list.home.currentDevice : null
                scenes: list.scenes
                onEditRequested: list.scenes.editScene(slot.entry.id)
                onMoreRequested: {
                    moreSheet.sceneId = slot.entry.id
                    moreSheet.open()
                }
                onDropped: (dx, dy) => list.drop(slot.modelIndex, dx, dy)
            }
        }
        Component {
            id: editable
            EditableSceneItem {
                entry: slot.entry
                pooled: slot.pooled
                selected: list.selectedIds.indexOf(slot.entry.id) >= 0
                onTapped: list.scenes.toggleSceneSelection(slot.entry.id)
                onDropped: (dx, dy) => list.drop(slot.modelIndex, dx, dy)
            }
        }
    }

    ListView {
        id: row
        objectName: "sceneRow"
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        leftMargin: 16
        rightMargin: 16
        orientation: ListView.Horizontal
        spacing: 12
        cacheBuffer: 120
        boundsBehavior: Flickable.DragOverBounds
        model: Math.ceil(list.entries.length / 2)
        // A column scrolled away is kept and given the next index that comes
        // into view instead of being built anew at every step; until then
        // it is hidden and keeps its old scenes.
        reuseItems: true

        // The two tiles of a column line up on the row's starting edge (the
        // right one, right to left), which a Column does not mirror.
        delegate: Item {
            id: column
            required property int index
            property bool pooled: false
            ListView.onPooled: pooled = true
            ListView.onReused: pooled = false
            objectName: pooled ? "" : "sceneColumn" + index
            width: Math.max(top.width, bottom.visible ? bottom.width : 0)
            height: bottom.visible ? bottom.y + bottom.height : top.height
            z: (top.item && top.item.dragging) || (bottom.item && bottom.item.dragging) ? 10 : 0
            // Two slots rather than a Repeater, which brings a model of its own.
            SceneSlot { id: top; anchors.left: parent.left; modelIndex: 2 * column.index; pooled: column.pooled }
            SceneSlot {
                id: bottom
                anchors.left: parent.left
                y: top.height + 12
                modelIndex: 2 * column.index + 1
                pooled: column.pooled
            }
        }

        footer: Row {
            spacing: 16
            // The gap from the last column, on whichever side it lies.
            readonly property real gap: list.entries.length > 0 ? 12 : 0
            leftPadding: row.effectiveLayoutDirection === Qt.RightToLeft ? 0 : gap
            rightPadding: row.effectiveLayoutDirection === Qt.RightToLeft ? gap : 0
            Column {
                spacing: 12
                SceneLibraryEntry {
                    previews: list.scenes ? list.scenes.libraryPreviews : []
                    onTapped: if (list.scenes) list.scenes.openSceneLibraryFromRow()
                }
                CreateSceneFromImageEntry {
                    onTapped: if (list.home) list.home.pickImage()
                }
            }
            Item {
                objectName: "emptySceneHint"
                visible: list.entries.length === 0
                width: 180
                height: 116
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 6
                    Text {
                        width: parent.width
                        text: L10n.t.tr("emptySceneLibraryTitle")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "white"
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        text: L10n.t.tr("emptySceneLibraryDescription")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font.pixelSize: 12
                        lineHeight: 1.35
                    }
                }
            }
        }

        // A reveal runs while the tiles still widen and narrow (the copy is
        // selected as it is added), which moves the row's end: each step
        // heads for the end as it stands then. A target fixed at the start
        // was kept to the last frame, after the widths had settled, and left
        // a row that fits off its start, right to left.
        property bool revealing: false
        property real revealFrom: 0
        property real revealProgress: 0
        function revealEnd() {
            // Mirrored, the row's end is on its left. A row that fits stays
            // where it starts.
            const leftmost = originX - leftMargin
            const rightmost = originX + contentWidth + rightMargin - width
            return effectiveLayoutDirection === Qt.RightToLeft ? Math.min(leftmost, rightmost)
                                                                : Math.max(leftmost, rightmost)
        }
        onRevealProgressChanged: {
            if (!revealing)
                return
            if (revealProgress >= 1)
                forceLayout()
            contentX = revealFrom + (revealEnd() - revealFrom) * revealProgress
        }

        NumberAnimation {
            id: revealScroll
            target: row
            property: "revealProgress"
            from: 0
            to: 1
            duration: 280
            easing.type: Easing.InOutQuad
            property int sceneId: 0
            onFinished: {
                row.revealing = false
                if (list.scenes)
                    list.scenes.clearPendingRevealScene(sceneId)
            }
        }
    }

    // A revealed scene: 80 ms after the next frame the row scrolls to its end.
    ClockTicker {
        id: revealDelay
        objectName: "revealDelay"
        interval: 80
        property int sceneId: 0
        onTriggered: {
            revealScroll.stop()
            row.revealing = false
            revealScroll.sceneId = sceneId
            if (row.width <= 0) {
                list.scenes.clearPendingRevealScene(sceneId)
                return
            }
            row.forceLayout()
            row.revealFrom = row.contentX
            row.revealing = true
            revealScroll.start()
        }
    }
    Connections {
        target: list.scenes
        function onRevealSceneIdChanged() {
            const id = list.scenes.revealSceneId
            if (id === 0)
                return
            revealDelay.sceneId = id
            Qt.callLater(revealDelay.restart)
        }
    }

    SceneMoreSheet {
        id: moreSheet
        onCopyChosen: (id) => list.scenes.duplicateSceneById(id)
        onDeleteChosen: (id) => list.scenes.deleteSceneById(id)
    }

    // Every scene's picture decoded ahead, at the size the tiles ask for.
    function prefetchThumbnails() {
        if (scenes)
            scenes.prefetchThumbnails(Qt.size(40 * Screen.devicePixelRatio, 40 * Screen.devicePixelRatio))
    }
    onEntriesChanged: prefetchThumbnails()
    Component.onCompleted: {
        if (scenes)
            scenes.loadLibraryPreviews()
        prefetchThumbnails()
    }
}
