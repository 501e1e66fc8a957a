import QtQuick
import QtQuick.Controls
import Quorvel.EntertainmentSpace
import Quorvel.L10n
import Quorvel.Rhythm
import Quorvel.Widgets

// The Rhythm tab: the permission guide until screen capture is allowed,
// otherwise the room visualizer behind the Bluetooth banner, the mode card,
// the mode tabs, the screen input (game, video), sensitivity and palettes
// (music), and the floating start/stop button.
Item {
    id: page
    objectName: "desktopRhythmSyncPage"
    property var routeArguments: ({})
    readonly property var sync: host.controller
    readonly property real topInset: 12
    readonly property real bottomInset: 16 + 76
    readonly property bool screenMode: sync && sync.selectedCategoryIndex !== 1
    readonly property bool busy: sync ? (sync.isSyncing || sync.isToggling) : false

    // Asks of the controller that the views answer.
    signal devicePickerRequested(var selectedIds)
    signal paletteEditorRequested(string paletteId)

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    DesktopRhythmSyncHost { id: host }

    Connections {
        target: page.sync
        function onDevicePickerRequested(ids) {
            page.devicePickerRequested(ids)
            pickerLoader.selectedIds = ids
            pickerLoader.active = true
        }
        function onPaletteEditorRequested(id) {
            page.paletteEditorRequested(id)
            editorLoader.paletteId = id
            editorLoader.active = true
        }
        function onCardShakeRequested() { shake.restart() }
        function onEntertainmentSpaceRequested(ids, spaceType) {
            EntertainmentSpaceRoutes.openScoped(ids, spaceType, page.sync)
        }
    }

    UnifiedBackground { anchors.fill: parent }

    // ---- permission guide ----
    Rectangle {
        objectName: "rhythmPermissionGuide"
        visible: page.sync && !page.sync.permissionGranted
        anchors.centerIn: parent
        width: Math.min(440, page.width - 32)
        height: guide.implicitHeight + 40
        radius: 22
        color: Qt.rgba(1, 1, 1, 0.07)
        border.color: Qt.rgba(1, 1, 1, 0.1)

        Column {
            id: guide
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 14
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u25A3"
                color: "#38BDF8"
                font.pixelSize: 40
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.t.tr("desktop_permission_title_other")
                color: "white"
                font.pixelSize: 18
                font.bold: true
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.t.tr("desktop_permission_desc_other")
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13
            }
            Button {
                objectName: "rhythmPermissionGuideButton"
                width: parent.width
                enabled: page.sync && !page.sync.isCheckingPermission
                text: L10n.t.tr("desktop_permission_btn_guide")
                onClicked: page.sync.requestDesktopPermissions()
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Text {
                    text: L10n.t.tr("desktop_permission_manual_settings")
                    color: "#38BDF8"
                    font.pixelSize: 13
                    MouseArea { anchors.fill: parent; onClicked: page.sync.openSystemPermissionSettings() }
                }
                Text { text: "\u2022"; color: Qt.rgba(1, 1, 1, 0.4); font.pixelSize: 13 }
                BusyIndicator {
                    visible: page.sync && page.sync.isCheckingPermission
                    width: 16
                    height: 16
                    running: visible
                }
                Text {
                    objectName: "rhythmPermissionRefresh"
                    text: L10n.t.tr("desktop_permission_refresh_status")
                    color: page.sync && page.sync.isCheckingPermission ? Qt.rgba(1, 1, 1, 0.4) : "#38BDF8"
                    font.pixelSize: 13
                    MouseArea {
                        anchors.fill: parent
                        enabled: page.sync && !page.sync.isCheckingPermission
                        onClicked: page.sync.refreshPermission()
                    }
                }
            }
        }
    }

    // ---- main stack ----
    Item {
        id: main
        objectName: "rhythmMainStack"
        anchors.fill: parent
        visible: page.sync && page.sync.permissionGranted

        GpuHueBackgroundVisualizer {
            objectName: "rhythmVisualizer"
            anchors.fill: parent
            visible: page.sync && page.sync.isGroupPowerOn
            isActive: visible
            colors: page.sync ? page.sync.visualizerPaletteColors : []
            brightness: page.sync ? page.sync.currentRealLightBrightness : 0
            focusPoint: Qt.point(0.5, RhythmViewStyle.focalPointY(page.topInset, page.height))
            readonly property real peak: page.sync && page.sync.isSyncing ? page.sync.audioLevel : 0
            level1: peak
            level2: peak
            level3: 0.7 * peak
            level4: 0.45 * peak
            level5: page.sync && page.sync.isSyncing ? page.sync.audioDelta : 0
        }

        Flickable {
            id: scroll
            anchors.fill: parent
            anchors.topMargin: page.topInset
            contentHeight: column.implicitHeight + page.bottomInset
            boundsBehavior: Flickable.DragAndOvershootBounds

            Column {
                id: column
                x: 16
                width: scroll.width - 32
                spacing: 16

                // Bluetooth banner
                Rectangle {
                    id: btBanner
                    objectName: "rhythmBluetoothBanner"
                    readonly property string state: page.sync ? page.sync.bluetoothState : "unknown"
                    visible: state === "unavailable" || state === "off"
                    width: column.width
                    height: visible ? btColumn.implicitHeight + 24 : 0
                    radius: 14
                    color: state === "off" ? Qt.rgba(1, 0.72, 0.1, 0.16) : Qt.rgba(1, 0.23, 0.19, 0.18)
                    border.color: state === "off" ? Qt.rgba(1, 0.72, 0.1, 0.5) : Qt.rgba(1, 0.23, 0.19, 0.55)
                    Column {
                        id: btColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 4
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: L10n.t.tr(btBanner.state === "off" ? "desktop_bt_off_title" : "desktop_bt_no_hardware_title")
                            color: btBanner.state === "off" ? "#FFC24A" : "#FF6B61"
                            font.pixelSize: 14
                            font.bold: true
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: L10n.t.tr(btBanner.state === "off" ? "desktop_bt_off_desc" : "desktop_bt_no_hardware_desc")
                            color: Qt.rgba(1, 1, 1, 0.75)
                            font.pixelSize: 12
                        }
                        Text {
                            visible: btBanner.state === "off"
                            text: L10n.t.tr("desktop_bt_turn_on")
                            color: "#FFC24A"
                            font.pixelSize: 13
                            font.bold: true
                            MouseArea { anchors.fill: parent; onClicked: page.sync.openBluetoothSettings() }
                        }
                    }
                }

                RhythmModeControlCard {
                    id: modeCard
                    width: column.width
                    transform: Translate { x: Math.sin(shake.value * Math.PI * 6) * 10 }
                    title: page.sync ? page.sync.desktopModeTitle : ""
                    deviceCount: page.sync ? page.sync.eligibleDeviceIds.length : 0
                    on: page.sync ? page.sync.isGroupPowerOn : false
                    colors: page.sync ? page.sync.visualizerPaletteColors : []
                    realBrightness: page.sync ? page.sync.currentRealLightBrightness : 0
                    brightness: page.sync ? page.sync.maxBrightness : 1
                    onPowerToggled: (value) => page.sync.setGroupPower(value)
                    onCardTapped: page.sync.openDevicePicker()
                    onBrightnessMoved: (value) => { if (!page.sync.isToggling) page.sync.setMaxBrightness(value, false) }
                    onBrightnessReleased: (value) => { if (!page.sync.isToggling) page.sync.setMaxBrightness(value, true) }
                }

                // Mode tabs
                Row {
                    objectName: "rhythmModeTabs"
                    width: column.width
                    height: 64
                    Repeater {
                        model: [{ key: "game", icon: "\u25B6" }, { key: "music", icon: "\u266B" }, { key: "video", icon: "\u25A0" }]
                        delegate: Item {
                            required property var modelData
                            required property int index
                            objectName: "rhythmModeTab" + index
                            readonly property bool current: page.sync && page.sync.selectedCategoryIndex === index
                            width: column.width / 3
                            height: 64
                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: 3
                                radius: 14
                                color: parent.current ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(1, 1, 1, 0.05)
                                border.color: parent.current ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(1, 1, 1, 0.08)
                                Behavior on color { ColorAnimation { duration: 180 } }
                            }
                            Column {
                                anchors.centerIn: parent
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.icon
                                    color: "white"
                                    font.pixelSize: 18
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: L10n.t.tr(modelData.key)
                                    color: "white"
                                    font.pixelSize: 13
                                    font.bold: parent.parent.current
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: if (!page.busy) page.sync.selectedCategoryIndex = index
                            }
                        }
                    }
                }

                // Screen input (game and video)
                Column {
                    objectName: "rhythmScreenInput"
                    visible: page.screenMode
                    width: column.width
                    spacing: 10
                    Text {
                        width: parent.width
                        text: L10n.t.tr("desktop_screen_input_title")
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.t.trParams("desktop_screen_input_subtitle", { mode: page.sync ? page.sync.desktopModeTitle : "" })
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 12
                    }
                    Rectangle {
                        objectName: "rhythmTargetCard"
                        width: parent.width
                        height: 60
                        radius: 14
                        color: Qt.rgba(1, 1, 1, 0.07)
                        Column {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 28
                            // Explicit start alignment, so right to left mirrors it
                            // whatever the direction of the text itself.
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                text: L10n.t.tr("desktop_screen_select_target")
                                color: "white"
                                font.pixelSize: 14
                                font.bold: true
                            }
                            Text {
                                objectName: "rhythmTargetTitle"
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: page.sync && page.sync.selectedTargetTitle !== "" ? page.sync.selectedTargetTitle
                                                                                        : L10n.t.tr("desktop_screen_no_target")
                                color: Qt.rgba(1, 1, 1, 0.6)
                                font.pixelSize: 12
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: page.sync.invokeSystemScreenPicker(page) }
                    }
                    Rectangle {
                        width: parent.width
                        height: Math.max(60, audioTexts.height + 20)
                        radius: 14
                        color: Qt.rgba(1, 1, 1, 0.07)
                        Rectangle {
                            id: audioIcon
                            objectName: "rhythmAudioIcon"
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 30
                            height: 30
                            radius: 9
                            color: page.sync && page.sync.videoWithAudio ? "#0A65CC" : Qt.rgba(1, 1, 1, 0.1)
                            Text { anchors.centerIn: parent; text: "\u266A"; color: "white"; font.pixelSize: 15 }
                        }
                        Column {
                            id: audioTexts
                            objectName: "rhythmAudioTexts"
                            anchors.left: audioIcon.right
                            anchors.leftMargin: 10
                            anchors.right: audioSwitch.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                text: L10n.t.tr("desktop_screen_audio_enhance_title")
                                color: "white"
                                font.pixelSize: 14
                                font.bold: true
                            }
                            // Up to two lines: "Les lampes réagissent aussi à l'audio du système".
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                text: L10n.t.tr(page.sync && page.sync.videoWithAudio ? "desktop_screen_audio_enhance_on"
                                                                                      : "desktop_screen_audio_enhance_off")
                                color: Qt.rgba(1, 1, 1, 0.6)
                                font.pixelSize: 12
                            }
                        }
                        Switch {
                            id: audioSwitch
                            objectName: "rhythmAudioSwitch"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            checked: page.sync ? page.sync.videoWithAudio : true
                            onToggled: page.sync.setVideoWithAudio(checked)
                        }
                    }
                    Text {
                        objectName: "rhythmStatusLine"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: page.sync && page.sync.isCapturing
                              ? L10n.t.trParams("mirelune_stats_running",
                                                { fps: RhythmViewStyle.fpsLabel(page.sync.fps),
                                                  audio: RhythmViewStyle.audioLabel(page.sync.latestPeak) })
                              : L10n.t.tr("mirelune_stats_idle")
                        color: Qt.rgba(1, 1, 1, 0.55)
                        font.pixelSize: 12
                    }
                }

                RhythmSensitivitySelector {
                    width: column.width
                    currentLevel: page.sync ? page.sync.sensitivityLevel : 2
                    onChanged: (level) => page.sync.setSensitivityLevel(level)
                }

                // Palettes (music)
                Column {
                    objectName: "rhythmPalettes"
                    visible: !page.screenMode
                    width: column.width
                    spacing: 8
                    Text {
                        width: parent.width
                        text: L10n.t.tr("desktop_rhythm_palette_title")
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.t.tr("desktop_rhythm_palette_subtitle")
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 12
                    }
                    Grid {
                        columns: 5
                        spacing: 10
                        readonly property real tile: (column.width - 4 * spacing) / 5
                        Repeater {
                            model: page.sync ? page.sync.palettes : []
                            delegate: Item {
                                id: paletteTile
                                required property var modelData
                                objectName: "paletteTile_" + modelData.id
                                readonly property bool chosen: page.sync && page.sync.selectedPaletteId === modelData.id
                                width: parent.tile
                                height: parent.tile
                                // The glow spills over the spacing onto the neighbours.
                                z: chosen ? 1 : 0
                                RhythmPaletteTilePainter {
                                    objectName: "paletteTilePainter"
                                    anchors.centerIn: parent
                                    width: parent.width + 2 * glow
                                    height: parent.height + 2 * glow
                                    glow: 8
                                    radius: 14
                                    colors: paletteTile.modelData.colors
                                    selection: paletteTile.chosen ? 1 : 0
                                    Behavior on selection { NumberAnimation { duration: 200 } }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: page.sync.selectPalette(paletteTile.modelData.id)
                                    onPressAndHold: page.sync.requestPaletteEditor(paletteTile.modelData.id)
                                }
                            }
                        }
                        Rectangle {
                            objectName: "paletteAddTile"
                            width: parent.tile
                            height: parent.tile
                            radius: 14
                            color: Qt.rgba(1, 1, 1, 0.06)
                            border.color: Qt.rgba(1, 1, 1, 0.15)
                            Text { anchors.centerIn: parent; text: "+"; color: "white"; font.pixelSize: 26 }
                            MouseArea { anchors.fill: parent; onClicked: page.sync.requestPaletteEditor("") }
                        }
                    }
                }
            }
        }

        RhythmMasterActionButton {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            label: page.sync ? page.sync.masterButtonLabel : ""
            active: page.sync ? page.sync.isSyncing : false
            enabled: page.sync ? page.sync.masterButtonEnabled : false
            onPressed: page.sync.toggleMasterSync(!page.sync.isSyncing)
        }
    }

    Loader {
        id: pickerLoader
        objectName: "musicSyncDevicePickerLoader"
        property var selectedIds: []
        anchors.fill: parent
        active: false
        sourceComponent: MusicSyncDevicePickerSheet {
            selectedIds: pickerLoader.selectedIds
            onFinished: (ids, editLayout) => {
                pickerLoader.active = false
                page.sync.completeDevicePicker(ids, editLayout)
            }
            onDismissed: {
                pickerLoader.active = false
                page.sync.completeDevicePicker([], false)
            }
        }
    }

    Loader {
        id: editorLoader
        objectName: "musicPaletteEditorLoader"
        property string paletteId: ""
        anchors.fill: parent
        active: false
        sourceComponent: MusicPaletteEditorSheet {
            palettes: page.sync ? page.sync.palettes : []
            paletteId: editorLoader.paletteId
            onSaveRequested: (editor) => {
                page.sync.savePaletteFromEditor(editor)
                editorLoader.active = false
            }
            onDeleteRequested: (id) => {
                page.sync.deletePaletteById(id)
                editorLoader.active = false
            }
            onDismissed: editorLoader.active = false
        }
    }

    NumberAnimation {
        id: shake
        property real value: 0
        target: shake
        property: "value"
        from: 0
        to: 1
        duration: 320
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        onFinished: value = 0
    }
}
