import QtQuick
import QtQuick.Controls
import Quorvel.L10n
import Quorvel.Scene

// The sheet that names a room, picks its icon and assigns its lights. Its
// state lives only while it is shown; "保存并创建" stores all three at once
// and closes it, a failed save leaves it open.
Popup {
    id: sheet
    objectName: "createAreaSheet"
    property string areaId: ""
    readonly property var controller: body.item ? body.item.controller : null
    readonly property color cyan: "#00E5FF"

    function show(id) {
        sheet.areaId = id
        sheet.open()
    }

    modal: true
    focus: true
    dim: true
    padding: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height * 0.85 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: "#141824"
        radius: 24
        // Square at the bottom.
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
    }

    contentItem: Loader {
        id: body
        active: sheet.visible
        sourceComponent: Item {
            readonly property alias controller: controller
            LayoutMirroring.enabled: L10n.rightToLeft
            LayoutMirroring.childrenInherit: true

            CreateAreaSheetController {
                id: controller
                areaId: sheet.areaId
            }

            Rectangle {
                id: handle
                anchors.horizontalCenter: parent.horizontalCenter
                y: 10
                width: 40
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.24)
            }
            Item {
                id: header
                x: 20
                y: 22
                width: parent.width - 40
                height: 36
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.tr("area_sheet_title")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "createAreaClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2715"
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 18
                    MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: sheet.close() }
                }
            }

            Flickable {
                id: scroll
                objectName: "createAreaContent"
                anchors.top: header.bottom
                anchors.topMargin: 8
                anchors.bottom: saveBar.top
                width: parent.width
                contentHeight: form.implicitHeight
                clip: true
                Column {
                    id: form
                    x: 20
                    width: scroll.width - 40
                    topPadding: 12
                    bottomPadding: 20
                    Text { anchors.left: parent.left; text: L10n.t.tr("area_sheet_name_label"); textFormat: Text.PlainText; color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 14 }
                    Item { width: 1; height: 8 }
                    TextField {
                        id: nameField
                        objectName: "areaNameField"
                        width: parent.width
                        height: 48
                        text: controller.name
                        onTextEdited: controller.name = text
                        placeholderText: L10n.t.tr("area_sheet_name_hint")
                        placeholderTextColor: Qt.rgba(1, 1, 1, 0.38)
                        // Set, so that it is mirrored: a Latin name keeps to the start edge.
                        horizontalAlignment: TextInput.AlignLeft
                        color: "white"
                        font.pixelSize: 15
                        leftPadding: 14
                        rightPadding: 14
                        background: Rectangle {
                            radius: 14
                            color: "#1E2538"
                            border.width: nameField.activeFocus ? 1.5 : 0
                            border.color: sheet.cyan
                        }
                    }
                    Item { width: 1; height: 24 }
                    Text { anchors.left: parent.left; text: L10n.t.tr("area_sheet_icon_label"); textFormat: Text.PlainText; color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 14 }
                    Item { width: 1; height: 12 }
                    Grid {
                        id: icons
                        objectName: "areaIconGrid"
                        columns: 4
                        spacing: 12
                        readonly property real tile: (parent.width - 3 * spacing) / 4
                        Repeater {
                            model: controller.iconOptions
                            delegate: Rectangle {
                                required property var modelData
                                readonly property bool selected: controller.iconKey === modelData.key
                                objectName: "areaIcon:" + modelData.key
                                width: icons.tile
                                height: icons.tile / 1.1
                                radius: 16
                                color: selected ? Qt.rgba(0, 0.898, 1, 0.2) : "#1E2538"
                                border.width: selected ? 1.5 : 1
                                border.color: selected ? sheet.cyan : Qt.rgba(1, 1, 1, 0.08)
                                Column {
                                    anchors.centerIn: parent
                                    width: parent.width - 12
                                    spacing: 6
                                    GlyphIcon {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        width: 24
                                        height: 24
                                        glyph: modelData.glyph
                                        color: selected ? sheet.cyan : Qt.rgba(1, 1, 1, 0.7)
                                    }
                                    // A long name ("バーベキューエリア") takes a second line
                                    // within its tile, broken between words only: a
                                    // word longer than the tile ("Arbeitszimmer") is
                                    // made smaller, as far as it needs to fit.
                                    Text {
                                        id: iconName
                                        readonly property int fullSize: 12
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        wrapMode: Text.WordWrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        text: modelData.label
                                        textFormat: Text.PlainText
                                        color: selected ? "white" : Qt.rgba(1, 1, 1, 0.6)
                                        font.pixelSize: Math.max(8, Math.min(fullSize,
                                            Math.floor(fullSize * width / Math.max(width, widestLine.contentWidth))))
                                        // The name laid out at full size: a word wider
                                        // than the tile makes its line the widest.
                                        Text {
                                            id: widestLine
                                            visible: false
                                            width: iconName.width
                                            wrapMode: Text.WordWrap
                                            text: iconName.text
                                            textFormat: Text.PlainText
                                            font.pixelSize: iconName.fullSize
                                        }
                                    }
                                }
                                MouseArea { anchors.fill: parent; onClicked: controller.selectIcon(modelData.key) }
                            }
                        }
                    }
                    Item { width: 1; height: 24 }
                    Item {
                        width: parent.width
                        height: 24
                        Text {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.t.tr("area_sheet_assign_title")
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.7)
                            font.pixelSize: 14
                        }
                        Text {
                            objectName: "tickedCount"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.t.trCount("area_sheet_selected_count", controller.tickedCount)
                            textFormat: Text.PlainText
                            color: sheet.cyan
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                    Item {
                        objectName: "sheetLimitBannerSlot"
                        visible: controller.tickedCount > 3
                        width: parent.width
                        height: visible ? sheetLimitBanner.height : 0
                        RhythmBleLimitBanner {
                            id: sheetLimitBanner
                            objectName: "sheetRhythmBleLimitBanner"
                            width: parent.width
                            lightCount: controller.tickedCount
                        }
                    }
                    Item { width: 1; height: 12 }
                    Rectangle {
                        objectName: "noLights"
                        visible: controller.rows.length === 0
                        width: parent.width
                        height: visible ? 80 : 0
                        radius: 16
                        color: "#1E2538"
                        Text {
                            anchors.centerIn: parent
                            width: parent.width - 40
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: L10n.t.tr("area_sheet_no_lights")
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.38)
                            font.pixelSize: 14
                        }
                    }
                    Column {
                        objectName: "sheetLights"
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: controller.rows
                            delegate: Rectangle {
                                id: lightRow
                                required property var modelData
                                objectName: "sheetLight:" + modelData.id
                                width: parent.width
                                height: rowText.implicitHeight + 24
                                radius: 14
                                color: "#1E2538"
                                border.width: 1
                                border.color: modelData.ticked ? Qt.rgba(0, 0.898, 1, 0.5) : "transparent"
                                Column {
                                    id: rowText
                                    anchors.left: parent.left
                                    anchors.leftMargin: 16
                                    anchors.right: check.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 4
                                    Text {
                                        width: parent.width
                                        text: lightRow.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        horizontalAlignment: Text.AlignLeft
                                        color: "white"
                                        font.pixelSize: 15
                                    }
                                    Text {
                                        objectName: "transferLine"
                                        visible: lightRow.modelData.owner !== ""
                                        width: parent.width
                                        text: L10n.t.trParams("area_sheet_current_owner", { "name": lightRow.modelData.owner })
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: Text.AlignLeft
                                        color: "#FFC107"
                                        font.pixelSize: 11
                                    }
                                    Row {
                                        width: parent.width
                                        spacing: 4
                                        GlyphIcon {
                                            id: micIcon
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 14
                                            height: 14
                                            glyph: 0xE3E1
                                            color: Qt.rgba(1, 1, 1, lightRow.modelData.microphone ? 0.54 : 0.38)
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            // Up to the tick box: a long note wraps instead.
                                            width: parent.width - micIcon.width - parent.spacing
                                            wrapMode: Text.Wrap
                                            horizontalAlignment: Text.AlignLeft
                                            text: L10n.t.tr(lightRow.modelData.microphone ? "area_sheet_mic_phone_and_device" : "area_sheet_mic_phone_only")
                                            textFormat: Text.PlainText
                                            color: Qt.rgba(1, 1, 1, lightRow.modelData.microphone ? 0.54 : 0.38)
                                            font.pixelSize: 11
                                        }
                                    }
                                }
                                Rectangle {
                                    id: check
                                    objectName: "sheetLightCheck"
                                    anchors.right: parent.right
                                    anchors.rightMargin: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 22
                                    height: 22
                                    radius: 4
                                    color: lightRow.modelData.ticked ? sheet.cyan : "transparent"
                                    border.width: 2
                                    border.color: lightRow.modelData.ticked ? sheet.cyan : Qt.rgba(1, 1, 1, 0.54)
                                    Text {
                                        anchors.centerIn: parent
                                        visible: lightRow.modelData.ticked
                                        text: "\u2713"
                                        color: "black"
                                        font.pixelSize: 15
                                        font.bold: true
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: controller.setTicked(lightRow.modelData.id, !lightRow.modelData.ticked)
                                }
                            }
                        }
                    }
                }
            }

            Item {
                id: saveBar
                anchors.bottom: parent.bottom
                width: parent.width
                height: 74
                Rectangle {
                    objectName: "createAreaSave"
                    x: 20
                    y: 12
                    width: parent.width - 40
                    height: 50
                    radius: 16
                    color: sheet.cyan
                    Text {
                        anchors.centerIn: parent
                        text: L10n.t.tr("area_sheet_save")
                        textFormat: Text.PlainText
                        color: "black"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (controller.save()) sheet.close()
                    }
                }
            }
        }
    }
}
