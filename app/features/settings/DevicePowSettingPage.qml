import QtQuick
import Quorvel.DeviceSettings
import Quorvel.L10n
import Quorvel.Widgets

// What the sheet's light does when mains power comes back.
Item {
    id: page
    objectName: "devicePowSettingPage"
    property var routeArguments: ({})
    readonly property var controller: controllers.powSetting

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    DeviceSettingsControllers { id: controllers }

    UnifiedBackground { anchors.fill: parent }

    SettingsPageBar {
        id: appBar
        title: L10n.t.tr("power")
        actionText: L10n.t.tr("done")
        actionName: "powDone"
        actionVisible: page.controller !== null && page.controller.hasChanged
        onAction: page.controller.save()
    }

    Column {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 8

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: L10n.t.tr("Tip: Choose what action the light should perform when powered on through a traditional light switch or after a power outage.")
            textFormat: Text.PlainText
            color: "#9AA0A6"
            font.pixelSize: 14
        }

        Rectangle {
            width: parent.width
            height: options.implicitHeight
            radius: 12
            color: "#1E2026"

            Column {
                id: options
                width: parent.width

                Repeater {
                    // Option index, title key, subtitle key, glyph.
                    model: [
                        [0, "defaultLight", "warmWhiteMaxBrightness", "\u2600"],
                        [1, "lastTimeOpened", "lastUsedSettings", "\u21BA"],
                        [2, "powerOutageWakeUp", "powerRecoveryOption", "\u26A1"]
                    ]
                    delegate: Item {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "powOption:" + modelData[0]
                        readonly property bool checked: page.controller !== null
                                                        && page.controller.selectedOption === modelData[0]
                        width: options.width
                        // Taller when the option's title or description takes more lines.
                        height: Math.max(72, texts.implicitHeight + 20)

                        Rectangle {
                            // Dividers start under the text, 72 in.
                            visible: row.index > 0
                            anchors.top: parent.top
                            anchors.left: parent.left
                            anchors.leftMargin: 72
                            anchors.right: parent.right
                            height: 0.5
                            color: Qt.rgba(1, 1, 1, 0.1)
                        }
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData[3]
                            color: "white"
                            font.pixelSize: 22
                        }
                        Column {
                            id: texts
                            anchors.left: parent.left
                            anchors.leftMargin: 72
                            anchors.right: check.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                elide: Text.ElideRight
                                text: L10n.t.tr(row.modelData[1])
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 16
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: L10n.t.tr(row.modelData[2])
                                textFormat: Text.PlainText
                                color: "#9AA0A6"
                                font.pixelSize: 13
                            }
                        }
                        Text {
                            id: check
                            objectName: "powCheck:" + row.modelData[0]
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.checked
                            text: "\u2713"
                            color: "#2F80ED"
                            font.pixelSize: 20
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page.controller.updateOption(row.modelData[0])
                        }
                    }
                }
            }
        }
    }
}
