import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// Tells the user that a newer build exists, shows its version and release
// notes, and opens its download in the browser.
Popup {
    id: dialog
    objectName: "appUpdateDialog"
    property QtObject dialogState: null

    modal: true
    focus: true
    dim: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (Overlay.overlay ? Overlay.overlay.width : 420) - 48)
    height: Math.min(content.implicitHeight + 48, (Overlay.overlay ? Overlay.overlay.height : 780) - 48)
    padding: 0

    Overlay.modal: Rectangle {
        objectName: "appUpdateScrim"
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    background: Rectangle {
        radius: 20
        color: "#1E2026"
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
    }

    onClosed: if (dialogState) dialogState.close()

    Connections {
        target: dialog.dialogState
        function onCloseRequested() { dialog.close() }
    }

    contentItem: Flickable {
        id: scroller
        objectName: "appUpdateScroller"
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 24

            Item {
                width: parent.width
                height: Math.max(titleColumn.implicitHeight, closeButton.height)

                Column {
                    id: titleColumn
                    anchors.left: parent.left
                    anchors.right: closeButton.left
                    anchors.rightMargin: 12
                    spacing: 4
                    Text {
                        objectName: "appUpdateTitle"
                        width: parent.width
                        text: L10n.t.tr("update_dialog_title")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "white"
                        font.pixelSize: 20
                        font.weight: 600
                    }
                    Text {
                        objectName: "appUpdateVersion"
                        width: parent.width
                        text: "v" + (dialog.dialogState ? dialog.dialogState.version : "")
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 14
                    }
                }

                AbstractButton {
                    id: closeButton
                    objectName: "appUpdateCloseButton"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    width: 36
                    height: 36
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.t.tr("dialog_close_tooltip")
                    onClicked: if (dialog.dialogState) dialog.dialogState.close()
                    background: Rectangle {
                        radius: 18
                        color: closeButton.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                    }
                    contentItem: Item {
                        Repeater {
                            model: [45, -45]
                            Rectangle {
                                required property int modelData
                                anchors.centerIn: parent
                                width: 16
                                height: 2
                                radius: 1
                                rotation: modelData
                                color: "white"
                            }
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 12
                Text {
                    objectName: "appUpdateNotesHeading"
                    text: L10n.t.tr("release_notes")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    font.weight: 600
                }
                Flickable {
                    id: notesBox
                    objectName: "appUpdateNotesBox"
                    width: parent.width
                    height: Math.min(240, notes.implicitHeight)
                    contentWidth: width
                    contentHeight: notes.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Text {
                        id: notes
                        objectName: "appUpdateNotes"
                        width: notesBox.width
                        readonly property string releaseNotes: dialog.dialogState ? dialog.dialogState.releaseNotes : ""
                        text: releaseNotes !== "" ? releaseNotes : L10n.t.tr("desktop_update_no_release_notes")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.6
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: 14
                    }
                }
            }

            AbstractButton {
                id: updateButton
                objectName: "appUpdateButton"
                width: parent.width
                height: 48
                enabled: dialog.dialogState ? !dialog.dialogState.opening : false
                onClicked: dialog.dialogState.handleUpdate()
                background: Rectangle {
                    radius: 12
                    color: "#007AFF"
                    opacity: updateButton.enabled ? (updateButton.pressed ? 0.8 : 1.0) : 0.5
                }
                contentItem: Text {
                    text: L10n.t.tr("update_now")
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "white"
                    font.pixelSize: 16
                    font.weight: 600
                }
            }
        }
    }
}
