import QtQuick
import Quorvel.Widgets
import Quorvel.L10n

// The row's way into the scene library: three scenes of the library as
// overlapping circles above its name.
Rectangle {
    id: entry
    objectName: "sceneLibraryEntry"
    property var previews: []
    signal tapped()

    width: 104
    height: 116
    radius: 22
    color: Qt.rgba(1, 1, 1, 0.12)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 26 / 255)
    Accessible.role: Accessible.Button
    Accessible.name: L10n.t.tr("sceneLibrary")

    Column {
        anchors.centerIn: parent
        width: parent.width - 12
        spacing: 12
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: entry.previews.length > 0 ? 74 : 66
            height: 46
            Repeater {
                model: entry.previews
                delegate: Item {
                    required property var modelData
                    required property int index
                    x: 17 * index
                    y: index % 2 === 1 ? 4 : 0
                    width: 42
                    height: 42
                    ScenePicture {
                        anchors.fill: parent
                        localSource: modelData.localSource || ""
                        remoteUrl: modelData.remoteUrl || ""
                        colors: modelData.colors || []
                        cornerRadius: 21
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 21
                        color: "transparent"
                        border.width: 2
                        border.color: "#20232A"
                    }
                }
            }
            HomeIcon {
                visible: entry.previews.length === 0
                anchors.centerIn: parent
                width: 24
                height: 24
                name: "library"
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.t.tr("sceneLibrary")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: entry.tapped()
    }
}
