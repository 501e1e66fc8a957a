import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// The scene row's name dialog for a copy: opened by the row's controller,
// answered with the trimmed name or cancelled. A copy the disk refuses asks
// again with the name as typed.
Item {
    id: host
    property var scenes: null     // HomeSceneController
    readonly property alias nameDialog: nameDialog

    Connections {
        target: host.scenes
        function onSceneNameRequested(current) {
            nameDialog.text = current
            nameDialog.open()
        }
    }

    NameInputDialog {
        id: nameDialog
        objectName: "sceneNameDialog"
        title: L10n.t.tr("saveSceneAs")
        placeholder: L10n.t.tr("inputSceneName")
        confirmLabel: L10n.t.tr("save")
        fieldName: "sceneNameField"
        cancelName: "sceneNameCancel"
        confirmName: "sceneNameSave"
        property bool answered: false
        onOpened: answered = false
        onClosed: if (!answered && host.scenes) host.scenes.cancelSceneName()
        onConfirmed: text => {
            if (text.trim() === "")
                return
            answered = true
            close()
            host.scenes.answerSceneName(text)
        }
    }
}
