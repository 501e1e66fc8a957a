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
                        id: picture
                        anchors.fill: parent
                        localSource: modelData.localSource || ""
                        remoteUrl: modelData.remoteUrl || ""
                        colors: modelData.colors || []
                        cornerRadius: 21
                        // Drawn by the circle below: no renderer clips a
                        // picture to a circle, the software one least of all.
                        Component.onCompleted: image.visible = false
                    }
                    Canvas {
                        objectName: "libraryPreviewCircle"
                        anchors.fill: parent
                        readonly property var source: picture.image
                        readonly property bool ready: source.status === Image.Ready
                        readonly property real shown: ready ? source.opacity : 0
                        // A canvas draws only pictures it has loaded itself:
                        // until its own copy arrives it draws nothing and
                        // paints again once it has.
                        readonly property string url: ready ? source.source.toString() : ""
                        // How far faded in the picture was at the last paint
                        // that drew it.
                        property real paintedShown: 0
                        onShownChanged: requestPaint()
                        onUrlChanged: requestPaint()
                        onImageLoaded: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            paintedShown = 0
                            if (url === "" || shown <= 0)
                                return
                            if (!isImageLoaded(url)) {
                                loadImage(url)
                                // A picture decoded before comes from
                                // the cache at once, and no
                                // imageLoaded follows.
                                if (!isImageLoaded(url))
                                    return
                            }
                            // Cover the circle, centred. The canvas's copy is
                            // decoded at full size, so only the picture's
                            // proportions are taken from the item.
                            const aspect = source.implicitWidth / Math.max(1, source.implicitHeight)
                            const w = aspect >= 1 ? height * aspect : width
                            const h = aspect >= 1 ? height : width / aspect
                            ctx.globalAlpha = shown
                            ctx.beginPath()
                            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
                            ctx.closePath()
                            ctx.clip()
                            ctx.drawImage(url, (width - w) / 2, (height - h) / 2, w, h)
                            paintedShown = shown
                        }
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
        TwoLineText {
            width: parent.width
            text: L10n.t.tr("sceneLibrary")
            // Shown whole: two lines, and smaller only for a word wider than the tile.
            height: 34
            minimumPixelSize: 10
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
