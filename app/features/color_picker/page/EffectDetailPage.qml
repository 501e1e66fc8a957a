import QtQuick
import QtQuick.Controls
import Quorvel.ColorPicker
import Quorvel.ColorWheel
import Quorvel.L10n
import Quorvel.Widgets

// The route "/effect-detail": one effect preset edited while the light plays
// it. Done stores it, close gives the light back what it played before.
Item {
    id: page
    objectName: "effectDetailPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.effectDetail
    readonly property bool busy: controller ? controller.isBusy : false
    readonly property bool userPreset: controller ? !controller.isBuiltInPreset : false
    readonly property alias colorSheet: sheet
    readonly property alias renameDialog: rename

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ColorPickerControllers { id: controllers }
    UnifiedBackground { anchors.fill: parent }

    // The rename button and the gap below the title grow in for user presets.
    property real renameShare: 0
    Component.onCompleted: if (userPreset) renameShare = 1
    Behavior on renameShare { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }

    Column {
        id: body
        x: 16
        y: 16
        width: parent.width - 32

        Item {
            width: parent.width
            height: 44
            PickerRoundButton {
                id: closeButton
                objectName: "effectDetailClose"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                busy: page.busy
                enabledState: !page.busy
                onClicked: if (page.controller) page.controller.close()
            }
            Text {
                anchors.left: closeButton.right
                anchors.leftMargin: 12
                anchors.right: doneButton.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignLeft
                text: page.controller ? page.controller.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            PickerRoundButton {
                id: doneButton
                objectName: "effectDetailDone"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: L10n.t.tr("done")
                busy: page.busy
                enabledState: !page.busy
                onClicked: if (page.controller) page.controller.done()
            }
        }
        Item { width: 1; height: 24 }
        EffectPreviewIcon {
            objectName: "effectDetailPreview"
            // A Column places only downwards: the start edge comes from the anchor.
            anchors.left: parent.left
            kind: page.controller ? page.controller.previewKind : 0
            tint: page.controller ? page.controller.color : "white"
            size: 58
            iconSize: 34
        }
        Item { width: 1; height: 18 }
        Item {
            width: parent.width
            height: Math.max(bigTitle.height, 44)
            Text {
                id: bigTitle
                objectName: "effectDetailTitle"
                anchors.left: parent.left
                anchors.right: renameButton.left
                anchors.rightMargin: 12 * page.renameShare
                anchors.verticalCenter: parent.verticalCenter
                // Set, so that it is mirrored: a Latin name keeps to the start edge.
                horizontalAlignment: Text.AlignLeft
                text: page.controller ? page.controller.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 36
                font.weight: Font.DemiBold
            }
            Rectangle {
                id: renameButton
                objectName: "effectDetailRename"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 44 * page.renameShare
                height: 44
                radius: 22
                opacity: page.renameShare
                visible: page.renameShare > 0
                color: "#FF4A4D55"
                PickerIcon { anchors.centerIn: parent; width: 18; height: 18; name: "edit"; color: "white" }
                MouseArea { anchors.fill: parent; enabled: page.renameShare > 0; onClicked: rename.open() }
            }
        }
        Item { width: 1; height: 26 - 18 * page.renameShare }
        Text {
            objectName: "effectDetailCaption"
            anchors.left: parent.left
            text: L10n.t.tr("effect_behavior_settings")
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.55)
            font.pixelSize: 12
        }
        Item { width: 1; height: 18 }

        SettingRow {
            objectName: "effectColorRow"
            label: L10n.t.tr("color")
            onTapped: sheet.open()
            trailing: Row {
                spacing: 8
                Rectangle {
                    objectName: "effectColorChip"
                    width: 24
                    height: 24
                    radius: 12
                    color: page.controller ? page.controller.color : "white"
                    border.width: 1
                    border.color: "#40FFFFFF"
                }
                PickerIcon {
                    objectName: "effectColorChevron"
                    width: 20
                    height: 20
                    name: "chevron"
                    mirrored: L10n.rightToLeft
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
            }
        }
        SettingRow {
            label: L10n.t.tr("brightness")
            trailing: Text {
                objectName: "effectBrightnessText"
                text: page.controller ? page.controller.brightnessText : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.55)
                font.pixelSize: 14
            }
            content: PresetSlider {
                objectName: "effectBrightnessSlider"
                from: 1
                to: 255
                value: page.controller ? page.controller.brightness : 1
                onMoved: if (page.controller) page.controller.updateBrightness(value)
            }
        }
        SettingRow {
            label: L10n.t.tr("effect_speed")
            trailing: Text {
                text: page.controller ? String(page.controller.speed) : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
            }
            content: Column {
                width: parent ? parent.width : 0
                spacing: 8
                PresetSlider {
                    objectName: "effectSpeedSlider"
                    width: parent.width
                    from: 1
                    to: 12
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: page.controller ? page.controller.speed : 1
                    onMoved: if (page.controller) page.controller.updateSpeed(value)
                }
                Row {
                    width: parent.width
                    Repeater {
                        model: 12
                        delegate: Text {
                            required property int index
                            readonly property bool current: page.controller && page.controller.speed === index + 1
                            objectName: "speedTick" + (index + 1)
                            width: parent.width / 12
                            horizontalAlignment: Text.AlignHCenter
                            text: String(index + 1)
                            textFormat: Text.PlainText
                            color: current ? "white" : Qt.rgba(1, 1, 1, 0.55)
                            font.pixelSize: 12
                            font.weight: current ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: page.userPreset ? "effectDeleteButton" : "effectResetButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: actionText.implicitWidth + (page.userPreset ? 56 : 48)
        height: actionText.implicitHeight + 24
        radius: height / 2
        color: "#FFE5485D"
        opacity: page.busy ? 0.5 : 1
        Text {
            id: actionText
            anchors.centerIn: parent
            text: L10n.t.tr(page.userPreset ? "delete" : "effect_reset")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        MouseArea {
            anchors.fill: parent
            enabled: !page.busy
            onClicked: {
                if (!page.controller)
                    return
                if (page.userPreset)
                    page.controller.remove()
                else
                    page.controller.reset()
            }
        }
    }

    component SettingRow: Column {
        id: row
        property string label: ""
        property Component trailing: null
        property Component content: null
        signal tapped()
        width: body.width
        bottomPadding: 20
        Item {
            width: parent.width
            height: 36
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
            }
            Loader {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: row.trailing
            }
            MouseArea { anchors.fill: parent; onClicked: row.tapped() }
        }
        Loader {
            width: parent.width
            sourceComponent: row.content
        }
    }

    component PresetSlider: Slider {
        id: slider
        width: parent ? parent.width : 0
        height: 28
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.2)
            // The fill grows from the start edge: the right one, mirrored.
            Rectangle {
                objectName: "presetSliderFill"
                anchors.left: parent.left
                width: slider.position * parent.width
                height: parent.height
                radius: 2
                color: "#FFE4B45C"
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 20
            height: 20
            radius: 10
            color: "#FFE4B45C"
        }
    }

    // The colour sheet: a small wheel; the light follows the finger.
    Item {
        id: sheet
        objectName: "effectColorSheet"
        anchors.fill: parent
        visible: false
        function open() {
            if (!page.controller)
                return
            page.controller.openColorSheet()
            sheet.visible = true
        }
        // Escape closes it as its close button does: the colour goes back.
        function closeByEscape() { sheet.close(false) }
        function close(accepted) {
            sheet.visible = false
            if (page.controller)
                page.controller.closeColorSheet(accepted)
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.5)
            MouseArea { anchors.fill: parent; onClicked: sheet.close(false) }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(560, parent.height)
            radius: 24
            color: "#FF17191D"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
            MouseArea { anchors.fill: parent }
            Item {
                id: sheetBody
                x: 16
                y: 16
                width: parent.width - 32
                height: parent.height - 16 - 24
                Row {
                    id: sheetHeader
                    anchors.left: parent.left
                    spacing: 4
                    height: 40
                    Item {
                        objectName: "effectColorSheetClose"
                        width: 40
                        height: 40
                        PickerIcon { anchors.centerIn: parent; width: 24; height: 24; name: "close"; color: Qt.rgba(1, 1, 1, 0.88) }
                        MouseArea { anchors.fill: parent; onClicked: sheet.close(false) }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.t.tr("color")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                    }
                }
                PickerRoundButton {
                    objectName: "effectColorSheetDone"
                    anchors.right: parent.right
                    anchors.verticalCenter: sheetHeader.verticalCenter
                    label: L10n.t.tr("done")
                    color: "#FF2B2E33"
                    onClicked: sheet.close(true)
                }
                Item {
                    id: picker
                    objectName: "effectSingleColorPicker"
                    anchors.top: sheetHeader.bottom
                    anchors.bottom: chip.top
                    anchors.bottomMargin: 20
                    width: parent.width
                    readonly property real wheelTop: 69.32 - 40
                    readonly property real side: Math.max(0, Math.min(width, height - wheelTop - 20))
                    readonly property real wheelLeft: (width - side) / 2
                    Rectangle {
                        x: picker.wheelLeft - 12
                        y: picker.wheelTop - 12
                        width: picker.side + 24
                        height: picker.side + 24
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, 0.3)
                        border.width: 6
                        border.color: Qt.rgba(sheetChip.color.r, sheetChip.color.g, sheetChip.color.b, 0.3)
                    }
                    HueVectorColorWheel {
                        x: picker.wheelLeft
                        y: picker.wheelTop
                        width: picker.side
                        height: picker.side
                        size: picker.side
                    }
                    TeardropShape {
                        objectName: "effectColorMarker"
                        readonly property point at: page.controller ? page.controller.sheetPoint : Qt.point(0, 0)
                        width: 40
                        height: 57.32
                        x: picker.wheelLeft + (at.x + 1) / 2 * picker.side - 20
                        y: picker.wheelTop + (at.y + 1) / 2 * picker.side - 57.32
                        color: sheetChip.color
                        selected: true
                    }
                    MouseArea {
                        objectName: "effectColorWheelArea"
                        x: picker.wheelLeft
                        y: picker.wheelTop
                        width: picker.side
                        height: picker.side
                        preventStealing: true
                        onPressed: mouse => page.controller.pickColorAt(mouse.x, mouse.y, picker.side)
                        onPositionChanged: mouse => page.controller.pickColorAt(mouse.x, mouse.y, picker.side)
                    }
                }
                Rectangle {
                    id: chip
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 16
                    width: 32
                    height: 32
                    radius: 16
                    Rectangle {
                        id: sheetChip
                        objectName: "effectColorSheetChip"
                        anchors.fill: parent
                        radius: 16
                        color: page.controller ? page.controller.sheetColor : "white"
                    }
                }
            }
        }
    }

    // Renaming a user preset.
    Item {
        id: rename
        objectName: "effectRenameDialog"
        anchors.fill: parent
        visible: false
        function open() {
            renameField.text = page.controller ? page.controller.title : ""
            rename.visible = true
            renameField.forceActiveFocus()
        }
        function closeByEscape() { rename.finish(undefined) }
        function finish(text) {
            rename.visible = false
            if (text !== undefined && page.controller)
                page.controller.updateTitle(text)
        }
        Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.5); MouseArea { anchors.fill: parent; onClicked: rename.finish(undefined) } }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 320)
            height: renameColumn.height + 40
            radius: 20
            color: "#FF23262B"
            MouseArea { anchors.fill: parent }
            Column {
                id: renameColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 16
                Text { anchors.left: parent.left; text: L10n.t.tr("effect_rename_title"); textFormat: Text.PlainText; color: "white"; font.pixelSize: 18; font.weight: Font.DemiBold }
                TextField {
                    id: renameField
                    objectName: "effectRenameField"
                    width: parent.width
                    color: "white"
                    placeholderText: L10n.t.tr("customScene")
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.38)
                    background: Item {}
                    onAccepted: rename.finish(text)
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    PickerRoundButton { objectName: "effectRenameCancel"; label: L10n.t.tr("cancel"); onClicked: rename.finish(undefined) }
                    PickerRoundButton { objectName: "effectRenameDone"; label: L10n.t.tr("done"); onClicked: rename.finish(renameField.text) }
                }
            }
        }
    }
}
