import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorvel.DeviceSettings
import Quorvel.FirmwareUpdate
import Quorvel.L10n
import Quorvel.Widgets

// One light's settings as a sheet over the page below: identity, update,
// functions, codes, the family switch, reset and name.
Item {
    id: page
    objectName: "deviceSettingPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.sheet
    readonly property alias sheet: sheetState
    // Shown only when the light had told its switch type as the sheet opened.
    property bool showSwitchType: false

    implicitHeight: Window.height * 0.8
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    DeviceSettingsControllers { id: controllers }
    DeviceSettingPageState {
        id: sheetState
        controller: page.controller
    }
    Component.onCompleted: showSwitchType = sheetState.switchTypeKnown

    Connections {
        target: page.controller
        function onFirmwareSwitchFailed(error) {
            switchDialog.close()
            appSnackbar.show(L10n.t.tr(sheetState.switchesToMatter ? "switchToMatterFirmware" : "switchToZigbeeFirmware"), error)
        }
        function onResetFailed(error) {
            appSnackbar.show(L10n.t.tr("reset"), error)
        }
    }

    function popHomeAfter(ms) {
        returnHome.interval = ms
        returnHome.start()
    }
    Timer {
        id: returnHome
        onTriggered: {
            while (appNavigator.currentRoute !== "/home" && appNavigator.currentRoute !== "/" && appNavigator.pop()) {}
        }
    }

    component Section: Column {
        id: section
        property string title
        property string key: ""
        default property alias rows: card.data
        width: parent ? parent.width : 0
        spacing: 8
        Text {
            text: section.title
            textFormat: Text.PlainText
            color: "#9AA0A6"
            font.pixelSize: 14
            width: parent.width
            horizontalAlignment: Text.AlignLeft
        }
        Rectangle {
            width: parent.width
            height: card.implicitHeight
            radius: 12
            color: "#272A31"
            Column {
                id: card
                width: parent.width
            }
        }
    }

    component SettingRow: Item {
        id: row
        property string title
        property bool divider: false
        property Component trailing: null
        property string glyph: L10n.rightToLeft ? "\u2039" : "\u203A"
        signal clicked()
        width: parent ? parent.width : 0
        height: visible ? 52 : 0

        Rectangle {
            visible: row.divider
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            height: 0.5
            color: Qt.rgba(1, 1, 1, 0.1)
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: tail.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: "white"
            font.pixelSize: 16
        }
        Item {
            id: tail
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: row.trailing ? trailingLoader.width : chevron.width
            height: row.trailing ? trailingLoader.height : chevron.height
            Loader {
                id: trailingLoader
                sourceComponent: row.trailing
            }
            Text {
                id: chevron
                visible: !row.trailing
                text: row.glyph
                color: "#9AA0A6"
                font.pixelSize: 22
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.clicked()
        }
    }

    Rectangle {
        // The panel; square at the foot, where it meets the window's edge.
        anchors.fill: parent
        anchors.bottomMargin: -20
        radius: 20
        color: appTheme.bottomSheetBackground
    }

    Rectangle {
        id: handle
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 5
        radius: 2.5
        color: Qt.rgba(1, 1, 1, 0.3)
    }

    Flickable {
        id: scroller
        objectName: "settingScroller"
        anchors.top: handle.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 20

            // Header
            Row {
                width: parent.width
                spacing: 16
                Rectangle {
                    width: 60
                    height: 60
                    radius: 30
                    color: Qt.rgba(1, 1, 1, 0.1)
                    ScanDeviceIcon {
                        anchors.centerIn: parent
                        width: 45
                        height: 45
                        image: sheetState.device ? sheetState.device.iconImage : null
                        useFallback: true
                    }
                }
                Column {
                    width: parent.width - 76
                    spacing: 2
                    Text {
                        objectName: "settingName"
                        width: parent.width
                        text: sheetState.device ? sheetState.device.name : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        color: "white"
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Repeater {
                        model: ["modelNumber", "hardwareVersion", "boostVersion", "softwareVersion", "firmwareType"]
                        delegate: Text {
                            required property string modelData
                            required property int index
                            objectName: "infoLine:" + index
                            width: parent.width
                            text: L10n.t.tr(modelData) + ": " + sheetState.infoValues[index]
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            color: "#9AA0A6"
                            font.pixelSize: 13
                        }
                    }
                }
            }

            // Update
            Rectangle {
                objectName: "updateCard"
                visible: sheetState.hasUpdate
                width: parent.width
                height: visible ? updateColumn.implicitHeight + 24 : 0
                radius: 12
                color: "#272A31"
                Column {
                    id: updateColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    Text {
                        text: L10n.t.tr("updateAvailable")
                        textFormat: Text.PlainText
                        color: "white"
                        font.bold: true
                        font.pixelSize: 16
                    }
                    Text {
                        text: L10n.t.tr("softwareVersion") + ": " + sheetState.updateVersion
                        textFormat: Text.PlainText
                        color: "#9AA0A6"
                        font.pixelSize: 13
                    }
                    Text {
                        visible: sheetState.updateRemarks.length > 0
                        width: parent.width
                        text: sheetState.updateRemarks
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        color: "#9AA0A6"
                        font.pixelSize: 13
                    }
                    Rectangle {
                        objectName: "updateButton"
                        width: updateLabel.implicitWidth + 32
                        height: 34
                        radius: 17
                        color: "#2F80ED"
                        Text {
                            id: updateLabel
                            anchors.centerIn: parent
                            text: L10n.t.tr("update")
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: appNavigator.pushPage(Qt.resolvedUrl("UpdatePromptView.qml"), {
                                "deviceId": sheetState.device.id,
                                "onUpdateCompleted": function() { page.popHomeAfter(100) }
                            })
                        }
                    }
                }
            }

            Section {
                title: L10n.t.tr("function")
                SettingRow {
                    objectName: "rowFadeTime"
                    title: L10n.t.tr("lightFadeTime")
                    onClicked: sheetState.openTimeAdjust()
                }
                SettingRow {
                    objectName: "rowPower"
                    divider: true
                    title: L10n.t.tr("power")
                    onClicked: sheetState.openPowSetting()
                }
                SettingRow {
                    objectName: "rowSwitchType"
                    visible: page.showSwitchType
                    divider: true
                    title: L10n.t.tr("switchType")
                    onClicked: sheetState.openSwitchType()
                }
                SettingRow {
                    objectName: "rowStripLength"
                    visible: sheetState.device !== null && sheetState.device.capabilities.supportsLightStripLength
                    divider: true
                    title: L10n.t.tr("lightStripLength")
                    trailing: sheetState.stripLength > 0 ? stripLengthText : stripLengthBusy
                    onClicked: if (sheetState.stripLength > 0) lengthSheet.openAt(sheetState.stripLength)
                }
                SettingRow {
                    objectName: "rowPowerStats"
                    visible: sheetState.device !== null && sheetState.device.capabilities.supportsPowerStats
                    divider: true
                    title: L10n.t.tr("powerStats")
                    onClicked: sheetState.openPowerStats()
                }
            }

            Section {
                objectName: "codeSection"
                title: L10n.t.tr(sheetState.isMatter ? "deviceCode" : "zigbeeSnCode")
                SettingRow {
                    visible: sheetState.isMatter
                    title: L10n.t.tr("matterPairingCode")
                    trailing: Text {
                        objectName: "pairingCode"
                        text: sheetState.pairingCode
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 18
                    }
                }
                Item {
                    visible: sheetState.isMatter
                    width: parent.width
                    height: visible ? 136 : 0
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 16
                        height: 0.5
                        color: Qt.rgba(1, 1, 1, 0.1)
                    }
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.t.tr("matterQrCode")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 16
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 120
                        height: 120
                        color: "white"
                        QrCodeItem {
                            objectName: "qrCode"
                            anchors.fill: parent
                            anchors.margins: 10
                            text: sheetState.qrText
                        }
                    }
                }
                SettingRow {
                    visible: !sheetState.isMatter
                    title: L10n.t.tr("zigbeeSnCode")
                    trailing: Text {
                        objectName: "serialCode"
                        text: sheetState.serialCode
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 14
                    }
                }
            }

            Section {
                visible: sheetState.hasVersionRecord
                title: L10n.t.tr("laboratory")
                SettingRow {
                    objectName: "rowFamilySwitch"
                    title: L10n.t.tr(sheetState.switchesToMatter ? "switchToMatterFirmware" : "switchToZigbeeFirmware")
                    onClicked: confirmSheet.ask(title,
                                                L10n.t.tr(sheetState.switchesToMatter ? "confirmSwitchToMatter"
                                                                                       : "confirmSwitchToZigbee"),
                                                function() {
                                                    // Only a command on its way is worth the wait; one
                                                    // refused at once keeps the light, with the snackbar.
                                                    if (page.controller.startFirmwareSwitch())
                                                        switchDialog.open()
                                                })
                }
            }

            Section {
                title: L10n.t.tr("reset")
                SettingRow {
                    objectName: "rowReset"
                    title: L10n.t.tr("reset")
                    glyph: "\u21BA"
                    onClicked: confirmSheet.ask(L10n.t.tr("restoreFactorySettings"), L10n.t.tr("confirmFactoryReset"),
                                                function() { page.controller.reset() })
                }
                Repeater {
                    model: page.controller ? page.controller.forceSwitchOptions : []
                    delegate: SettingRow {
                        required property var modelData
                        objectName: "forceOption:" + modelData.index
                        divider: true
                        title: modelData.title
                        onClicked: appNavigator.pushPage(Qt.resolvedUrl("UpdatePromptView.qml"), {
                            "deviceId": sheetState.device.id,
                            "update": page.controller.forceSwitchUpdate(modelData.index),
                            "onUpdateCompleted": function() { page.controller.cleanupDeviceAfterFirmwareSwitch() }
                        })
                    }
                }
            }

            Section {
                title: L10n.t.tr("deviceName")
                SettingRow {
                    objectName: "rowName"
                    title: sheetState.device ? sheetState.device.name : ""
                    glyph: "\u270E"
                    onClicked: renameDialog.openWith(title)
                }
            }
        }
    }

    Component {
        id: stripLengthText
        Text {
            objectName: "stripLengthText"
            // Written again when the language changes: its decimals are the language's.
            text: L10n.t ? sheetState.lengthText(sheetState.stripLength) : ""
            textFormat: Text.PlainText
            color: "#9AA0A6"
            font.pixelSize: 15
        }
    }
    Component {
        id: stripLengthBusy
        BusyIndicator {
            objectName: "stripLengthBusy"
            width: 20
            height: 20
            running: true
        }
    }

    FirmwareUpdateDialog {
        id: switchDialog
        parent: Overlay.overlay
        onCompleted: {
            close()
            page.controller.cleanupDeviceAfterFirmwareSwitch()
        }
    }

    DeviceSettingDialogs {
        id: dialogs
        sheet: sheetState
    }
    readonly property alias renameDialog: dialogs.renameDialog
    readonly property alias lengthSheet: dialogs.lengthSheet
    readonly property alias confirmSheet: dialogs.confirmSheet
}
