import QtQuick
import QtQuick.Controls
import Quorvel.L10n
import Quorvel.Rhythm

// The mode card: the lights' colours as a gradient dimmed by their live
// brightness, the chosen lights' count and power switch, and the master
// brightness slider.
Rectangle {
    id: card
    objectName: "rhythmModeCard"
    property string title: ""
    property int deviceCount: 0
    property bool on: false
    property real brightness: 1.0
    property color accentColor: "#0A65CC"
    property var colors: []
    property real realBrightness: 0
    signal powerToggled(bool value)
    signal cardTapped()
    signal brightnessMoved(real value)
    signal brightnessReleased(real value)

    readonly property var stops: RhythmViewStyle.gradient(colors, on, realBrightness)
    readonly property var glow: RhythmViewStyle.glow(on, realBrightness)

    implicitHeight: 156
    radius: 22
    color: stops.length > 0 ? stops[0] : "#18191D"
    gradient: on ? fill : null

    Gradient {
        id: fill
        orientation: Gradient.Horizontal
        GradientStop { position: 0 / 8; color: card.stops[0] || "#18191D" }
        GradientStop { position: 1 / 8; color: card.stops[1] || "#18191D" }
        GradientStop { position: 2 / 8; color: card.stops[2] || "#18191D" }
        GradientStop { position: 3 / 8; color: card.stops[3] || "#18191D" }
        GradientStop { position: 4 / 8; color: card.stops[4] || "#18191D" }
        GradientStop { position: 5 / 8; color: card.stops[5] || "#18191D" }
        GradientStop { position: 6 / 8; color: card.stops[6] || "#18191D" }
        GradientStop { position: 7 / 8; color: card.stops[7] || "#18191D" }
        GradientStop { position: 8 / 8; color: card.stops[8] || "#18191D" }
    }

    Rectangle {
        objectName: "rhythmModeCardGlow"
        visible: card.glow.visible
        anchors.fill: parent
        anchors.margins: -card.glow.blur / 3
        anchors.topMargin: -card.glow.blur / 3 + 4
        z: -1
        radius: card.radius + card.glow.blur / 3
        color: card.stops[0] || "transparent"
        opacity: card.glow.opacity
    }

    Item {
        id: top
        x: 16
        y: 14
        width: card.width - 32
        height: 52
        MouseArea {
            anchors.fill: parent
            onClicked: card.cardTapped()
        }
        Column {
            anchors.left: parent.left
            anchors.right: power.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "rhythmModeCardTitle"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                text: card.title
                color: "white"
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "rhythmModeCardCount"
                // As wide as the title and aligned by a set side, so that it
                // lines up under it right to left too.
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: L10n.t.trCount("device_count_lights", card.deviceCount)
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13
            }
        }
        Switch {
            id: power
            objectName: "rhythmModeCardPower"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: card.on
            onToggled: card.powerToggled(checked)
        }
    }

    Row {
        id: labels
        x: 16
        y: top.y + top.height + 10
        width: card.width - 32
        Text {
            width: parent.width / 2
            text: L10n.t.tr("brightness")
            color: Qt.rgba(1, 1, 1, 0.75)
            font.pixelSize: 13
        }
        Text {
            objectName: "rhythmModeCardBrightness"
            width: parent.width / 2
            horizontalAlignment: Text.AlignRight
            text: RhythmViewStyle.brightnessText(slider.value)
            color: "white"
            font.pixelSize: 13
            font.bold: true
        }
    }

    Slider {
        id: slider
        objectName: "rhythmModeCardSlider"
        x: 8
        y: labels.y + 20
        width: card.width - 16
        from: 0.1
        to: 1.0
        value: card.brightness
        onMoved: card.brightnessMoved(value)
        onPressedChanged: if (!pressed) card.brightnessReleased(value)
    }
}
