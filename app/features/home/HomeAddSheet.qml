import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// The header's add sheet: a scene from a photo, a new light, or cancel.
Popup {
    id: sheet
    objectName: "homeAddSheet"
    signal albumChosen()
    signal addLightChosen()

    parent: Overlay.overlay
    modal: true
    dim: true
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 0
    padding: 0
    topPadding: 8
    bottomPadding: 8
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent.height; to: sheet.parent.height - sheet.height; duration: 220; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "y"; to: sheet.parent.height; duration: 180; easing.type: Easing.InCubic } }

    background: Rectangle {
        color: "#1A1B1F"
        radius: 18
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 18
            color: parent.color
        }
    }

    contentItem: Column {
        LayoutMirroring.enabled: L10n.rightToLeft
        LayoutMirroring.childrenInherit: true
        Item {
            width: parent.width
            height: 20
            Rectangle {
                anchors.centerIn: parent
                width: 40
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.3)
            }
        }
        SheetItem {
            objectName: "addSceneFromAlbum"
            label: L10n.t.tr("addSceneFromAlbum")
            onTapped: { sheet.close(); sheet.albumChosen() }
        }
        Divider {}
        SheetItem {
            objectName: "addLight"
            label: L10n.t.tr("addLight")
            onTapped: { sheet.close(); sheet.addLightChosen() }
        }
        Divider {}
        SheetItem {
            objectName: "addSheetCancel"
            label: L10n.t.tr("cancel")
            textColor: Qt.rgba(1, 1, 1, 0.7)
            weight: Font.Normal
            onTapped: sheet.close()
        }
    }

    component SheetItem: Item {
        id: item
        property string label: ""
        property color textColor: "white"
        property int weight: Font.Medium
        signal tapped()
        width: parent ? parent.width : 0
        height: 56
        Text {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: item.label
            textFormat: Text.PlainText
            color: item.textColor
            font.pixelSize: 15
            font.weight: item.weight
        }
        MouseArea {
            anchors.fill: parent
            onClicked: item.tapped()
        }
    }

    component Divider: Item {
        width: parent ? parent.width : 0
        height: 1
        Rectangle {
            x: 16
            width: parent.width - 32
            height: 0.5
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.1)
        }
    }
}
