import QtQuick

// One preset in its row: tapping plays it at once; the selected card is wider
// and carries the edit button that opens the preset's page.
Item {
    id: card
    property var preset: ({})
    property bool isSelected: false
    signal tapped()
    signal opened()

    objectName: "effectCard:" + (preset.id || "")
    width: isSelected ? 168 : 116
    height: 128

    Item {
        id: inner
        anchors.centerIn: parent
        width: card.isSelected ? 156 : 104
        height: 116
        scale: 1.0

        SequentialAnimation {
            id: bounce
            NumberAnimation { target: inner; property: "scale"; to: 1.08; duration: 100; easing.type: Easing.InOutCubic }
            NumberAnimation { target: inner; property: "scale"; to: 1.0; duration: 100; easing.type: Easing.InOutCubic }
        }

        // Shadows of the selected card, drawn as soft dark layers.
        Rectangle {
            visible: card.isSelected
            anchors.left: body.left
            anchors.leftMargin: -4
            y: 8
            width: body.width + 8
            height: body.height + 8
            radius: 26
            color: Qt.rgba(0.02, 0.04, 0.12, 0.22)
        }

        Rectangle {
            id: body
            objectName: "effectCardBody"
            // Anchored, so that right-to-left layouts put it on the right of its edit button.
            anchors.left: parent.left
            width: 104
            height: 116
            radius: 22
            border.width: 1
            border.color: card.isSelected ? "#40FFFFFF" : "#1AFFFFFF"
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop {
                    position: 0
                    color: card.isSelected ? Qt.rgba(card.preset.accent.r, card.preset.accent.g, card.preset.accent.b, 0.96)
                                           : Qt.rgba(1, 1, 1, 0.12)
                }
                GradientStop {
                    position: 1
                    color: card.isSelected ? Qt.rgba(card.preset.accent.r, card.preset.accent.g, card.preset.accent.b, 0.18)
                                           : Qt.rgba(1, 1, 1, 0.08)
                }
            }

            Column {
                anchors.centerIn: parent
                // The texts take the width the rounded corners leave them at
                // their height.
                width: parent.width - 16
                spacing: 0

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 46
                    height: 46
                    EffectPreviewIcon {
                        kind: card.preset.kind !== undefined ? card.preset.kind : 0
                        tint: card.preset.accent !== undefined ? card.preset.accent : "white"
                        size: 46
                        iconSize: 28
                    }
                    PickerIcon {
                        visible: card.isSelected
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        name: "play"
                        color: Qt.rgba(1, 1, 1, 0.92)
                    }
                }
                Item { width: 1; height: 8 }
                // Title and subtitle keep to one line each, so that the card
                // holds its preview: a longer one ("Feu de cheminée",
                // "Éclairage par défaut") is set smaller to be shown whole.
                Text {
                    objectName: "effectCardTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: card.preset.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    lineHeight: 1.1
                }
                Item { width: 1; height: 2; visible: subtitle.visible }
                Text {
                    id: subtitle
                    objectName: "effectCardSubtitle"
                    visible: text !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: card.preset.subtitle || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Qt.rgba(1, 1, 1, 0.68)
                    font.pixelSize: 10
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    lineHeight: 1.1
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    bounce.restart()
                    card.tapped()
                }
            }
        }

        Rectangle {
            objectName: "effectCardEdit"
            visible: card.isSelected
            width: 32
            height: 32
            radius: 16
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(0x6A / 255, 0x6D / 255, 0x72 / 255, 0.96)
            border.width: 1
            border.color: "#40FFFFFF"
            PickerIcon {
                anchors.centerIn: parent
                width: 16
                height: 16
                name: "edit"
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: card.opened()
            }
        }
    }
}
