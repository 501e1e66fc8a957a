import QtQuick
import QtQuick.Controls
import Quorvel.Widgets

// The palette found in a photo: the photo, its colours as dots (with the
// white of the colour temperature when there are five), and one confirm
// button. Without colours yet, only a progress ring.
Item {
    id: dialog
    objectName: "universalSceneDialog"
    property url photoSource: ""
    property var colors: []           // XyyColorData-like {x, y} or display colours
    property int colorTemperature: 4000
    property string confirmText: ""
    signal confirmed()
    signal closeRequested()
    readonly property var _dots: ScenePreviewTools.previewDots(colors, colorTemperature)

    BackdropBlur {
        anchors.fill: parent
        sigma: 14
        hide: dialog
        Component.onCompleted: Qt.callLater(capture) // once the dialog is in its window
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    // A tap on the backdrop closes the dialog where its host allows it;
    // otherwise it is taken without acting.
    property bool closesOnOutsideTap: false
    // Escape closes it as its close button does.
    function closeByEscape() { dialog.closeRequested() }
    MouseArea {
        anchors.fill: parent
        onClicked: if (dialog.closesOnOutsideTap) dialog.closeRequested()
    }

    Rectangle {
        id: card
        objectName: "paletteCard"
        anchors.centerIn: parent
        width: 300
        height: body.implicitHeight
        radius: 20
        color: "#1A1A1A"
        clip: true
        MouseArea { anchors.fill: parent } // taps on the card stay in it

        Column {
            id: body
            width: parent.width
            BusyIndicator {
                objectName: "paletteLoading"
                visible: dialog.colors.length === 0
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 40
                bottomPadding: 40
            }
            Item {
                visible: dialog.colors.length > 0
                width: parent.width
                height: visible ? 150 : 0
                Image {
                    objectName: "palettePhoto"
                    anchors.fill: parent
                    source: dialog.photoSource
                    sourceSize.width: Math.round(parent.width * Screen.devicePixelRatio)
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                CornerMask {
                    anchors.fill: parent
                    radius: 20
                    topOnly: true
                    color: "#1A1A1A"
                }
            }
            Rectangle {
                visible: dialog.colors.length > 0
                width: parent.width
                height: visible ? dots.implicitHeight + 48 : 0
                color: "#1F1F1F"
                ScenePreviewDots {
                    id: dots
                    objectName: "paletteDots"
                    anchors.centerIn: parent
                    dots: dialog._dots.dots
                    white: dialog._dots.white
                }
            }
            Rectangle {
                visible: dialog.colors.length > 0
                width: parent.width
                height: visible ? 16 + 44 + 24 : 0
                color: "#1C1C20"
                Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.06) }
                Rectangle {
                    objectName: "paletteConfirm"
                    x: (parent.width - width) / 2
                    y: 16
                    width: 120
                    height: 44
                    radius: 22
                    color: "#353538"
                    Text {
                        anchors.centerIn: parent
                        width: parent.width - 12
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: dialog.confirmText
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 15
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: dialog.confirmed()
                    }
                }
            }
        }
        Item {
            objectName: "paletteClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            width: 32
            height: 32
            Rectangle { y: 1; width: 32; height: 32; radius: 16; color: Qt.rgba(0, 0, 0, 0.3) }
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: "#3A3A3A"
                Text { anchors.centerIn: parent; text: "\u2715"; color: "white"; font.pixelSize: 14 }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: dialog.closeRequested()
            }
        }
    }
}
