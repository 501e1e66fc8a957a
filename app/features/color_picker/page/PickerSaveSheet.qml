import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// Saving the front wheel as a scene: update the kept scene, or save as a new
// one under a name asked for in a dialog. An unchanged default name gets
// " 2"; a blank name or cancel saves nothing.
Item {
    id: sheet
    objectName: "saveSceneSheet"
    property var controller: null
    property string defaultName: ""
    property bool asking: false
    visible: false

    function open() {
        sheet.defaultName = controller ? controller.defaultSaveName() : ""
        sheet.asking = false
        sheet.visible = true
    }
    function close() { sheet.visible = false; sheet.asking = false; sheet.savingName = false }
    // Escape cancels, as the dialog's cancel and the sheet's backdrop do.
    function closeByEscape() { sheet.close() }
    // What the name dialog gives back: none (undefined) when nothing is saved.
    function resolveName(text) {
        if (text === undefined || text === null || text.trim() === "")
            return undefined
        const trimmed = text.trim()
        if (trimmed === sheet.defaultName.trim())
            return sheet.defaultName.trim() + " 2"
        return trimmed
    }
    // The name dialog stays, with the name as typed, until the scene is
    // stored: a refused save (a full disk) leaves it there to try again.
    property bool savingName: false
    function submitName(text) {
        const name = resolveName(text)
        if (name === undefined || !controller || controller.isSaving) {
            if (name === undefined)
                sheet.close()
            return
        }
        sheet.savingName = true
        controller.saveCurrentPalette(true, name)
    }
    Connections {
        target: sheet.controller
        function onPaletteSaveFinished(stored) {
            if (!sheet.savingName)
                return
            sheet.savingName = false
            if (stored)
                sheet.close()
        }
    }
    function modify() {
        sheet.close()
        if (controller)
            controller.saveCurrentPalette(false, "")
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent; onClicked: sheet.close() }
    }

    Rectangle {
        id: panel
        visible: !sheet.asking
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: actions.height + 24
        color: "#FF1C1C1E"
        radius: 24
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
        MouseArea { anchors.fill: parent }
        Column {
            id: actions
            y: 8
            width: parent.width
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 4
                radius: 2
                color: "#3DFFFFFF"
            }
            Item { width: 1; height: 12 }
            SheetAction {
                objectName: "modifySceneAction"
                visible: sheet.controller !== null && sheet.controller.hasSceneForSave
                label: L10n.t.trParams("modifySceneAction", {"name": sheet.defaultName})
                onTapped: sheet.modify()
            }
            Rectangle {
                visible: sheet.controller !== null && sheet.controller.hasSceneForSave
                width: parent.width
                height: 1
                color: "#1FFFFFFF"
            }
            SheetAction {
                objectName: "saveAsNewSceneAction"
                label: L10n.t.tr("saveAsNewSceneAction")
                onTapped: {
                    nameField.text = sheet.defaultName
                    sheet.asking = true
                    nameField.forceActiveFocus()
                }
            }
            Item { width: 1; height: 12 }
        }
    }

    component SheetAction: Rectangle {
        id: action
        property string label: ""
        signal tapped()
        width: parent ? parent.width : 0
        height: 18 + 18 + actionText.implicitHeight
        color: actionArea.pressed ? "#14FFFFFF" : "transparent"
        Text {
            id: actionText
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: action.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 17
        }
        MouseArea { id: actionArea; anchors.fill: parent; onClicked: action.tapped() }
    }

    Rectangle {
        id: dialog
        objectName: "saveSceneNameDialog"
        visible: sheet.asking
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 320)
        height: dialogColumn.height + 40
        radius: 20
        color: "#FF2C2C2E"
        MouseArea { anchors.fill: parent }
        Column {
            id: dialogColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 16
            Text {
                text: L10n.t.tr("saveSceneAs")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            TextField {
                id: nameField
                objectName: "saveSceneNameField"
                width: parent.width
                placeholderText: L10n.t.tr("inputSceneName")
                color: "white"
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.38)
                background: Rectangle { color: "#FF3A3A3C"; radius: 8 }
                onAccepted: sheet.submitName(text)
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                PickerRoundButton {
                    objectName: "saveSceneCancel"
                    label: L10n.t.tr("cancel")
                    onClicked: sheet.close()
                }
                PickerRoundButton {
                    objectName: "saveSceneConfirm"
                    label: L10n.t.tr("save")
                    busy: sheet.savingName
                    onClicked: sheet.submitName(nameField.text)
                }
            }
        }
    }
}
