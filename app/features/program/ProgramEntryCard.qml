import QtQuick
import QtQuick.Controls
import Quorvel.L10n

// One program of a light: its start as "HH:mm", its kind and a switch. A
// light that cannot be controlled shows the card dimmed and shakes on a tap.
Item {
    id: card
    property var program: ({})
    property bool canControl: true
    signal opened()
    signal toggled(bool enabled)

    readonly property bool wake: program.kind === "wakeUp"
    readonly property bool on: program.enabled === true
    height: 120

    ProgramShake { id: shake }

    Rectangle {
        id: face
        width: parent.width
        height: parent.height
        x: shake.offset
        radius: 18
        opacity: card.canControl ? 1.0 : 0.45
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: !card.on ? "#3A3D46" : card.wake ? "#C77A3A" : "#4B4391"
            }
            GradientStop {
                position: 1
                color: !card.on ? "#2E3038" : card.wake ? "#E6A65A" : "#6A5BC2"
            }
        }
        border.color: Qt.rgba(1, 1, 1, 0.10)

        MouseArea {
            anchors.fill: parent
            onClicked: card.canControl ? card.opened() : shake.start()
        }

        Text {
            objectName: "programCardTime"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 14
            // Written again when the language changes, as the editor's is.
            text: card.program.hour !== undefined ? L10n.t.time(card.program.hour, card.program.minute) : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, card.on ? 1.0 : 0.6)
            font.pixelSize: 30
            font.weight: Font.Bold
        }

        Row {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 14
            anchors.right: toggle.left
            // The switch's box is wider than the track it draws: the title
            // may use the room up to a small gap before the track.
            anchors.rightMargin: Math.max(0, 6 - (toggle.indicator ? toggle.indicator.x : 0))
            spacing: 6
            ProgramIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: card.wake ? "wakeUp" : "goToSleep"
                size: 16
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            Text {
                objectName: "programCardTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 22
                // A kind's name a little too long for the card ("Пробуждение")
                // is set a little smaller rather than cut.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 11
                elide: Text.ElideRight
                text: L10n.t.tr(card.program.titleKey || "")
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }

        Switch {
            id: toggle
            objectName: "programCardSwitch"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
            checked: card.on
            // An unreachable light takes no input: a tap shakes the card.
            checkable: card.canControl
            onClicked: {
                if (!card.canControl) {
                    shake.start()
                    return
                }
                card.toggled(checked)
            }
        }
    }
}
