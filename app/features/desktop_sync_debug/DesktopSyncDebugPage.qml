import QtQuick
import QtQuick.Controls
import Quorvel.L10n
import Quorvel.DesktopSyncDebug

// "/desktop-sync-debug": desktop capture and its permission, for diagnosis.
// Its texts are fixed Chinese, in every language.
Item {
    id: page
    objectName: "desktopSyncDebugPage"
    property var routeArguments: ({})
    readonly property alias pageState: pageState

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    DesktopSyncDebugPageState {
        id: pageState
        onRelaunchDialogRequested: relaunchDialog.open()
    }

    readonly property color indigo: "#3F51B5"
    readonly property color textColor: Qt.rgba(0, 0, 0, 0xDD / 255)

    // A soft shadow from stacked translucent outlines (the software renderer
    // has no blur).
    component Glow: Item {
        id: glow
        property color color: "black"
        property real radius: 8
        property real spread: 6
        property real blur: 20
        property real strength: 0.85
        Repeater {
            model: 5
            Rectangle {
                readonly property real grow: glow.spread + glow.blur * index / 5
                x: -grow
                y: -grow
                width: glow.width + 2 * grow
                height: glow.height + 2 * grow
                radius: glow.radius + grow
                color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, glow.strength * 0.3 * (1 - index / 5))
                Behavior on color { ColorAnimation { duration: 100 } }
            }
        }
    }

    component Card: Item {
        id: card
        default property alias content: cardColumn.data
        width: parent ? parent.width : 0
        height: cardColumn.implicitHeight + 32
        Rectangle {
            x: 0
            y: 2
            width: parent.width
            height: parent.height
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.10)
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: "white"
            border.color: Qt.rgba(0, 0, 0, 0.06)
        }
        Column {
            id: cardColumn
            x: 16
            y: 16
            width: card.width - 32
        }
    }

    component SectionTitle: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: page.textColor
        font.pixelSize: 16
        font.bold: true
    }

    component Gap: Item {
        property real size: 8
        width: 1
        height: size
    }

    component DebugButton: Rectangle {
        id: button
        property string glyph: ""
        property string label: ""
        property color foreground: "white"
        property bool outlined: false
        property real labelSize: 14
        property bool labelBold: false
        signal clicked()
        readonly property real glyphSpace: glyph.length > 0 ? glyphText.implicitWidth + 8 : 0
        implicitWidth: glyphSpace + labelText.implicitWidth + 32
        implicitHeight: 40
        radius: 6
        color: outlined ? "white" : page.indigo
        border.width: outlined ? 1 : 0
        border.color: Qt.rgba(0, 0, 0, 0.2)
        Item {
            anchors.centerIn: parent
            width: button.glyphSpace + labelText.width
            height: button.height
            Text {
                id: glyphText
                visible: button.glyph.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: button.glyph
                textFormat: Text.PlainText
                color: button.foreground
                font.pixelSize: button.labelSize + 2
            }
            Text {
                id: labelText
                x: button.glyphSpace
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, button.width - 32 - button.glyphSpace)
                text: button.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: button.foreground
                font.pixelSize: button.labelSize
                font.bold: button.labelBold
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.clicked()
        }
    }

    component StatItem: Column {
        property string label: ""
        property string value: ""
        property bool highlight: false
        spacing: 4
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.label
            textFormat: Text.PlainText
            color: "#9E9E9E"
            font.pixelSize: 13
        }
        Text {
            objectName: parent.objectName + "Value"
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.value
            textFormat: Text.PlainText
            color: parent.highlight ? "#4CAF50" : page.textColor
            font.pixelSize: 18
            font.bold: true
        }
    }

    component Swatch: Rectangle {
        width: 48
        height: 48
        radius: 8
        border.width: 1
        border.color: "#E0E0E0"
    }

    Rectangle {
        anchors.fill: parent
        color: "#F5F5F5"
    }

    // The app bar: back, title, the room layout and a refresh.
    Rectangle {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: "white"
        z: 1
        Rectangle {
            anchors.top: parent.bottom
            width: parent.width
            height: 2
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        ToolButton {
            id: back
            objectName: "debugBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.rightToLeft ? "→" : "←"
            font.pixelSize: 20
            onClicked: if (appNavigator.canPop) appNavigator.pop()
        }
        Text {
            objectName: "debugTitle"
            anchors.left: back.right
            anchors.right: actions.left
            anchors.verticalCenter: parent.verticalCenter
            text: "桌面采集与权限调试"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: page.textColor
            font.pixelSize: 19
            font.bold: true
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            ToolButton {
                objectName: "debugSpatialLayout"
                text: "▦"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: "2.5D 空间灯具布局"
                onClicked: appNavigator.pushNamed("/entertainment-space")
            }
            ToolButton {
                objectName: "debugRefresh"
                text: "↻"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: "刷新系统源与权限"
                onClicked: pageState.refresh()
            }
        }
    }

    Flickable {
        id: list
        objectName: "debugList"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: body.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 24
            y: 24
            width: list.width - 48

            // Permission.
            Card {
                objectName: "debugPermissionSection"
                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        id: permissionIcon
                        objectName: "debugPermissionIcon"
                        text: pageState.permissionGranted ? "✔" : "⚠"
                        textFormat: Text.PlainText
                        color: pageState.permissionGranted ? "#4CAF50" : "#FF9800"
                        font.pixelSize: 20
                    }
                    Text {
                        objectName: "debugPermissionStatus"
                        width: parent.width - permissionIcon.width - 8
                        text: "系统权限状态: " + (pageState.permissionGranted ? "已授权 (Screen & Audio Recording)"
                                                                           : "未完全授权")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: page.textColor
                        font.pixelSize: 16
                        font.bold: true
                    }
                }
                Gap { size: 8 }
                Text {
                    objectName: "debugPermissionDetail"
                    width: parent.width
                    text: pageState.permissionGranted
                          ? "桌面门户（xdg-desktop-portal）/ X11 抓取授权成功，可正常捕获画面纹理与声卡音频。"
                          : "Wayland 桌面需要在桌面门户（xdg-desktop-portal）弹出的共享窗口中授予【屏幕共享】权限。"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#616161"
                    font.pixelSize: 14
                }
                Gap { size: 12; visible: !pageState.permissionGranted }
                Flow {
                    objectName: "debugPermissionButtons"
                    visible: !pageState.permissionGranted
                    width: parent.width
                    spacing: 12
                    DebugButton {
                        objectName: "debugRequestPermission"
                        glyph: "⛨"
                        label: "申请录屏权限"
                        onClicked: pageState.requestPermission()
                    }
                    DebugButton {
                        objectName: "debugOpenSettings"
                        outlined: true
                        glyph: "⚙"
                        label: "打开系统设置"
                        foreground: page.indigo
                        onClicked: pageState.openSystemPermissionSettings()
                    }
                }
            }

            Gap { size: 20 }

            // Source.
            Card {
                objectName: "debugSourceSection"
                Item {
                    width: parent.width
                    height: Math.max(sourceTitle.implicitHeight, pickerButton.height)
                    SectionTitle {
                        id: sourceTitle
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - pickerButton.width - 8)
                        text: "采集目标源选择"
                    }
                    DebugButton {
                        id: pickerButton
                        objectName: "debugSystemPicker"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width * 0.7)
                        color: "#7B1FA2"
                        glyph: "▣"
                        label: "呼起桌面门户原生屏幕选择器"
                        labelSize: 12
                        onClicked: pageState.presentSystemPicker()
                    }
                }
                Gap { size: 12 }
                ComboBox {
                    id: sourceBox
                    objectName: "debugSourceBox"
                    width: parent.width
                    model: pageState.sourceLabels
                    currentIndex: pageState.selectedSourceIndex
                    enabled: !pageState.capturing
                    displayText: currentIndex >= 0 ? currentText : ""
                    onActivated: index => pageState.selectSource(index)
                    delegate: ItemDelegate {
                        required property int index
                        required property string modelData
                        width: sourceBox.width
                        contentItem: Text {
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: page.textColor
                            font.pixelSize: 14
                        }
                        highlighted: sourceBox.highlightedIndex === index
                    }
                }
            }

            Gap { size: 20 }

            // Start and stop: the look follows the capture's events.
            DebugButton {
                objectName: "debugCaptureButton"
                width: parent.width
                height: 50
                color: pageState.capturing ? "#FF5252" : page.indigo
                glyph: pageState.capturing ? "■" : "▶"
                label: pageState.capturing ? "停止音频与画面采集" : "启动画面与声卡抓取 (30 FPS)"
                labelSize: 16
                labelBold: true
                onClicked: pageState.toggleCapture()
            }

            Gap { size: 24 }

            // Statistics.
            Card {
                objectName: "debugStatsSection"
                SectionTitle { text: "实时性能与采样指标" }
                Gap { size: 12 }
                Item {
                    width: parent.width
                    height: fpsItem.implicitHeight
                    // Space around: each item centred in its third.
                    StatItem {
                        id: fpsItem
                        objectName: "debugFps"
                        x: parent.width / 6 - width / 2
                        label: "抓取帧率"
                        value: pageState.fpsText
                    }
                    StatItem {
                        objectName: "debugFrames"
                        x: parent.width / 2 - width / 2
                        label: "已处理帧"
                        value: pageState.processedFramesText
                    }
                    StatItem {
                        objectName: "debugState"
                        x: parent.width * 5 / 6 - width / 2
                        label: "状态"
                        value: pageState.statusText
                        highlight: pageState.capturing
                    }
                }
                Gap { size: 16 }
                Text {
                    text: "声卡 Loopback 音频 Level:"
                    textFormat: Text.PlainText
                    color: page.textColor
                    font.pixelSize: 14
                }
                Gap { size: 6 }
                Rectangle {
                    objectName: "debugLevelTrack"
                    width: parent.width
                    height: 10
                    radius: 5
                    color: Qt.rgba(page.indigo.r, page.indigo.g, page.indigo.b, 0.2)
                    Rectangle {
                        objectName: "debugLevelBar"
                        height: parent.height
                        width: parent.width * Math.max(0, Math.min(1, pageState.audioPeakLevel))
                        radius: 5
                        color: page.indigo
                    }
                }
            }

            Gap { size: 24 }

            // Zone colours.
            Card {
                objectName: "debugZoneSection"
                SectionTitle { text: "🖥️ 模拟显示器【上、左、右】真实采样边缘光晕渲染" }
                Gap { size: 20 }
                Item {
                    width: parent.width
                    height: 220
                    Item {
                        id: stage
                        objectName: "debugMonitorStage"
                        width: 320
                        height: 220
                        anchors.horizontalCenter: parent.horizontalCenter
                        readonly property var zones: pageState.zoneColors
                        // The screen's own left and right, in every language.
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true

                        Glow {
                            objectName: "debugGlowTop"
                            x: 30
                            y: -12
                            width: parent.width - 60
                            height: 16
                            color: stage.zones[0]
                        }
                        Glow {
                            objectName: "debugGlowLeft"
                            x: -12
                            y: 20
                            width: 16
                            height: parent.height - 50
                            color: stage.zones[2]
                        }
                        Glow {
                            objectName: "debugGlowRight"
                            x: parent.width - 4
                            y: 20
                            width: 16
                            height: parent.height - 50
                            color: stage.zones[3]
                        }
                        Rectangle {
                            x: 30
                            y: -12
                            width: parent.width - 60
                            height: 16
                            radius: 8
                            color: stage.zones[0]
                            Behavior on color { ColorAnimation { duration: 100 } }
                        }
                        Rectangle {
                            x: -12
                            y: 20
                            width: 16
                            height: parent.height - 50
                            radius: 8
                            color: stage.zones[2]
                            Behavior on color { ColorAnimation { duration: 100 } }
                        }
                        Rectangle {
                            x: parent.width - 4
                            y: 20
                            width: 16
                            height: parent.height - 50
                            radius: 8
                            color: stage.zones[3]
                            Behavior on color { ColorAnimation { duration: 100 } }
                        }

                        Rectangle {
                            objectName: "debugMonitor"
                            anchors.centerIn: parent
                            width: 280
                            height: 170
                            radius: 10
                            color: "black"
                            border.width: 4
                            border.color: "#424242"
                            clip: true
                            Rectangle {
                                objectName: "debugZoneCentre"
                                anchors.fill: parent
                                anchors.margins: 4
                                radius: 6
                                color: Qt.rgba(stage.zones[4].r, stage.zones[4].g, stage.zones[4].b, 0.3)
                                Text {
                                    anchors.centerIn: parent
                                    text: "3D 空间屏幕区域采样中..."
                                    textFormat: Text.PlainText
                                    color: Qt.rgba(1, 1, 1, 0.7)
                                    font.pixelSize: 12
                                }
                            }
                            Rectangle {
                                objectName: "debugZoneTop"
                                anchors.top: parent.top
                                anchors.topMargin: 4
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 100
                                height: 18
                                color: stage.zones[0]
                            }
                            Rectangle {
                                objectName: "debugZoneBottom"
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 4
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 100
                                height: 18
                                color: stage.zones[1]
                            }
                            Rectangle {
                                objectName: "debugZoneLeft"
                                anchors.left: parent.left
                                anchors.leftMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 60
                                color: stage.zones[2]
                            }
                            Rectangle {
                                objectName: "debugZoneRight"
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 60
                                color: stage.zones[3]
                            }
                        }
                    }
                }
                Gap { size: 24 }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: "#E0E0E0"
                }
                Gap { size: 8 }
                Text {
                    width: parent.width
                    text: "🎵 音乐律动 - 底部 5-Color 动态 Shader 渐变条"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: page.textColor
                    font.pixelSize: 14
                    font.bold: true
                }
                Gap { size: 10 }
                Item {
                    id: audioBar
                    width: parent.width
                    height: 44
                    readonly property var stops: pageState.gradientColors
                    Glow {
                        anchors.fill: parent
                        radius: 12
                        spread: 3
                        blur: 18
                        strength: 0.7
                        color: audioBar.stops[2]
                    }
                    Rectangle {
                        objectName: "debugAudioGradient"
                        anchors.fill: parent
                        radius: 12
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: audioBar.stops[0] }
                            GradientStop { position: 0.25; color: audioBar.stops[1] }
                            GradientStop { position: 0.5; color: audioBar.stops[2] }
                            GradientStop { position: 0.75; color: audioBar.stops[3] }
                            GradientStop { position: 1.0; color: audioBar.stops[4] }
                        }
                        Text {
                            objectName: "debugAudioGradientLabel"
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 16)
                            text: pageState.gradientLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: "white"
                            style: Text.Raised
                            styleColor: Qt.rgba(0, 0, 0, 0.5)
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                }
            }

            Gap { size: 24 }

            // Colour science on the top zone.
            Card {
                objectName: "debugCieSection"
                SectionTitle { text: "逆向算法计算引擎 (CIE 1931 xy & 3D 空间衰减)" }
                Gap { size: 12 }
                Row {
                    width: parent.width
                    spacing: 16
                    Swatch {
                        objectName: "debugSampleSwatch"
                        color: pageState.sampleColor
                    }
                    Column {
                        width: parent.width - 64
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            objectName: "debugSampleRgb"
                            width: parent.width
                            text: pageState.sampleRgbText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: page.textColor
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "debugSampleCie"
                            width: parent.width
                            text: pageState.cieText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: page.indigo
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: 24
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: "#E0E0E0"
                    }
                }
                Row {
                    width: parent.width
                    spacing: 16
                    Swatch {
                        objectName: "debugBlendSwatch"
                        color: pageState.blendedColor
                    }
                    Column {
                        width: parent.width - 64
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            objectName: "debugDistance"
                            width: parent.width
                            text: pageState.distanceText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: page.textColor
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "debugAttenuation"
                            width: parent.width
                            text: pageState.attenuationText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: "#FF5722"
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                }
            }
        }
    }

    // Opened once while the page lives; only the relaunch leaves it.
    Popup {
        id: relaunchDialog
        objectName: "debugRelaunchDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 380)
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: 24
        background: Rectangle {
            radius: 12
            color: "white"
        }
        contentItem: Column {
            spacing: 16
            Row {
                spacing: 8
                Text {
                    text: "⟳"
                    textFormat: Text.PlainText
                    color: "#FF9800"
                    font.pixelSize: 22
                }
                Text {
                    objectName: "debugRelaunchTitle"
                    text: "需要重新启动应用"
                    textFormat: Text.PlainText
                    color: page.textColor
                    font.pixelSize: 18
                    font.bold: true
                }
            }
            Text {
                objectName: "debugRelaunchText"
                width: relaunchDialog.availableWidth
                text: "检测到系统【屏幕与系统音频录制】权限已被授予！\n\n根据桌面门户（xdg-desktop-portal）的授权机制，应用需要重新启动以使声卡与屏幕采集在当前进程中生效。"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#424242"
                font.pixelSize: 14
            }
            DebugButton {
                objectName: "debugRelaunchButton"
                anchors.right: parent.right
                glyph: "↻"
                label: "一键重新启动应用"
                onClicked: pageState.relaunchApp()
            }
        }
    }
}
