import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// The settings sheet's rename dialog, strip-length picker and confirmation
// sheet, over the whole window.
Item {
    id: dialogs
    property var sheet
    readonly property alias renameDialog: renameDialog
    readonly property alias lengthSheet: lengthSheet
    readonly property alias confirmSheet: confirmSheet

    Popup {
        id: renameDialog
        objectName: "renameDialog"
        parent: Overlay.overlay
        modal: true
        focus: true
        dim: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(340, (Overlay.overlay ? Overlay.overlay.width : 340) - 48)
        padding: 20
        background: Rectangle {
            radius: 14
            color: appTheme.dialogBackground
        }

        function openWith(name) {
            nameField.text = name
            open()
            nameField.forceActiveFocus()
        }

        contentItem: Column {
            spacing: 16
            LayoutMirroring.enabled: L10n.rightToLeft
            LayoutMirroring.childrenInherit: true
            Text {
                anchors.left: parent.left
                text: L10n.t.tr("modifierDeviceName")
                textFormat: Text.PlainText
                color: appTheme.dialogTitleColor
                font.pixelSize: appTheme.dialogTitleSize
                font.bold: true
            }
            TextField {
                id: nameField
                objectName: "renameField"
                width: parent.width
                color: "white"
                horizontalAlignment: TextInput.AlignLeft
                background: Rectangle {
                    radius: 8
                    color: appTheme.inputFill
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                SettingsTextButton {
                    objectName: "renameCancel"
                    text: L10n.t.tr("cancel")
                    onClicked: renameDialog.close()
                }
                SettingsTextButton {
                    objectName: "renameSave"
                    text: L10n.t.tr("save")
                    onClicked: {
                        dialogs.sheet.rename(nameField.text)
                        renameDialog.close()
                    }
                }
            }
        }
    }

    Popup {
        id: lengthSheet
        objectName: "lengthSheet"
        property int selected: 1
        parent: Overlay.overlay
        modal: true
        focus: true
        dim: true
        x: 0
        y: (Overlay.overlay ? Overlay.overlay.height : 780) - height
        width: Overlay.overlay ? Overlay.overlay.width : 420
        height: 300
        padding: 0
        background: Rectangle {
            radius: 20
            color: appTheme.bottomSheetBackground
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 20
                color: parent.color
            }
        }

        function openAt(length) {
            selected = length > 0 ? length : 1
            tumbler.currentIndex = selected - 1
            open()
        }

        contentItem: Item {
            LayoutMirroring.enabled: L10n.rightToLeft
            LayoutMirroring.childrenInherit: true
            Item {
                id: lengthHeader
                width: parent.width
                height: 52
                Text {
                    id: lengthCancel
                    objectName: "lengthCancel"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.tr("cancel")
                    textFormat: Text.PlainText
                    color: "#9AA0A6"
                    font.pixelSize: 16
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -10
                        onClicked: lengthSheet.close()
                    }
                }
                Text {
                    anchors.centerIn: parent
                    // Centred between the two actions, whichever is wider;
                    // a long title shrinks a little rather than run into them.
                    width: parent.width - 2 * (16 + 12 + Math.max(lengthCancel.width, lengthConfirm.width))
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                    text: L10n.t.tr("setTotalLength")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 18
                    font.bold: true
                }
                Text {
                    id: lengthConfirm
                    objectName: "lengthConfirm"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.tr("confirm")
                    textFormat: Text.PlainText
                    color: "#2F80ED"
                    font.pixelSize: 16
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -10
                        onClicked: {
                            dialogs.sheet.setStripLength(lengthSheet.selected)
                            lengthSheet.close()
                        }
                    }
                }
            }
            PickerWheel {
                id: tumbler
                objectName: "lengthTumbler"
                anchors.top: lengthHeader.bottom
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                wrap: false
                model: 255
                visibleItemCount: Math.max(1, Math.floor(height / 44))
                onCurrentIndexChanged: lengthSheet.selected = currentIndex + 1
                delegate: Text {
                    required property int index
                    text: dialogs.sheet && L10n.t ? dialogs.sheet.lengthText(index + 1) : ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    font.pixelSize: 20
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / (tumbler.visibleItemCount / 2)
                }
            }
        }
    }

    // The message, the action in red, then "cancel"; the action closes the
    // sheet before it runs.
    Popup {
        id: confirmSheet
        objectName: "confirmSheet"
        property string actionTitle
        property string message
        property var action: null
        parent: Overlay.overlay
        modal: true
        focus: true
        dim: true
        x: 0
        y: (Overlay.overlay ? Overlay.overlay.height : 780) - height
        width: Overlay.overlay ? Overlay.overlay.width : 420
        height: confirmColumn.implicitHeight + 24
        padding: 0
        background: Rectangle {
            radius: 16
            color: "#1C1C1E"
        }

        function ask(title, text, onConfirm) {
            actionTitle = title
            message = text
            action = onConfirm
            open()
        }

        contentItem: Column {
            id: confirmColumn
            width: confirmSheet.width
            Text {
                objectName: "confirmMessage"
                width: parent.width
                padding: 16
                text: confirmSheet.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.pixelSize: 16
            }
            Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.15) }
            Item {
                objectName: "confirmAction"
                width: parent.width
                height: 52
                Text {
                    anchors.centerIn: parent
                    text: confirmSheet.actionTitle
                    textFormat: Text.PlainText
                    color: "#FF453A"
                    font.pixelSize: 17
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        const run = confirmSheet.action
                        confirmSheet.close()
                        if (typeof run === "function")
                            run()
                    }
                }
            }
            Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.15) }
            Item {
                objectName: "confirmCancel"
                width: parent.width
                height: 52
                Text {
                    anchors.centerIn: parent
                    text: L10n.t.tr("cancel")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 17
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: confirmSheet.close()
                }
            }
        }
    }
}
