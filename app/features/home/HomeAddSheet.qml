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
    // How far the sheet is in, 0 to 1. The transitions move this rather than
    // y, so the sheet's place keeps following its height (its column has not
    // laid out its rows yet when it opens); the height is held at the
    // content's, so the popup never squeezes the sheet to the window's edge.
    property real shown: 0
    x: 0
    y: parent ? parent.height - implicitHeight * shown : 0
    width: parent ? parent.width : 0
    height: implicitHeight
    padding: 0
    topPadding: 8
    bottomPadding: 8
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // Escape reaches only a popup with the focus.
    focus: true

    enter: Transition { NumberAnimation { target: sheet; property: "shown"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { target: sheet; property: "shown"; to: 0; duration: 180; easing.type: Easing.InCubic } }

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
