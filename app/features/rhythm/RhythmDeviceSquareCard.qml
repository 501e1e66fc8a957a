import QtQuick
import Quorvel.L10n
import Quorvel.Rhythm
import Quorvel.Widgets

// A light in the picker: blue-to-pink when picked, faint otherwise, dimmed
// while it cannot be controlled.
Rectangle {
    id: card
    property string deviceId: ""
    property string name: ""
    // The light's picture; the light glyph stands in while it has none.
    property var picture: null
    property bool selected: false
    property bool supported: true
    property bool canControl: true
    property string unsupportedLabel: ""
    signal tapped()

    objectName: "rhythmDeviceCard_" + deviceId
    width: 108
    height: 108
    radius: 18
    border.width: selected ? 2 : 1
    border.color: selected ? "white" : Qt.rgba(1, 1, 1, 0.08)
    color: selected ? "transparent" : Qt.rgba(1, 1, 1, 0.05)
    gradient: selected ? picked : null
    Behavior on border.width { NumberAnimation { duration: 200 } }

    Gradient {
        id: picked
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#007AFF" }
        GradientStop { position: 1; color: "#FF2D55" }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 6
        ScanDeviceIcon {
            objectName: "rhythmDeviceCardIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            Binding on image {
                when: card.picture !== null && card.picture !== undefined
                value: card.picture
            }
            useFallback: true
            color: Qt.rgba(1, 1, 1, card.canControl ? 0.9 : 0.3)
        }
        // Two lines before the name is cut, and the cut keeps its end: the
        // lights beside it often differ only there.
        Text {
            id: nameText
            objectName: "rhythmDeviceCardName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: RhythmViewStyle.cardName(card.name, font, width, 2)
            color: Qt.rgba(1, 1, 1, card.canControl ? 1 : 0.45)
            font.pixelSize: 13
            font.bold: card.selected
        }
        Text {
            visible: !card.supported
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: card.unsupportedLabel !== "" ? card.unsupportedLabel : L10n.t.tr("rhythm_capability_unsupported")
            color: Qt.rgba(1, 1, 1, 0.5)
            font.pixelSize: 11
            // A long label shrinks a little rather than lose its end.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: card.tapped()
    }
}
