import QtQuick
import Quorvel.Program
import Quorvel.L10n
import Quorvel.Widgets

// "/program/function-picker": which kind of program to create.
Item {
    id: page
    objectName: "programFunctionPickerPage"
    property var routeArguments: ({})

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    ProgramPickerState {
        id: picker
        routeArguments: page.routeArguments
    }

    UnifiedBackground {
        id: pageBackground
        anchors.fill: parent
    }

    ProgramTitleBar {
        id: titleBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.t.tr("programChooseFunction")
    }

    Flickable {
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        contentHeight: cards.implicitHeight + 20 + 24
        clip: true

        Column {
            id: cards
            x: 16
            y: 20
            width: parent.width - 32
            spacing: 16

            Repeater {
                model: picker.functions
                delegate: Item {
                    id: card
                    required property var modelData
                    objectName: "programFunctionCard:" + modelData.kind
                    width: cards.width
                    height: 176

                    Rectangle {
                        anchors.fill: parent
                        radius: 22
                        color: "#2A2D36"
                        clip: true
                        Image {
                            anchors.fill: parent
                            source: "qrc:/" + card.modelData.image
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: false
                        }
                        Rectangle {
                            anchors.fill: parent
                            gradient: Gradient {
                                GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.05) }
                                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.7) }
                            }
                        }
                    }
                    // The software renderer clips the picture square, so the
                    // corners are covered in the page's colour; the frame on top.
                    CornerMask {
                        objectName: "programFunctionCardCorners"
                        anchors.fill: parent
                        radius: 22
                        color: pageBackground.color
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 22
                        color: "transparent"
                        border.color: Qt.rgba(1, 1, 1, 0.12)
                    }

                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 22
                        spacing: 4
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: L10n.t.tr(card.modelData.titleKey)
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 24
                            font.weight: Font.Bold
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: L10n.t.tr(card.modelData.subtitleKey)
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.8)
                            font.pixelSize: 14
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: picker.chooseFunction(card.modelData.type)
                    }
                }
            }
        }
    }
}
