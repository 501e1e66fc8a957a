import QtQuick
import Quorvel.ColorPicker
import Quorvel.L10n

// The route "/color-picker": a light's white temperature, colour wheels and
// effects, its brightness and point style, saving the wheel as a scene, and
// the strip of lights to switch to another one.
Item {
    id: page
    objectName: "colorPickerPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.page
    readonly property alias controllers: controllers
    readonly property alias panelHost: panelHost
    readonly property alias brightnessOverlay: overlay
    readonly property alias saveSheet: saveSheet
    readonly property alias styleDialog: styleDialog

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ColorPickerControllers { id: controllers }

    Rectangle {
        anchors.fill: parent
        color: "#FF20232A"
    }

    function showBrightnessSlider() {
        const button = brightnessButton.mapToItem(page, 0, 0)
        const buttonRect = Qt.rect(button.x, button.y, brightnessButton.width, brightnessButton.height)
        let hole = Qt.rect(0, 0, 0, 0)
        const tile = page.controller && page.controller.device ? strip.tileFor(page.controller.device.id) : null
        if (tile) {
            const at = tile.mapToItem(page, 0, 0)
            hole = Qt.rect(at.x, at.y, tile.width, tile.height)
        }
        overlay.show(hole, buttonRect)
    }

    onWidthChanged: overlay.dismiss()
    onHeightChanged: overlay.dismiss()

    Item {
        id: content
        objectName: "colorPickerContent"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 960)
        height: parent.height

        Item {
            id: topBar
            objectName: "colorPickerTopBar"
            width: parent.width
            height: 52
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                PickerRoundButton {
                    objectName: "pickerSettingsButton"
                    icon: "settings"
                    onClicked: if (page.controller) page.controller.openDeviceSettings()
                }
                PickerRoundButton {
                    objectName: "pickerSaveButton"
                    visible: page.controller !== null && page.controller.isPaletteMode
                    label: L10n.t.tr("save")
                    busy: page.controller !== null && page.controller.isSaving
                    onClicked: saveSheet.open()
                }
            }
            PickerRoundButton {
                objectName: "pickerDoneButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                label: L10n.t.tr("done")
                onClicked: if (appNavigator) appNavigator.pop()
            }
        }

        ColorPickerPanelHost {
            id: panelHost
            anchors.top: topBar.bottom
            anchors.bottom: bottomBar.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            controller: page.controller
            controllers: controllers
        }

        Item {
            id: bottomBar
            objectName: "colorPickerBottomBar"
            anchors.bottom: strip.top
            width: parent.width
            height: 76
            readonly property int mode: page.controller ? page.controller.pageMode : 0
            readonly property bool showsPointStyle: page.controller !== null && page.controller.colorsCount > 1
                                                    && (mode === 1 || mode === 2)
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 12
                y: 8 + 10
                spacing: 12
                Item {
                    id: brightnessButton
                    objectName: "pickerBrightnessButton"
                    width: 40
                    height: 40
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: Qt.rgba(0x9E / 255, 0x9E / 255, 0x9E / 255, 0.3)
                        PickerIcon { anchors.centerIn: parent; width: 22; height: 22; name: "brightness"; color: "white" }
                    }
                    Text {
                        objectName: "pickerBrightnessText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: -18
                        // The slider rises over it with its own percentage;
                        // this one would show through the translucent track.
                        opacity: 1 - overlay.progress
                        text: page.controller ? page.controller.brightnessText : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12
                    }
                    MouseArea { anchors.fill: parent; onClicked: page.showBrightnessSlider() }
                }
                Rectangle {
                    id: pointStyleButton
                    objectName: "pickerPointStyleButton"
                    readonly property var wheel: bottomBar.showsPointStyle && page.controller
                                                 ? page.controller.activePaletteControllerObject() : null
                    visible: wheel !== null
                    width: 40
                    height: 40
                    radius: 20
                    color: Qt.rgba(0x9E / 255, 0x9E / 255, 0x9E / 255, 0.3)
                    PickerIcon {
                        anchors.centerIn: parent
                        width: 22
                        height: 14
                        name: pointStyleButton.wheel && pointStyleButton.wheel.pointMode === 1 ? "scatter" : "bracket"
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: styleDialog.show(pointStyleButton.wheel, content)
                    }
                }
            }
            Row {
                objectName: "pickerModeButtons"
                anchors.right: parent.right
                anchors.rightMargin: 12
                y: 8 + 8
                spacing: 16
                Repeater {
                    model: page.controller ? page.controller.availablePageModes : []
                    delegate: PickerModeButton {
                        required property int modelData
                        controller: page.controller
                        mode: modelData
                        selected: modelData === bottomBar.mode
                    }
                }
            }
        }

        PairedDeviceGrid {
            id: strip
            objectName: "pickerDeviceStrip"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 178
            animated: false
            controller: controllers.devices
            currentDevice: page.controller ? page.controller.device : null
            tapAction: function(device) { if (page.controller) page.controller.selectDevice(device) }

            function tileFor(id) {
                const found = []
                const visit = function(item) {
                    if (item.objectName === "stripItem:" + id)
                        found.push(item)
                    for (let i = 0; i < item.children.length; ++i)
                        visit(item.children[i])
                }
                visit(strip)
                return found.length > 0 ? found[0] : null
            }
        }
    }

    PickerBrightnessOverlay {
        id: overlay
        anchors.fill: parent
        controller: page.controller
    }

    PickerSaveSheet {
        id: saveSheet
        anchors.fill: parent
        controller: page.controller
    }

    ColorWheelStyleDialog {
        id: styleDialog
        anchors.fill: parent
    }
}
