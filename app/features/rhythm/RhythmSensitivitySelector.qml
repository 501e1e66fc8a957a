import QtQuick
import Quorvel.L10n

// The four sensitivity steps, each a wave and its label.
Column {
    id: selector
    objectName: "rhythmSensitivitySelector"
    property int currentLevel: 2
    signal changed(int level)
    spacing: 10

    readonly property var options: [
        { level: 1, key: "rhythmSensitivityWeak" },
        { level: 2, key: "rhythmSensitivityNormal" },
        { level: 3, key: "rhythmSensitivityHigh" },
        { level: 4, key: "rhythmSensitivityHighest" }
    ]

    Text {
        width: selector.width
        text: L10n.t.tr("rhythmSensitivity")
        color: "white"
        font.pixelSize: 15
        font.bold: true
    }

    Row {
        width: selector.width
        Repeater {
            model: selector.options
            delegate: Item {
                required property var modelData
                objectName: "sensitivityOption" + modelData.level
                readonly property bool current: selector.currentLevel === modelData.level
                width: selector.width / 4
                height: 64
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 12
                    color: parent.current ? Qt.rgba(0.18, 0.42, 1, 0.22) : Qt.rgba(1, 1, 1, 0.05)
                    border.color: parent.current ? "#2F6BFF" : Qt.rgba(1, 1, 1, 0.08)
                }
                RhythmWaveWidget {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: 48
                    height: 22
                    waveLevel: modelData.level
                    isSelected: parent.current
                }
                // Inside the card's padding: a long word ("Максимальная") is
                // made smaller rather than touching the card's edges.
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 36
                    width: parent.width - 6 - 2 * 6
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    text: L10n.t.tr(modelData.key)
                    color: parent.current ? "white" : Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 12
                    font.bold: parent.current
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: selector.changed(modelData.level)
                }
            }
        }
    }
}
