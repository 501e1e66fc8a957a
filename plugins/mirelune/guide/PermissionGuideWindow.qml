import QtQuick
import QtQuick.Window

// The permission guide: a small floating window over the program's own,
// driven by the `guide` controller. Geometry follows a 380 × 224 panel.
Window {
    id: root
    width: 380
    height: 224
    minimumWidth: 380
    maximumWidth: 380
    minimumHeight: 224
    maximumHeight: 224
    flags: Qt.Tool | Qt.WindowStaysOnTopHint
    color: "#1c1c20"
    title: ""

    readonly property color green: "#34c759"
    readonly property color teal: "#30b0c7"
    readonly property color orange: "#ff9f0a"

    onClosing: guide.windowClosedByUser()

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 18
        color: "#2a2a2e"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)

        Text {
            objectName: "title"
            x: 16; y: 16; width: 348; height: 22
            text: guide.titleText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 15
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }

        Text {
            objectName: "subtitle"
            x: 16; y: 42; width: 348; height: 16
            text: guide.subtitleText
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.68)
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }

        Rectangle {
            objectName: "settingRow"
            x: 18; y: 68; width: 344; height: 50
            radius: 10
            color: Qt.rgba(0.14, 0.14, 0.14, 0.8)
            border.width: 1
            border.color: guide.granted ? Qt.rgba(0.204, 0.78, 0.349, 0.6) : Qt.rgba(1, 1, 1, 0.14)

            Rectangle {
                objectName: "icon"
                x: 12; y: 10; width: 30; height: 30
                radius: 6
                color: root.teal
                Text {
                    anchors.centerIn: parent
                    text: guide.rowName.length > 0 ? guide.rowName.charAt(0).toUpperCase() : ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    font.bold: true
                }
            }
            Text {
                objectName: "rowName"
                x: 50; y: 7; width: parent.width - 105; height: 18
                text: guide.rowName
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "hint"
                x: 50; y: 28; width: parent.width - 105; height: 15
                text: guide.hintText
                textFormat: Text.PlainText
                color: guide.granted ? root.green : root.teal
                font.pixelSize: 11
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            // A still drawing of a switch; it takes no input.
            Rectangle {
                x: parent.width - 44; y: 15; width: 32; height: 20
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.18)
                Rectangle {
                    x: 2; y: 2; width: 16; height: 16
                    radius: 8
                    color: "white"
                }
            }
        }

        Rectangle {
            objectName: "statusDot"
            x: 22; y: 135; width: 7; height: 7
            radius: 3.5
            color: guide.granted ? root.green : root.orange
        }
        Text {
            objectName: "status"
            x: 34; y: 130; width: 330; height: 16
            text: guide.statusText
            textFormat: Text.PlainText
            color: guide.granted ? root.green : Qt.rgba(1, 1, 1, 0.65)
            font.pixelSize: 11
            font.weight: Font.Medium
            elide: Text.ElideRight
        }

        GuideButton {
            objectName: "openSettingsButton"
            x: 18; y: 178
            text: guide.openSettingsText
            onClicked: guide.openSettingsClicked()
        }
        GuideButton {
            objectName: "checkStatusButton"
            x: 195; y: 178
            text: guide.checkStatusText
            isDefault: true
            focus: true
            onClicked: guide.checkPermissionClicked()
        }
    }
}
