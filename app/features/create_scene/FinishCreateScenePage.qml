import QtQuick
import QtQuick.Controls
import Quorvel.CreateScene
import Quorvel.Widgets
import Quorvel.L10n

// The route "/finish-create-scene": a palette becomes a scene (or a scene is
// edited) while the chosen lights show it live. Save stores it and leaves;
// leaving otherwise puts the lights back.
Rectangle {
    id: page
    objectName: "finishCreateScenePage"
    property var routeArguments: ({})
    readonly property var controller: pageState.controller
    readonly property var grid: controller ? controller.gridController : null
    color: "black"
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    SceneCreationPageState { id: pageState }
    SceneTheme { id: theme }

    // After the first frame: the palette on the lights.
    Timer {
        interval: 0
        running: page.controller !== null
        onTriggered: page.controller.configureScene()
    }

    AtmosphereBackground {
        anchors.fill: parent
        colors: page.controller ? page.controller.colors : []
        intensity: 0.22
        animationSpeed: 8
        blurSigma: 75
        baseColor: "#20232A"
    }

    Flickable {
        id: scroll
        objectName: "createSceneContent"
        anchors.fill: parent
        anchors.topMargin: header.height
        contentHeight: column.implicitHeight + 50
        clip: true
        visible: page.controller !== null
        Column {
            id: column
            x: 16
            width: parent.width - 32
            spacing: 12
            topPadding: 10

            Row {
                spacing: 12
                width: parent.width
                CreateSceneThumbnailWidget {
                    anchors.verticalCenter: parent.verticalCenter
                    colors: page.controller ? page.controller.colors : []
                    imageFile: page.controller ? page.controller.imageFile : ""
                }
                // SceneNameEditor
                Text {
                    objectName: "sceneNameText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 32 - 34 - 24
                    // Set, so that it is mirrored: a Latin name would stay on
                    // the left in Arabic.
                    horizontalAlignment: Text.AlignLeft
                    text: page.controller ? L10n.t.tr(page.controller.sceneName) : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "sceneNameEdit"
                    width: 34
                    height: 34
                    radius: 17
                    color: theme.containerColor
                    Text { anchors.centerIn: parent; text: "\u270E"; color: "white"; font.pixelSize: 16 }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            nameDialog.text = L10n.t.tr(page.controller.sceneName)
                            nameDialog.open()
                        }
                    }
                }
            }

            // SceneBrightnessSlider
            Rectangle {
                width: parent.width
                height: 96
                radius: 16
                color: theme.containerColor
                border.color: theme.borderColor
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    y: 14
                    text: L10n.t.tr("sceneBrightness")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 15
                }
                Text {
                    objectName: "brightnessValue"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    y: 14
                    text: page.controller ? L10n.t.number(Math.round(page.controller.brightnessPercent)) + "%" : ""
                    color: "white"
                    font.pixelSize: 15
                }
                Slider {
                    objectName: "brightnessSlider"
                    x: 8
                    y: 46
                    width: parent.width - 16
                    from: 1
                    to: 100
                    value: page.controller ? page.controller.brightnessPercent : 100
                    onMoved: page.controller.updateBrightness(value)
                }
            }

            // SceneSettingsPanel: only for five colours.
            Column {
                objectName: "sceneSettings"
                width: parent.width
                spacing: 8
                visible: page.controller !== null && page.controller.colors.length === 5
                height: visible ? implicitHeight : 0
                Text {
                    width: parent.width
                    text: L10n.t.tr("Scene settings")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 15
                }
                Rectangle {
                    width: parent.width
                    height: 128
                    radius: 16
                    color: theme.containerColor
                    border.color: theme.borderColor
                    Item {
                        objectName: "speedRow"
                        width: parent.width
                        height: 64
                        // Both texts as wide as the row, so that they line up on
                        // the reading side.
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "speedTitle"
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                text: L10n.t.tr("Playback speed")
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 15
                            }
                            Text {
                                objectName: "speedSubtitle"
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                readonly property int speed: page.controller ? page.controller.playbackSpeed : 9
                                text: speed + " - " + L10n.t.tr(speed >= 6 ? "Fast" : (speed >= 4 ? "Medium" : "Slow"))
                                textFormat: Text.PlainText
                                color: Qt.rgba(1, 1, 1, 0.6)
                                font.pixelSize: 13
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: speedSheet.open()
                        }
                    }
                    Rectangle { y: 64; x: 16; width: parent.width - 32; height: 1; color: theme.dividerColor }
                    Item {
                        y: 64
                        width: parent.width
                        height: 64
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: autoPlaySwitch.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "autoPlayTitle"
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                text: L10n.t.tr("Auto play")
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 15
                            }
                            Text {
                                objectName: "autoPlaySubtitle"
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                text: L10n.t.tr("Default dynamic settings")
                                textFormat: Text.PlainText
                                color: Qt.rgba(1, 1, 1, 0.6)
                                font.pixelSize: 13
                            }
                        }
                        Switch {
                            id: autoPlaySwitch
                            objectName: "autoPlaySwitch"
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            checked: page.controller ? page.controller.autoPlay : false
                            onToggled: page.controller.setAutoPlay(checked)
                        }
                    }
                }
            }

            // The lights that take part.
            Text {
                width: parent.width
                text: L10n.t.tr("applied_lights")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
            }
            Text {
                width: parent.width
                text: L10n.t.tr("scene_active_lights_hint")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 13
            }
            ListView {
                objectName: "sceneLights"
                width: parent.width
                height: 178
                orientation: ListView.Horizontal
                spacing: 10
                clip: true
                model: page.grid ? page.grid.devices : []
                delegate: StaticDeviceWidget {
                    required property var modelData
                    width: 112
                    height: 178
                    device: modelData
                    switchValue: page.controller ? page.controller.selectedDeviceIds.indexOf(modelData.id) >= 0 : false
                    switchChangedAction: (selected) => page.controller.toggleDeviceSelection(modelData.id, selected)
                }
            }
        }
    }

    Rectangle {
        id: header
        width: parent.width
        height: 48 + 8
        color: Qt.rgba(0, 0, 0, 0.35)
        Rectangle {
            id: backButton
            objectName: "createSceneBack"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 16
            color: Qt.rgba(1, 1, 1, 0.15)
            Text { anchors.centerIn: parent; text: L10n.rightToLeft ? "\u203A" : "\u2039"; color: "white"; font.pixelSize: 24 }
            MouseArea {
                anchors.fill: parent
                onClicked: if (typeof appNavigator !== "undefined" && appNavigator.canPop) appNavigator.pop()
            }
        }
        TwoLineText {
            objectName: "createSceneTitle"
            // Centred between the back and save buttons.
            anchors.left: backButton.right
            anchors.right: saveButton.left
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height - 4
            minimumPixelSize: 13
            lineHeight: 0.95
            text: page.controller ? page.controller.pageTitle : ""
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Rectangle {
            id: saveButton
            objectName: "createSceneSave"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: saveLabel.implicitWidth + 28
            height: 32
            radius: 16
            color: "white"
            opacity: page.controller && page.controller.isSaving ? 0.6 : 1
            Text {
                id: saveLabel
                anchors.centerIn: parent
                text: page.controller ? page.controller.buttonText : ""
                textFormat: Text.PlainText
                color: "black"
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (page.controller) page.controller.requestSave()
            }
        }
    }

    NameInputDialog {
        id: nameDialog
        objectName: "sceneNameDialog"
        title: L10n.t.tr("Edit scene name")
        placeholder: L10n.t.tr("Enter scene name")
        confirmLabel: L10n.t.tr("confirm")
        fieldName: "sceneNameField"
        cancelName: "sceneNameCancel"
        confirmName: "sceneNameConfirm"
        // A library scene's name, confirmed as shown, stays its stored key.
        onConfirmed: text => {
            close()
            if (page.controller && text.trim() !== L10n.t.tr(page.controller.sceneName))
                page.controller.setSceneName(text)
        }
    }

    // SceneSpeedPicker
    Popup {
        id: speedSheet
        objectName: "speedSheet"
        modal: true
        focus: true
        width: page.width
        height: page.height * 0.4
        y: page.height - height
        background: Rectangle { color: theme.containerColor; radius: 20 }
        Column {
            anchors.fill: parent
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.t.tr("Select playback speed")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
            }
            PickerWheel {
                objectName: "speedTumbler"
                anchors.horizontalCenter: parent.horizontalCenter
                height: parent.height - 40
                model: 12
                visibleItemCount: 5
                currentIndex: page.controller ? page.controller.playbackSpeed - 1 : 8
                delegate: Text {
                    required property int index
                    height: 50
                    text: index + 1
                    color: "white"
                    font.pixelSize: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onCurrentIndexChanged: if (page.controller && speedSheet.opened) page.controller.setPlaybackSpeed(currentIndex + 1)
            }
        }
    }
}
