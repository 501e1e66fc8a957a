import QtQuick
import Quorvel.Program
import Quorvel.L10n
import Quorvel.Widgets

// "/program/device-picker": which light gets the new program. Lights that
// cannot be reached, or whose nine slots are in use, cannot be picked.
Item {
    id: page
    objectName: "programDevicePickerPage"
    property var routeArguments: ({})

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ProgramPickerState {
        id: picker
        routeArguments: page.routeArguments
    }

    UnifiedBackground { anchors.fill: parent }

    ProgramTitleBar {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Text {
        objectName: "programNoLights"
        visible: picker.devices.length === 0
        anchors.centerIn: parent
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.t.tr("home_LightAddTips")
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 15
    }

    Flickable {
        visible: picker.devices.length > 0
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        contentHeight: content.implicitHeight + 32
        clip: true

        Column {
            id: content
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 16

            Text {
                objectName: "programChooseDevicePrompt"
                width: parent.width
                wrapMode: Text.Wrap
                text: L10n.t.tr("programChooseDevicePrompt")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 22
                font.weight: Font.Bold
            }

            Rectangle {
                width: parent.width
                height: rows.implicitHeight
                radius: 18
                color: Qt.rgba(1, 1, 1, 0.08)
                border.color: Qt.rgba(1, 1, 1, 0.10)

                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: picker.devices
                        delegate: Item {
                            id: row
                            required property var modelData
                            required property int index
                            objectName: "programDeviceRow:" + modelData.id
                            readonly property bool selectable: modelData.selectable
                            width: rows.width
                            height: 72

                            ProgramShake { id: shake }

                            Rectangle {
                                visible: row.index > 0
                                anchors.top: parent.top
                                x: 72
                                width: parent.width - 72 - 16
                                height: 0.5
                                color: Qt.rgba(1, 1, 1, 0.14)
                            }

                            Item {
                                anchors.fill: parent
                                transform: Translate { x: shake.offset }
                                opacity: row.selectable ? 1.0 : 0.45

                                Image {
                                    id: icon
                                    anchors.left: parent.left
                                    anchors.leftMargin: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 40
                                    height: 40
                                    source: "qrc:/assets/images/" + row.modelData.icon + ".png"
                                    sourceSize: Qt.size(80, 80)
                                    fillMode: Image.PreserveAspectFit
                                    visible: status === Image.Ready
                                }
                                ProgramIcon {
                                    // A generic light when the light's picture is missing.
                                    anchors.centerIn: icon
                                    visible: icon.status !== Image.Ready
                                    name: "lightbulb"
                                    size: 32
                                    color: Qt.rgba(1, 1, 1, 0.8)
                                }

                                Column {
                                    anchors.left: icon.right
                                    anchors.leftMargin: 16
                                    anchors.right: chevron.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 3
                                    Text {
                                        objectName: "programDeviceName"
                                        width: parent.width
                                        // Set, so that it is mirrored: a Latin name
                                        // would otherwise stay on the left in Arabic.
                                        horizontalAlignment: Text.AlignLeft
                                        elide: Text.ElideRight
                                        text: row.modelData.name
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.pixelSize: 16
                                        font.weight: Font.Bold
                                    }
                                    Text {
                                        objectName: "programDeviceStatus"
                                        width: parent.width
                                        horizontalAlignment: Text.AlignLeft
                                        elide: Text.ElideRight
                                        text: row.modelData.full ? L10n.t.tr("programMemoryFull")
                                                                 : row.modelData.statusText
                                        textFormat: Text.PlainText
                                        color: row.modelData.full ? "#FFB340"
                                                                  : row.modelData.canControl ? "white" : "#FF453A"
                                        font.pixelSize: 13
                                    }
                                }

                                ProgramIcon {
                                    id: chevron
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "chevron_right"
                                    mirrored: L10n.rightToLeft
                                    color: Qt.rgba(1, 1, 1, 0.54)
                                }
                            }

                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    if (!row.selectable || !picker.chooseDevice(row.modelData.id))
                                        shake.start()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: picker.startDevicePicker()
}
