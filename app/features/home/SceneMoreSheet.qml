import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// A selected scene's more actions: copy or delete.
Popup {
    id: sheet
    objectName: "sceneMoreSheet"
    property int sceneId: 0
    signal copyChosen(int sceneId)
    signal deleteChosen(int sceneId)

    parent: Overlay.overlay
    modal: true
    dim: true
    x: 0
    // Placed by the content's height, and held at it: the column has not laid
    // out its actions when the sheet opens, and a place taken from the height
    // the popup had then would leave it below the window.
    y: parent ? parent.height - implicitHeight : 0
    width: parent ? parent.width : 0
    height: implicitHeight
    leftPadding: 20
    rightPadding: 20
    topPadding: 12
    bottomPadding: 24
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // Escape reaches only a popup with the focus.
    focus: true

    background: Rectangle {
        color: "#1C1C1E"
        radius: 24
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            color: parent.color
        }
    }

    contentItem: Column {
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.24)
        }
        Item { width: 1; height: 16 }
        MoreAction {
            objectName: "sceneMoreCopy"
            label: L10n.t.tr("copy")
            textColor: "white"
            onTapped: { const id = sheet.sceneId; sheet.close(); sheet.copyChosen(id) }
        }
        Item { width: 1; height: 12 }
        MoreAction {
            objectName: "sceneMoreDelete"
            label: L10n.t.tr("delete")
            textColor: "#FF5252"
            onTapped: { const id = sheet.sceneId; sheet.close(); sheet.deleteChosen(id) }
        }
    }

    component MoreAction: Rectangle {
        id: action
        property string label: ""
        property color textColor: "white"
        signal tapped()
        width: parent ? parent.width : 0
        height: text.implicitHeight + 32
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.08)
        Text {
            id: text
            anchors.centerIn: parent
            text: action.label
            textFormat: Text.PlainText
            color: action.textColor
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        MouseArea {
            anchors.fill: parent
            onClicked: action.tapped()
        }
    }
}
