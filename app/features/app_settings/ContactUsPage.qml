import QtQuick
import Quorvel.L10n
import Quorvel.Settings
import Quorvel.Widgets

// "/contact-us": the support address with a copy button.
Item {
    id: page
    objectName: "contactUsPage"
    property var routeArguments: ({})
    readonly property alias controller: controller

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ContactUsController { id: controller }

    UnifiedBackground { anchors.fill: parent }

    SettingsTitleBar {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.t.tr("contactUs")
    }

    Flickable {
        id: list
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: card.height + 12 + 24
        clip: true

        Rectangle {
            id: card
            objectName: "contactUsCard"
            x: (list.width - width) / 2
            y: 12
            width: Math.min(list.width - 32, 560)
            height: cardColumn.implicitHeight + 40
            radius: 18
            color: Qt.rgba(0x1C / 255, 0x1F / 255, 0x26 / 255, 0.92)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)

            Column {
                id: cardColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 16

                Text {
                    objectName: "contactUsDescription"
                    width: parent.width
                    text: L10n.t.tr("contactUsDescription")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 15
                }

                Item {
                    width: parent.width
                    height: 40

                    Rectangle {
                        id: mailBox
                        anchors.left: parent.left
                        width: 40
                        height: 40
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.08)
                        SettingsIcon {
                            anchors.centerIn: parent
                            name: "mail"
                            size: 22
                        }
                    }

                    TextEdit {
                        objectName: "contactUsEmail"
                        anchors.left: mailBox.right
                        anchors.leftMargin: 12
                        anchors.right: copyButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        // Set, so that it is mirrored: the address is Latin
                        // and would otherwise keep to the left.
                        horizontalAlignment: TextEdit.AlignLeft
                        readOnly: true
                        selectByMouse: controller.hasEmail
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: controller.hasEmail ? controller.email : controller.noAddressText
                        color: controller.hasEmail ? "white" : Qt.rgba(1, 1, 1, 0.5)
                        font.pixelSize: 16
                    }

                    Rectangle {
                        id: copyButton
                        objectName: "contactUsCopy"
                        anchors.right: parent.right
                        width: 40
                        height: 40
                        radius: 12
                        enabled: controller.hasEmail
                        opacity: enabled ? 1 : 0.35
                        color: Qt.rgba(1, 1, 1, 0.08)
                        SettingsIcon {
                            anchors.centerIn: parent
                            name: "copy"
                            size: 20
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: controller.copyEmail()
                        }
                    }
                }
            }
        }
    }
}
