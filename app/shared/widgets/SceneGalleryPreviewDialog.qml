import QtQuick
import QtQuick.Controls
import Quorvel.Widgets
import Quorvel.L10n

// The full-screen gallery over the library's scenes: one card per page,
// paged sideways, each previewed on the lights by the page. Confirming waits
// for the page (finishConfirm) before another confirm is taken.
Item {
    id: gallery
    objectName: "sceneGallery"
    property var scenes: []           // ScenePreview card data
    property int initialIndex: 0
    property string confirmText: ""
    readonly property int currentIndex: _index
    readonly property var currentScene: scenes.length > 0 ? scenes[_index] : null
    property bool confirming: false
    property int _index: ScenePreviewTools.clampGalleryIndex(initialIndex, scenes.length)
    signal closeRequested()
    signal confirmRequested(int index)
    signal pageChanged(int index)

    function finishConfirm() { confirming = false }
    function confirm() {
        if (confirming || !currentScene)
            return
        confirming = true
        confirmRequested(_index)
    }
    // Escape closes it as its close button does (an open credits sheet,
    // above it, takes Escape first).
    function closeByEscape() { gallery.closeRequested() }
    function openCredits() {
        if (currentScene && currentScene.hasCredits)
            credits.open(currentScene)
    }

    BackdropBlur {
        id: backdrop
        objectName: "galleryBackdrop"
        anchors.fill: parent
        sigma: 14
        hide: gallery
        Component.onCompleted: Qt.callLater(capture) // once the dialog is in its window
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: gallery.closeRequested()
    }

    Item {
        id: topRow
        x: 20
        y: 16
        width: parent.width - 40
        height: 36
        Item {
            objectName: "creditsButton"
            anchors.left: parent.left
            visible: gallery.currentScene !== null && gallery.currentScene.hasCredits === true
            width: 36
            height: 36
            Rectangle { y: 2; width: 36; height: 36; radius: 18; color: Qt.rgba(0, 0, 0, 0.3) }
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: Qt.rgba(0x2C / 255, 0x2D / 255, 0x33 / 255, 0.8)
                Text {
                    anchors.centerIn: parent
                    text: "\u00a9"
                    color: "white"
                    font.pixelSize: 18
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: gallery.openCredits()
            }
        }
        Item {
            objectName: "galleryClose"
            anchors.right: parent.right
            width: 36
            height: 36
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: Qt.rgba(0x2C / 255, 0x2D / 255, 0x33 / 255, 0.8)
                Text {
                    anchors.centerIn: parent
                    text: "\u2715"
                    color: "white"
                    font.pixelSize: 16
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: gallery.closeRequested()
            }
        }
    }

    ListView {
        id: pages
        objectName: "galleryPages"
        anchors.centerIn: parent
        width: parent.width
        height: 410
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        readonly property real pageWidth: width * 0.78
        preferredHighlightBegin: (width - pageWidth) / 2
        preferredHighlightEnd: (width + pageWidth) / 2
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        model: gallery.scenes.length
        currentIndex: gallery._index
        // The fractional page under the centre.
        readonly property real page: pageWidth > 0 ? (contentX - originX + preferredHighlightBegin) / pageWidth : 0
        onCurrentIndexChanged: {
            if (currentIndex < 0 || currentIndex === gallery._index)
                return
            gallery._index = currentIndex
            gallery.pageChanged(currentIndex)
        }
        delegate: Item {
            id: page
            required property int index
            readonly property var scene: gallery.scenes[index]
            readonly property real scale_: pages.moving || pages.flicking
                ? ScenePreviewTools.cardScale(pages.page, index)
                : (index === gallery._index ? 1.0 : 0.9)
            width: pages.pageWidth
            height: pages.height
            Item {
                id: cardFrame
                objectName: "galleryCard"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                scale: page.scale_
                opacity: ScenePreviewTools.cardOpacity(page.scale_)
                Rectangle {
                    anchors.fill: parent
                    anchors.topMargin: 8
                    anchors.bottomMargin: -8
                    radius: 24
                    color: Qt.rgba(0, 0, 0, 0.2)
                }
                Rectangle {
                    id: cardBox
                    anchors.fill: parent
                    radius: 20
                    color: "#1E1F24"
                    clip: true
                    MouseArea { anchors.fill: parent } // taps on the card do not close the gallery
                    Item {
                        id: top
                        width: parent.width
                        height: 175
                        ScenePicture {
                            id: picture
                            anchors.fill: parent
                            cornerRadius: 20
                            localSource: page.scene.localSource || ""
                            remoteUrl: page.scene.remoteUrl || ""
                            colors: page.scene.colors || []
                            // Drawn by the rounded canvas below: the card sits
                            // on a blurred backdrop, so its corners cannot be
                            // painted over in one colour.
                            Component.onCompleted: image.visible = false
                        }
                        Canvas {
                            objectName: "galleryCardPicture"
                            anchors.fill: parent
                            readonly property var source: picture.image
                            readonly property bool ready: source.status === Image.Ready
                            readonly property real shown: ready ? source.opacity : 0
                            readonly property string url: ready ? source.source.toString() : ""
                            property real paintedShown: 0
                            onShownChanged: requestPaint()
                            onUrlChanged: requestPaint()
                            onImageLoaded: requestPaint()
                            onWidthChanged: requestPaint()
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
                                // Cover the box, centred, within the card's
                                // rounded top corners.
                                const aspect = source.implicitWidth / Math.max(1, source.implicitHeight)
                                const boxAspect = width / Math.max(1, height)
                                const w = aspect >= boxAspect ? height * aspect : width
                                const h = aspect >= boxAspect ? height : width / aspect
                                const r = 20
                                ctx.globalAlpha = shown
                                ctx.beginPath()
                                ctx.moveTo(0, height)
                                ctx.lineTo(0, r)
                                ctx.arc(r, r, r, Math.PI, 1.5 * Math.PI)
                                ctx.lineTo(width - r, 0)
                                ctx.arc(width - r, r, r, 1.5 * Math.PI, 2 * Math.PI)
                                ctx.lineTo(width, height)
                                ctx.closePath()
                                ctx.clip()
                                ctx.drawImage(url, (width - w) / 2, (height - h) / 2, w, h)
                                paintedShown = shown
                            }
                        }
                        GradientFill {
                            anchors.fill: parent
                            begin: Qt.point(0, 1)
                            end: Qt.point(0, -1)
                            colors: [Qt.rgba(0, 0, 0, 0.85), Qt.rgba(0, 0, 0, 0.2), "transparent"]
                            positions: [0, 0.45, 1]
                        }
                        Rectangle {
                            visible: page.scene.presetBadge === true
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            y: 12
                            width: galleryBadge.implicitWidth + 14
                            height: galleryBadge.implicitHeight + 4
                            radius: 10
                            color: Qt.rgba(1, 1, 1, 0.28)
                            Text { id: galleryBadge; anchors.centerIn: parent; text: "24H"; color: "white"; font.pixelSize: 11 }
                        }
                        Text {
                            objectName: "galleryCardName"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            // Set, so that it is mirrored: a Latin name keeps
                            // to the start edge right to left too.
                            horizontalAlignment: Text.AlignLeft
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 10
                            text: page.scene.name || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: "white"
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                    }
                    Column {
                        anchors.top: top.bottom
                        anchors.topMargin: 16
                        width: parent.width
                        spacing: 12
                        Text {
                            objectName: "galleryCardColorsTitle"
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            text: L10n.t.tr("Scene colors")
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.7)
                            font.pixelSize: 13
                        }
                        ScenePreviewDots {
                            anchors.horizontalCenter: parent.horizontalCenter
                            dots: page.scene.colors || []
                        }
                    }
                    // The card's rounded bottom corners: a square top half
                    // over a bar rounded like the card.
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 76
                        radius: 20
                        color: "#191A1E"
                        Rectangle { width: parent.width; height: parent.height / 2; color: parent.color }
                        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
                        Rectangle {
                            objectName: "galleryConfirm"
                            anchors.centerIn: parent
                            width: Math.max(140, confirmLabel.implicitWidth + 40)
                            height: 44
                            radius: 22
                            color: "#353538"
                            Text {
                                id: confirmLabel
                                anchors.centerIn: parent
                                visible: !gallery.confirming
                                text: gallery.confirmText
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 15
                            }
                            BusyIndicator {
                                objectName: "galleryConfirming"
                                anchors.centerIn: parent
                                visible: gallery.confirming
                                running: visible
                                implicitWidth: 24
                                implicitHeight: 24
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: gallery.confirm()
                            }
                        }
                    }
                }
            }
        }
    }

    SceneCreditsSheet {
        id: credits
        anchors.fill: parent
    }
}
