import QtQuick
import QtQuick.Controls
import Quorvel.L10n
import Quorvel.Widgets

// The 148-point header over all lights: a gradient of what the lights show,
// a mask darkening with the mean brightness, the title with the connected
// count, the add and more actions, the power switch and the brightness
// slider; in edit mode a done button instead.
Item {
    id: view
    objectName: "sceneGlobalSettingView"
    property var controller: null     // SceneGlobalController
    property real topInset: 0
    signal add()
    signal edit()

    readonly property int mode: controller ? controller.mode : 0
    readonly property bool editing: mode === 1
    readonly property color foreground: controller ? controller.foregroundColor : "white"
    readonly property bool foregroundIsWhite: foreground.r > 0.5
    readonly property var gradient: controller ? controller.gradientColors : []
    readonly property real brightness: controller ? controller.brightness : 0.01
    readonly property bool hasLights: controller ? controller.hasConnectedDevices : false

    implicitHeight: 148
    height: 148
    clip: true

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    Item {
        id: background
        objectName: "headerBackground"
        anchors.fill: parent
        clip: true

        Rectangle {
            objectName: "headerEditFill"
            visible: view.editing
            anchors.fill: parent
            anchors.topMargin: -28
            radius: 28
            color: Qt.rgba(0x45 / 255, 0x49 / 255, 0x52 / 255, 0.85)
        }

        Item {
            id: gradientBox
            objectName: "headerGradient"
            visible: !view.editing
            anchors.fill: parent
            readonly property var stops: {
                const list = view.gradient
                if (list.length > 1)
                    return list.map((c, i) => ({ color: c, position: i / (list.length - 1) }))
                const base = list.length === 1 ? list[0] : Qt.color("#3B82F6")
                return [{ color: view.withAlpha(base, 0.65), position: 0 },
                        { color: view.withAlpha(base, 0.35), position: 0.5 },
                        { color: Qt.rgba(0x20 / 255, 0x23 / 255, 0x2A / 255, 0.1), position: 1 }]
            }
            readonly property string key: stops.map(s => s.color.toString()).join("-")
            onKeyChanged: fadeIn.restart()

            GradientFill {
                objectName: "headerGradientFill"
                anchors.fill: parent
                anchors.topMargin: -28
                cornerRadius: 28
                begin: Qt.point(-1, -1)
                end: Qt.point(1, 1)
                colors: gradientBox.stops.map(s => s.color)
                positions: gradientBox.stops.map(s => s.position)
            }
            OpacityAnimator on opacity { id: fadeIn; from: 0.6; to: 1; duration: 360; easing.type: Easing.OutCubic }

            // Light at the top, dark at the bottom. Painted fills keep their
            // picture between frames; a gradient Rectangle is filled anew in
            // every frame that repaints the header.
            GradientFill {
                anchors.fill: parent
                anchors.topMargin: -28
                cornerRadius: 28
                begin: Qt.point(0, -1)
                end: Qt.point(0, 1)
                colors: [Qt.rgba(1, 1, 1, 0.12), "transparent", Qt.rgba(0, 0, 0, 0.35)]
                positions: [0, 0.5, 1]
            }
        }

        // Transparent at the top to black at (1 - brightness) × 0.7 at the
        // bottom: the same fill at that opacity, so a drag repaints nothing.
        GradientFill {
            objectName: "brightnessMask"
            visible: !view.editing
            anchors.fill: parent
            anchors.topMargin: -28
            cornerRadius: 28
            begin: Qt.point(0, -1)
            end: Qt.point(0, 1)
            colors: [Qt.rgba(0, 0, 0, 0), Qt.rgba(0, 0, 0, 0.7)]
            opacity: 1 - view.brightness
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
        }
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: view.topInset

        Item {
            id: controlRow
            width: parent.width
            height: 50

            // Edit mode: the title and the done button.
            Item {
                anchors.fill: parent
                visible: view.editing
                TitleBlock {
                    anchors.left: parent.left
                    anchors.right: doneBox.left
                    anchors.verticalCenter: parent.verticalCenter
                    hideSubtitle: true
                }
                Item {
                    id: doneBox
                    anchors.right: parent.right
                    width: 102
                    height: parent.height
                    Rectangle {
                        id: doneButton
                        objectName: "headerDone"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 72
                        height: 34
                        radius: 20
                        color: view.foregroundIsWhite ? Qt.rgba(0, 0, 0, 0.38) : "#F2F2F2"
                        Text {
                            anchors.centerIn: parent
                            text: L10n.t.tr("done")
                            textFormat: Text.PlainText
                            color: view.foreground
                            font.pixelSize: 14
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (view.controller) view.controller.setEditMode()
                        }
                    }
                }
            }

            // Brightness mode: the percentage.
            Item {
                anchors.fill: parent
                visible: !view.editing
                opacity: view.mode === 2 ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300 } }
                Text {
                    objectName: "headerPercent"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.controller ? view.controller.percentText(view.brightness) : ""
                    textFormat: Text.PlainText
                    color: view.foreground
                    font.pixelSize: 16
                    font.bold: true
                }
            }

            // Normal content: the title, the actions and the switch.
            Item {
                objectName: "headerNormal"
                anchors.fill: parent
                visible: !view.editing
                opacity: view.mode === 2 ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 300 } }
                TitleBlock {
                    anchors.left: parent.left
                    anchors.right: actions.left
                    anchors.verticalCenter: parent.verticalCenter
                }
                Row {
                    id: actions
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 152
                    spacing: 10
                    ActionButton { objectName: "headerAdd"; glyph: "add"; onTapped: view.add() }
                    ActionButton { objectName: "headerMore"; glyph: "more"; onTapped: view.edit() }
                    Item {
                        width: 52
                        height: 34
                        Rectangle {
                            id: powerSwitch
                            objectName: "headerPowerSwitch"
                            readonly property bool on: view.controller ? view.controller.isAnyLightOn : false
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 51
                            height: 31
                            radius: 15.5
                            scale: 1.02
                            opacity: view.hasLights ? 1 : 0.45
                            color: on ? Qt.rgba(0, 0, 0, 0.36) : Qt.rgba(1, 1, 1, 0.25)
                            Rectangle {
                                // On sits at the end edge: the left one, mirrored.
                                x: powerSwitch.on !== powerSwitch.LayoutMirroring.enabled ? parent.width - width - 2 : 2
                                anchors.verticalCenter: parent.verticalCenter
                                width: 27
                                height: 27
                                radius: 13.5
                                color: "white"
                                Behavior on x { NumberAnimation { duration: 150 } }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: view.hasLights
                                onClicked: view.controller.setDevicesOnOff(!powerSwitch.on)
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 8 }
        Slider {
            id: slider
            objectName: "headerSlider"
            width: parent.width
            height: 24
            padding: 0
            from: 0.001
            to: 1.0
            enabled: view.hasLights && !view.editing
            opacity: view.editing ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 200 } }
            // Follows the lights while nobody drags it.
            property real shown: Math.max(0.001, Math.min(1.0, view.brightness))
            Behavior on shown { enabled: view.mode === 0; NumberAnimation { duration: 300 } }
            value: shown
            onMoved: if (view.hasLights) view.controller.sliderChanged(value)
            onPressedChanged: if (!pressed && view.controller) view.controller.sliderReleased()
            background: Item {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - 3
                width: slider.availableWidth
                height: 6
                Rectangle { anchors.fill: parent; radius: 3; color: Qt.rgba(0, 0, 0, 0.18) }
                // From the start side to the handle, in either direction.
                Rectangle {
                    x: slider.mirrored ? slider.visualPosition * parent.width : 0
                    width: (slider.mirrored ? 1 - slider.visualPosition : slider.visualPosition) * parent.width
                    height: parent.height
                    radius: 3
                    color: Qt.rgba(1, 1, 1, 0.72)
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 18
                height: 18
                radius: 9
                color: "white"
            }
        }
        Item { width: 1; height: 8 }
    }

    component TitleBlock: Column {
        property bool hideSubtitle: false
        spacing: 0
        Text {
            objectName: "headerTitle"
            width: parent.width
            text: L10n.t.tr("allLights")
            textFormat: Text.PlainText
            color: view.foreground
            font.pixelSize: 17
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            objectName: hideSubtitle ? "" : "headerSubtitle"
            width: parent.width
            text: view.controller ? view.controller.statusText : ""
            textFormat: Text.PlainText
            color: view.withAlpha(view.foreground, 0.84)
            opacity: hideSubtitle ? 0 : 1
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    component ActionButton: Rectangle {
        id: button
        property string glyph: ""
        signal tapped()
        width: 40
        height: 34
        radius: 17
        color: view.foregroundIsWhite ? Qt.rgba(0, 0, 0, 0.16) : Qt.rgba(1, 1, 1, 0.72)
        border.width: 1
        border.color: view.withAlpha(view.foreground, 0.18)
        HomeIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: button.glyph
            color: view.foreground
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.tapped()
        }
    }
}
