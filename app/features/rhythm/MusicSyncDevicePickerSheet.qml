import QtQuick
import Quorvel.L10n
import Quorvel.Rhythm

// The light picker over the Rhythm page: up to three lights, each lit blue
// or pink while the sheet is open. Save or spatial layout hand the choice
// back; any other way out returns nothing. Closing restores the lights.
Item {
    id: sheet
    objectName: "musicSyncDevicePickerSheet"
    property var selectedIds: []
    signal finished(var ids, bool editLayout)
    signal dismissed()

    MusicSyncDevicePickerState { id: pickerState }

    Component.onCompleted: {
        pickerState.open(selectedIds)
        Qt.callLater(pickerState.previewDevices)
        liftToast()
    }
    // A toast shown while the sheet is open stands above it: the sheet's
    // top is this far above the window's bottom edge (the tab bar included).
    readonly property real toastInset: visible && Window.window
        ? panel.height + Window.height - mapToItem(null, 0, height).y : 0
    function liftToast() {
        if (typeof appToast !== "undefined")
            appToast.bottomInset = toastInset
    }
    onToastInsetChanged: liftToast()
    Component.onDestruction: if (typeof appToast !== "undefined") appToast.bottomInset = 0

    // Escape dismisses it as a tap beside it does.
    function closeByEscape() { sheet.done([], false) }
    function done(ids, editLayout) {
        pickerState.close()
        if (ids.length > 0)
            sheet.finished(ids, editLayout)
        else
            sheet.dismissed()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: sheet.done([], false)
    }

    Rectangle {
        id: panel
        objectName: "musicSyncDevicePickerPanel"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(600, parent.width)
        height: Math.min(parent.height * 0.78, body.implicitHeight)
        color: "#1A1B1F"
        radius: 24
        border.color: Qt.rgba(1, 1, 1, 0.1)
        MouseArea { anchors.fill: parent }

        Column {
            id: body
            width: parent.width
            Item {
                width: parent.width
                height: 22
                Rectangle {
                    objectName: "musicSyncDevicePickerHandle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 36
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.2)
                }
                MouseArea { anchors.fill: parent; onClicked: sheet.done([], false) }
            }
            Item {
                width: parent.width
                height: 46
                Text {
                    objectName: "musicSyncDevicePickerTitle"
                    // Anchored, not placed by x: right to left it starts from the right.
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.right: counterBadge.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    text: L10n.t.tr("rhythmSelectDevicesTitle")
                    color: "white"
                    font.pixelSize: 17
                    font.bold: true
                }
                Rectangle {
                    id: counterBadge
                    objectName: "musicSyncDevicePickerCounter"
                    anchors.right: close.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: counter.implicitWidth + 16
                    height: 22
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.1)
                    Text {
                        id: counter
                        anchors.centerIn: parent
                        text: L10n.t.number(pickerState.selectedCount) + "/" + L10n.t.number(3)
                        color: pickerState.selectedCount === 3 ? "#FFD740" : "#18FFFF"
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
                Rectangle {
                    id: close
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.08)
                    Text { anchors.centerIn: parent; text: "\u2715"; color: "white"; font.pixelSize: 13 }
                    MouseArea { anchors.fill: parent; onClicked: sheet.done([], false) }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
            Text {
                visible: pickerState.devices.length === 0
                width: parent.width
                height: 120
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: L10n.t.tr("rhythmAddDevicePrompt")
                color: Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: 14
            }
            Flow {
                visible: pickerState.devices.length > 0
                x: 16
                width: parent.width - 32
                topPadding: 14
                bottomPadding: 14
                spacing: 12
                Repeater {
                    model: pickerState.devices
                    delegate: RhythmDeviceSquareCard {
                        required property var modelData
                        deviceId: modelData.id
                        name: modelData.name
                        picture: modelData.picture
                        selected: modelData.selected
                        supported: modelData.supported
                        canControl: modelData.canControl
                        onTapped: pickerState.tap(modelData.id)
                    }
                }
            }
            Column {
                x: 20
                width: parent.width - 40
                bottomPadding: 16
                spacing: 10
                Rectangle {
                    objectName: "musicSyncDevicePickerLayout"
                    width: parent.width
                    height: 46
                    radius: 16
                    color: Qt.rgba(1, 1, 1, pickerState.canEditLayout ? 0.06 : 0.03)
                    border.color: Qt.rgba(1, 1, 1, pickerState.canEditLayout ? 0.08 : 0.04)
                    Text {
                        objectName: "musicSyncDevicePickerLayoutLabel"
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.t.tr("rhythm_spatial_layout")
                        color: Qt.rgba(1, 1, 1, pickerState.canEditLayout ? 0.9 : 0.35)
                        font.pixelSize: 14
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { const ids = pickerState.finish(true); if (ids.length > 0) sheet.done(ids, true) }
                    }
                }
                Rectangle {
                    objectName: "musicSyncDevicePickerSave"
                    width: parent.width
                    height: 46
                    radius: 23
                    color: pickerState.canSave ? "#20C997" : "#232A3E"
                    Text {
                        anchors.centerIn: parent
                        text: L10n.t.tr("rhythm_save_selection")
                        color: Qt.rgba(1, 1, 1, pickerState.canSave ? 1 : 0.35)
                        font.pixelSize: 15
                        font.bold: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { const ids = pickerState.finish(false); if (ids.length > 0) sheet.done(ids, false) }
                    }
                }
            }
        }
    }
}
