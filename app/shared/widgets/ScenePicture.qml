import QtQuick
import Quorvel.Widgets

// A catalogue scene's picture: the bundled one, else the network one (https
// only, retried twice), decoded at the shown width in device pixels, over
// its colours while it loads or when it fails. A picture that arrives later
// fades in over 200 ms.
Item {
    id: pic
    property string localSource: ""
    property string remoteUrl: ""
    property var colors: []
    property real cornerRadius: 12
    readonly property int cacheWidth: ScenePreviewTools.cacheImageWidth(Screen.devicePixelRatio)
    readonly property bool hasPicture: localSource !== "" || remoteUrl !== ""
    readonly property alias status: image.status
    // For views that draw the picture themselves (in a circle, say).
    readonly property alias image: image
    readonly property alias retry: retry
    property bool _waited: false

    ScenePreviewFallback {
        objectName: "scenePicturePlaceholder"
        anchors.fill: parent
        cornerRadius: pic.cornerRadius
        colors: pic.colors
        loading: pic.hasPicture
        visible: image.status !== Image.Ready || image.opacity < 1
    }
    SceneImageRetry {
        id: retry
        address: pic.localSource === "" ? pic.remoteUrl : ""
    }
    Image {
        id: image
        objectName: "scenePictureImage"
        anchors.fill: parent
        source: pic.localSource !== "" ? pic.localSource : retry.source
        sourceSize.width: pic.cacheWidth
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // Network pictures are drawn without filtering.
        smooth: pic.localSource !== ""
        opacity: 0
        onStatusChanged: {
            if (status === Image.Loading) {
                pic._waited = true
                opacity = 0
            } else if (status === Image.Ready) {
                if (pic._waited)
                    reveal.restart()
                else
                    opacity = 1
            } else if (status === Image.Error) {
                opacity = 0
                if (pic.localSource === "")
                    retry.loadFailed()
            }
        }
        NumberAnimation on opacity {
            id: reveal
            running: false
            from: 0
            to: 1
            duration: 200
            easing.type: Easing.Bezier
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
}
