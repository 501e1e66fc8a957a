import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// The scene row's name dialog for a copy: opened by the row's controller,
// answered with the trimmed name or cancelled.
Item {
    id: host
    property var scenes: null     // HomeSceneController
    readonly property alias nameDialog: nameDialog

    Connections {
        target: host.scenes
        function onSceneNameRequested(current) {
            nameField.text = current
            nameDialog.open()
        }
    }

    Dialog {
        id: nameDialog
        objectName: "sceneNameDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(320, (parent ? parent.width : 320) - 48)
        modal: true
        title: L10n.t.tr("saveSceneAs")
        closePolicy: Popup.CloseOnEscape
        property bool answered: false
        onOpened: { answered = false; nameField.forceActiveFocus() }
        onClosed: if (!answered && host.scenes) host.scenes.cancelSceneName()

        function save() {
            if (nameField.text.trim() === "")
                return
            answered = true
            close()
            host.scenes.answerSceneName(nameField.text)
        }

        background: Rectangle { color: "#2A2C33"; radius: 16 }
        header: Text {
            padding: 20
            bottomPadding: 8
            text: nameDialog.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 17
            font.bold: true
        }
        contentItem: TextField {
            id: nameField
            objectName: "sceneNameField"
            placeholderText: L10n.t.tr("inputSceneName")
            color: "white"
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.38)
            // A dark box of its own: the style's white one hid the white text.
            background: Rectangle { color: "#FF3A3A3C"; radius: 8 }
            onAccepted: nameDialog.save()
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 12
            spacing: 8
            Button {
                objectName: "sceneNameSave"
                text: L10n.t.tr("save")
                flat: true
                onClicked: nameDialog.save()
            }
            Button {
                objectName: "sceneNameCancel"
                text: L10n.t.tr("cancel")
                flat: true
                onClicked: nameDialog.close()
            }
        }
    }
}
