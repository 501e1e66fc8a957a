import QtQuick
import Quorvel.ColorPicker
import Quorvel.L10n

// The point-style dialog of a wheel: bracket or scatter markers. The page
// behind is blurred on the CPU (the software renderer runs no shaders).
Item {
    id: dialog
    objectName: "colorWheelStyleDialog"
    property var wheel: null
    property var backdrop: null
    visible: false

    function show(wheelController, behind) {
        dialog.wheel = wheelController
        dialog.visible = true
        if (behind) {
            behind.grabToImage(function(result) { blur.source = result.image })
        }
    }
    function close() { dialog.visible = false; blur.source = undefined }
    function closeByEscape() { dialog.close() }

    BackdropBlur {
        id: blur
        objectName: "styleDialogBlur"
        anchors.fill: parent
        sigma: 14
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    MouseArea { anchors.fill: parent; onClicked: dialog.close() }

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        height: content.height + 18 + 24
        radius: 24
        color: "#FF232326"
        MouseArea { anchors.fill: parent }
        Column {
            id: content
            x: 20
            y: 18
            width: parent.width - 40
            Item {
                width: parent.width
                height: Math.max(styleTitle.height, doneChip.height)
                Text {
                    id: styleTitle
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.tr("style")
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                Rectangle {
                    id: doneChip
                    objectName: "styleDialogDone"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: doneText.implicitWidth + 32
                    height: doneText.implicitHeight + 12
                    radius: 16
                    color: Qt.rgba(1, 1, 1, 0.15)
                    Text {
                        id: doneText
                        anchors.centerIn: parent
                        text: L10n.t.tr("done")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    MouseArea { anchors.fill: parent; onClicked: dialog.close() }
                }
            }
            Item { width: 1; height: 18 }
            Text {
                anchors.left: parent.left
                text: L10n.t.tr("pointMode")
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Item { width: 1; height: 12 }
            Row {
                width: parent.width
                spacing: 12
                Repeater {
                    model: [0, 1]
                    delegate: Rectangle {
                        id: option
                        required property int modelData
                        readonly property bool selected: dialog.wheel !== null && dialog.wheel.pointMode === modelData
                        objectName: "pointModeOption" + modelData
                        width: (content.width - 12) / 2
                        height: optionColumn.height + 28
                        radius: 16
                        color: selected ? "white" : "#FF333438"
                        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutCubic } }
                        Column {
                            id: optionColumn
                            anchors.centerIn: parent
                            spacing: 8
                            PickerIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 32
                                height: 20
                                name: option.modelData === 0 ? "bracket" : "scatter"
                                color: option.selected ? "black" : "white"
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: L10n.t.tr(option.modelData === 0 ? "bracketLight" : "scatter")
                                textFormat: Text.PlainText
                                color: option.selected ? "black" : "white"
                                font.pixelSize: 13
                                font.weight: option.selected ? Font.Bold : Font.Medium
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (dialog.wheel) dialog.wheel.setPointModeValue(option.modelData)
                        }
                    }
                }
            }
        }
    }
}
