import QtQuick
import Quorvel.DeviceSettings
import Quorvel.L10n
import Quorvel.Widgets

// What kind of wall switch drives the light.
Item {
    id: page
    objectName: "deviceSwitchTypePage"
    property var routeArguments: ({})
    readonly property alias choice: choice

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    DeviceSettingsControllers { id: controllers }
    DeviceSwitchTypeState {
        id: choice
        controller: controllers.sheet
    }

    UnifiedBackground { anchors.fill: parent }

    SettingsPageBar {
        id: appBar
        title: L10n.t.tr("switchType")
        actionText: L10n.t.tr("done")
        actionName: "switchDone"
        actionVisible: choice.hasChanged
        onAction: choice.done()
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
            text: L10n.t.tr("switchTypeTip")
            textFormat: Text.PlainText
            color: "#9AA0A6"
            font.pixelSize: 14
        }
        Rectangle {
            width: parent.width
            height: rows.implicitHeight
            radius: 12
            color: "#1E2026"
            Column {
                id: rows
                width: parent.width
                Repeater {
                    // SwitchType value, title key, subtitle key.
                    model: [[1, "pushButton", "pushButtonDescription"], [0, "rockerSwitch", "rockerSwitchDescription"]]
                    delegate: Item {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "switchOption:" + modelData[0]
                        width: rows.width
                        height: Math.max(64, texts.implicitHeight + 20)
                        Rectangle {
                            visible: row.index > 0
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.leftMargin: 16
                            height: 0.5
                            color: Qt.rgba(1, 1, 1, 0.1)
                        }
                        Column {
                            id: texts
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: check.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                width: parent.width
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
                            objectName: "switchCheck:" + row.modelData[0]
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            visible: choice.selected === row.modelData[0]
                            text: "\u2713"
                            color: "#2F80ED"
                            font.pixelSize: 20
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: choice.selected = row.modelData[0]
                        }
                    }
                }
            }
        }
    }
}
