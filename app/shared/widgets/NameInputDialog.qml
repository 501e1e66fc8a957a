import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// A name asked for in the app's dark dialog: a title, one field on its own
// box, and cancel and confirm as raised pill buttons, as the colour picker's
// name dialog has them. Enter in the field confirms; Escape cancels.
Popup {
    id: dialog
    property string title: ""
    property string placeholder: ""
    property string confirmLabel: L10n.t.tr("save")
    property alias text: field.text
    // Object names of the parts, for the pages' own tests.
    property string fieldName: ""
    property string cancelName: ""
    property string confirmName: ""
    // Cancel and Escape only close: a page that must know listens to closed.
    signal confirmed(string text)

    function confirm() { dialog.confirmed(field.text) }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(320, (parent ? parent.width : 320) - 48)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    onOpened: field.forceActiveFocus()

    background: Rectangle { color: "#FF2C2C2E"; radius: 20 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    contentItem: Column {
        spacing: 16
        LayoutMirroring.enabled: L10n.rightToLeft
        LayoutMirroring.childrenInherit: true
        Text {
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        TextField {
            id: field
            objectName: dialog.fieldName
            width: parent.width
            placeholderText: dialog.placeholder
            color: "white"
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.38)
            leftPadding: 12
            rightPadding: 12
            background: Rectangle { color: "#FF3A3A3C"; radius: 8 }
            onAccepted: dialog.confirm()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PillButton {
                objectName: dialog.cancelName
                label: L10n.t.tr("cancel")
                onClicked: dialog.close()
            }
            PillButton {
                objectName: dialog.confirmName
                label: dialog.confirmLabel
                onClicked: dialog.confirm()
            }
        }
    }

    component PillButton: Rectangle {
        id: pill
        property string label: ""
        signal clicked()
        implicitWidth: Math.max(64, pillText.implicitWidth + 32)
        implicitHeight: 36
        radius: 20
        color: pillArea.pressed ? "#FF3C3C3C" : "#FF303030"
        Text {
            id: pillText
            anchors.centerIn: parent
            text: pill.label
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        MouseArea { id: pillArea; anchors.fill: parent; onClicked: pill.clicked() }
    }
}
