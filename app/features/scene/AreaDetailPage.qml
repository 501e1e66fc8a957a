import QtQuick
import QtQuick.Controls
import Quorvel.L10n
import Quorvel.Scene
import Quorvel.Widgets

// One room (the route "/area-detail"): its status card, the way to the
// spatial page, preset chips, the rhythm mode and the room's lights. The
// room comes from `areaId`/`areaName`, else from the route's arguments.
Rectangle {
    id: page
    objectName: "areaDetailPage"
    property var routeArguments: ({})
    property string areaId: ""
    property string areaName: ""
    readonly property alias controller: controller
    readonly property color cyan: "#00E5FF"
    readonly property color cyanAccent: "#18FFFF"
    color: "#0B0E14"
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    AreaDetailController {
        id: controller
        areaId: page.areaId
        areaName: page.areaName
        routeArguments: page.routeArguments || ({})
    }

    function openSheet() {
        sheet.show(controller.effectiveAreaId)
    }

    CreateAreaSheet {
        id: sheet
        parent: page
        onClosed: controller.refresh()
    }

    // App bar
    Item {
        id: appBar
        width: parent.width
        height: 56
        Rectangle {
            objectName: "areaBack"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 16
            color: Qt.rgba(1, 1, 1, 0.08)
            Text { anchors.centerIn: parent; text: L10n.rightToLeft ? "\u203A" : "\u2039"; color: "white"; font.pixelSize: 24 }
            MouseArea {
                anchors.fill: parent
                onClicked: if (typeof appNavigator !== "undefined" && appNavigator.canPop) appNavigator.pop()
            }
        }
        Text {
            objectName: "areaTitle"
            anchors.centerIn: parent
            width: parent.width - 120
            horizontalAlignment: Text.AlignHCenter
            text: controller.effectiveAreaName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        ToolButton {
            objectName: "areaEdit"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            ToolTip.text: L10n.t.tr("area_edit_devices_tooltip")
            ToolTip.visible: hovered
            contentItem: GlyphIcon { implicitWidth: 22; implicitHeight: 22; glyph: 0xF00D; color: "white" }
            background: Item {}
            onClicked: page.openSheet()
        }
    }

    Flickable {
        id: scroll
        objectName: "areaContent"
        anchors.fill: parent
        anchors.topMargin: appBar.height
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true

        Column {
            id: column
            width: scroll.width
            topPadding: 8
            bottomPadding: 32
            spacing: 16

            // Status card: the page's own switch and brightness.
            Item {
                x: 16
                width: parent.width - 32
                height: statusColumn.implicitHeight + 40
                GradientFill {
                    anchors.fill: parent
                    cornerRadius: 24
                    colors: ["#1E2538", "#141824"]
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.1)
                }
                Column {
                    id: statusColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 16
                    Item {
                        width: parent.width
                        height: areaSwitch.height
                        Rectangle {
                            id: dot
                            objectName: "areaStatusDot"
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12
                            height: 12
                            radius: 6
                            color: controller.areaOn ? "#69F0AE" : "#9E9E9E"
                            Rectangle {
                                anchors.centerIn: parent
                                visible: controller.areaOn
                                width: 22
                                height: 22
                                radius: 11
                                color: Qt.rgba(0x69 / 255, 0xF0 / 255, 0xAE / 255, 0.25)
                                z: -1
                            }
                        }
                        Text {
                            objectName: "areaStatusText"
                            anchors.left: dot.right
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.t.tr(controller.areaOn ? "area_status_on" : "area_status_off")
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        TileSwitch {
                            id: areaSwitch
                            objectName: "areaSwitch"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            scale: 0.9
                            material: true
                            trackOnColor: page.cyan
                            checked: controller.areaOn
                            onToggled: (value) => controller.areaOn = value
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        GlyphIcon { anchors.verticalCenter: parent.verticalCenter; width: 20; height: 20; glyph: 0xE10E; color: Qt.rgba(1, 1, 1, 0.6) }
                        AreaSlider {
                            objectName: "areaBrightness"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 56
                            trackHeight: 10
                            thumbRadius: 8
                            activeColor: page.cyan
                            inactiveColor: Qt.rgba(1, 1, 1, 0.1)
                            value: controller.brightness
                            onMoved: controller.brightness = value
                        }
                        GlyphIcon { anchors.verticalCenter: parent.verticalCenter; width: 20; height: 20; glyph: 0xE10D; color: Qt.rgba(1, 1, 1, 0.6) }
                    }
                }
            }

            // Spatial banner
            Item {
                objectName: "spatialBanner"
                x: 16
                width: parent.width - 32
                height: bannerRow.implicitHeight + 36
                Rectangle {
                    anchors.fill: parent
                    anchors.topMargin: 4
                    anchors.bottomMargin: -4
                    radius: 20
                    color: Qt.rgba(0x9C / 255, 0x27 / 255, 0xB0 / 255, 0.3)
                }
                GradientFill {
                    anchors.fill: parent
                    cornerRadius: 20
                    colors: ["#3F51B5", "#9C27B0"]
                }
                Row {
                    id: bannerRow
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 14
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 44
                        radius: 22
                        color: Qt.rgba(1, 1, 1, 0.2)
                        GlyphIcon { anchors.centerIn: parent; width: 24; height: 24; glyph: 0xF0289; color: "white" }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 44 - 20 - 28
                        spacing: 4
                        Text {
                            width: parent.width
                            text: L10n.t.tr("spatial_area_card_title")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            color: "white"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            text: L10n.t.tr("spatial_area_card_desc")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            color: Qt.rgba(1, 1, 1, 0.7)
                            font.pixelSize: 12
                        }
                    }
                    GlyphIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        glyph: 0xF579
                        color: "white"
                        transform: Scale { origin.x: 10; xScale: L10n.rightToLeft ? -1 : 1 }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: controller.openEntertainmentSpace()
                }
            }

            // Preset scenes: chips that only highlight.
            Column {
                width: parent.width
                spacing: 10
                Text {
                    objectName: "presetTitle"
                    x: 16
                    width: parent.width - 32
                    text: L10n.t.tr("area_preset_scenes_title")
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 14
                }
                ListView {
                    objectName: "presetChips"
                    width: parent.width
                    height: 42
                    orientation: ListView.Horizontal
                    // The page's mirroring turns it right to left.
                    layoutDirection: Qt.LeftToRight
                    spacing: 10
                    leftMargin: 16
                    rightMargin: 16
                    clip: true
                    model: controller.presetSceneNames
                    delegate: Rectangle {
                        required property int index
                        required property string modelData
                        readonly property bool selected: index === controller.selectedPreset
                        objectName: "presetChip:" + index
                        height: 42
                        width: chipText.implicitWidth + 36
                        radius: 20
                        color: selected ? page.cyan : "#1E2538"
                        border.width: 1
                        border.color: selected ? page.cyan : Qt.rgba(1, 1, 1, 0.1)
                        Behavior on color { ColorAnimation { duration: 200 } }
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: modelData
                            textFormat: Text.PlainText
                            color: selected ? "black" : Qt.rgba(1, 1, 1, 0.7)
                            font.pixelSize: 14
                            font.bold: selected
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: controller.selectedPreset = index
                        }
                    }
                }
            }

            // Rhythm selector
            Rectangle {
                objectName: "rhythmCard"
                x: 16
                width: parent.width - 32
                height: rhythmColumn.implicitHeight + 32
                radius: 20
                color: "#141824"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.08)
                Column {
                    id: rhythmColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    Item {
                        width: parent.width
                        height: 26
                        Row {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            GlyphIcon { anchors.verticalCenter: parent.verticalCenter; width: 20; height: 20; glyph: 0xF7BD; color: page.cyan }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.t.tr("area_rhythm_title")
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                            }
                        }
                        Rectangle {
                            objectName: "rhythmBadge"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: controller.rhythmMode !== "off"
                            width: badgeText.implicitWidth + 16
                            height: 22
                            radius: 8
                            color: Qt.rgba(0x18 / 255, 1, 1, 0.15)
                            Text {
                                id: badgeText
                                anchors.centerIn: parent
                                text: L10n.t.tr("area_rhythm_active_badge")
                                textFormat: Text.PlainText
                                color: page.cyanAccent
                                font.pixelSize: 12
                            }
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 44
                        radius: 14
                        color: "#0B0E14"
                        Row {
                            x: 3
                            y: 3
                            width: parent.width - 6
                            height: parent.height - 6
                            Repeater {
                                objectName: "rhythmTabs"
                                model: [{ "mode": "off", "emoji": "", "label": "area_rhythm_mode_off" },
                                        { "mode": "phone", "emoji": "📱", "label": "area_rhythm_mode_phone" },
                                        { "mode": "device", "emoji": "🎙️", "label": "area_rhythm_mode_device" }]
                                delegate: Rectangle {
                                    required property var modelData
                                    readonly property bool selected: controller.rhythmMode === modelData.mode
                                    objectName: "rhythmTab:" + modelData.mode
                                    width: parent.width / 3
                                    height: parent.height
                                    radius: 11
                                    color: selected ? page.cyan : "transparent"
                                    EmojiLabel {
                                        anchors.centerIn: parent
                                        emoji: modelData.emoji
                                        text: L10n.t.tr(modelData.label)
                                        color: selected ? "black" : Qt.rgba(1, 1, 1, 0.6)
                                        pixelSize: 13
                                        bold: selected
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: controller.selectRhythmMode(modelData.mode)
                                    }
                                }
                            }
                        }
                    }
                    Item {
                        objectName: "rhythmBleLimitBannerSlot"
                        visible: controller.showLimitBanner
                        width: parent.width
                        height: visible ? limitBanner.height + 12 : 0
                        RhythmBleLimitBanner {
                            id: limitBanner
                            objectName: "areaRhythmBleLimitBanner"
                            y: 12
                            width: parent.width
                            lightCount: controller.devices.length
                        }
                    }
                    Row {
                        objectName: "deviceMicrophoneWarning"
                        visible: controller.showDeviceWarning
                        topPadding: 10
                        width: parent.width
                        spacing: 8
                        GlyphIcon { width: 18; height: 18; glyph: 0xE33D; color: "#FFC107" }
                        Text {
                            width: parent.width - 18 - 16 - upgrade.implicitWidth
                            text: L10n.t.tr("area_firmware_too_old")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            color: "#FFC107"
                            font.pixelSize: 12
                        }
                        GestureButton {
                            id: upgrade
                            onTapped: controller.openFirstOutdatedDevice()
                        }
                    }
                }
            }

            // Lights header
            Item {
                x: 16
                width: parent.width - 32
                height: 36
                Text {
                    objectName: "areaLightsHeader"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.trParams("area_devices_header", { "count": controller.devices.length })
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Item {
                    objectName: "assignLights"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: assignRow.implicitWidth
                    height: assignRow.implicitHeight
                    Row {
                        id: assignRow
                        spacing: 4
                        GlyphIcon { anchors.verticalCenter: parent.verticalCenter; width: 18; height: 18; glyph: 0xE047; color: page.cyan }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: L10n.t.tr("area_assign_lights"); textFormat: Text.PlainText; color: page.cyan; font.pixelSize: 14 }
                    }
                    MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: page.openSheet() }
                }
            }

            // No lights yet
            Column {
                objectName: "areaEmpty"
                visible: controller.devices.length === 0
                width: parent.width
                topPadding: 20
                bottomPadding: 20
                spacing: 12
                GlyphIcon { anchors.horizontalCenter: parent.horizontalCenter; width: 48; height: 48; glyph: 0xE37C; color: Qt.rgba(1, 1, 1, 0.38) }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.t.tr("area_no_lights")
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.38)
                    font.pixelSize: 14
                }
                Rectangle {
                    objectName: "areaEmptyAdd"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: addText.implicitWidth + 36
                    height: 40
                    radius: 20
                    color: page.cyan
                    Text { id: addText; anchors.centerIn: parent; text: L10n.t.tr("area_add_lights"); textFormat: Text.PlainText; color: "black"; font.pixelSize: 14 }
                    MouseArea { anchors.fill: parent; onClicked: page.openSheet() }
                }
            }

            // The room's lights
            Column {
                objectName: "areaLights"
                visible: controller.devices.length > 0
                x: 16
                width: parent.width - 32
                spacing: 10
                Repeater {
                    model: controller.devices
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        // Connected exactly when the light's tile on Home says so.
                        readonly property bool online: connection.canControl
                        readonly property bool microphone: modelData.capabilities.supportsDeviceMicrophone
                        // Known once its probe has finished without a
                        // microphone answer (2, unsupported); a light not
                        // probed yet (0, unknown) is not called out of date.
                        readonly property bool lacksMicrophone: modelData.capabilities.deviceMicrophoneAvailability === 2
                        objectName: "areaLight:" + modelData.id
                        width: parent.width
                        height: 68
                        radius: 16
                        color: "#191F2F"
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.05)
                        DeviceTileModel {
                            id: connection
                            device: row.modelData
                        }
                        GlyphIcon {
                            id: lightIcon
                            objectName: "lightIcon"
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            height: 24
                            glyph: 0xF855
                            color: row.online ? page.cyan : Qt.rgba(1, 1, 1, 0.3)
                        }
                        Column {
                            anchors.left: lightIcon.right
                            anchors.leftMargin: 14
                            anchors.right: upgradeButton.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text {
                                width: parent.width
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                color: "white"
                                font.pixelSize: 15
                            }
                            Row {
                                objectName: "connectionRow"
                                // On the name's side, right to left too.
                                anchors.left: parent.left
                                spacing: 10
                                EmojiLabel {
                                    objectName: "connectionLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    emoji: row.online ? "🟢" : "⚪"
                                    text: L10n.t.tr(row.online ? "connected" : "offline")
                                    color: Qt.rgba(1, 1, 1, row.online ? 0.7 : 0.38)
                                    pixelSize: 12
                                }
                                Rectangle {
                                    objectName: "microphoneBadge"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: row.microphone || row.lacksMicrophone
                                    readonly property color accent: row.microphone ? page.cyanAccent : "#FFAB40"
                                    width: badge.implicitWidth + 12
                                    height: badge.implicitHeight + 4
                                    radius: 6
                                    color: Qt.rgba(accent.r, accent.g, accent.b, 0.12)
                                    Text {
                                        id: badge
                                        anchors.centerIn: parent
                                        text: L10n.t.tr(row.microphone ? "area_mic_supported" : "area_needs_firmware")
                                        textFormat: Text.PlainText
                                        color: parent.accent
                                        font.pixelSize: 10
                                    }
                                }
                            }
                        }
                        ToolButton {
                            id: upgradeButton
                            objectName: "upgradeFirmware"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.lacksMicrophone
                            width: visible ? implicitWidth : 0
                            // The pointer rests here while the light's settings
                            // open over the page: the tip goes with the tap.
                            property bool tapped: false
                            onHoveredChanged: if (!hovered) tapped = false
                            ToolTip.text: L10n.t.tr("area_upgrade_firmware_tooltip")
                            ToolTip.visible: hovered && !tapped
                            contentItem: GlyphIcon { implicitWidth: 22; implicitHeight: 22; glyph: 0xF020B; color: "#FFAB40" }
                            background: Item {}
                            onClicked: {
                                tapped = true
                                controller.openDeviceSetting(row.modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
