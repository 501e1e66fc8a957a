import QtQuick
import Quorvel.DeviceSettings
import Quorvel.L10n
import Quorvel.Widgets

// The light's turn-on and turn-off fade times.
Item {
    id: page
    objectName: "deviceTimeAdjustPage"
    property var routeArguments: ({})
    readonly property alias adjust: adjust

    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    DeviceSettingsControllers { id: controllers }
    DeviceTimeAdjustState {
        id: adjust
        controller: controllers.sheet
    }

    UnifiedBackground { anchors.fill: parent }

    SettingsPageBar {
        id: appBar
        title: L10n.t.tr("lightFadeTime")
        actionText: L10n.t.tr("done")
        actionName: "fadeDone"
        actionVisible: adjust.hasChanged
        onAction: adjust.save()
    }

    component FadeRow: Column {
        id: fade
        property string label
        property bool turnOn
        property int value
        width: parent.width
        spacing: 8
        Text {
            objectName: (fade.turnOn ? "fadeOn" : "fadeOff") + "Label"
            // As wide as the row, so that it starts over the box's start
            // right to left too.
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: fade.label
            textFormat: Text.PlainText
            color: "#9AA0A6"
            font.pixelSize: 14
        }
        Rectangle {
            width: parent.width
            height: 56
            radius: 12
            color: "#1E2026"
            Text {
                objectName: (fade.turnOn ? "fadeOn" : "fadeOff") + "Value"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.t.tr("duration") + " " + L10n.t.number(fade.value) + " s"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Repeater {
                    model: [["Minus", -1, "\u2212"], ["Plus", 1, "+"]]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: (fade.turnOn ? "fadeOn" : "fadeOff") + modelData[0]
                        width: 36
                        height: 36
                        radius: 18
                        color: Qt.rgba(1, 1, 1, 0.1)
                        Text {
                            anchors.centerIn: parent
                            text: parent.modelData[2]
                            color: "white"
                            font.pixelSize: 20
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: adjust.step(fade.turnOn, parent.modelData[1])
                        }
                    }
                }
            }
        }
    }

    Column {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 20
        FadeRow {
            label: L10n.t.tr("lightOnFadeTime")
            turnOn: true
            value: adjust.open
        }
        FadeRow {
            label: L10n.t.tr("lightOffFadeTime")
            turnOn: false
            value: adjust.close
        }
    }
}
