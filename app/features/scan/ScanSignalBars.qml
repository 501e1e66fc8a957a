import QtQuick

// Four bars of rising height; the first `level` are lit.
Row {
    id: bars
    property int level: 0
    objectName: "signalBars"

    Repeater {
        model: 4
        delegate: Item {
            required property int index
            width: 4 + 2 * 1.5
            height: 12
            Rectangle {
                objectName: "signalBar" + index
                readonly property bool lit: index < bars.level
                x: 1.5
                anchors.bottom: parent.bottom
                width: 4
                height: 3 * (index + 1)
                radius: 2
                color: lit ? "white" : Qt.rgba(1, 1, 1, 0.3)
            }
        }
    }
}
