import QtQuick

// A preset's round preview: its picture tinted with the colour, or, for the
// custom-colour kind and when the picture cannot be read, a dark circle
// holding the kind's icon in the colour.
Item {
    id: preview
    // 0 candle, 1 fireplace, 2 custom colour.
    property int kind: 0
    property color tint: "white"
    property real size: 46
    property real iconSize: 28
    readonly property string kindName: kind === 0 ? "candle" : (kind === 1 ? "fireplace" : "")
    readonly property bool showsPicture: picture.status === Image.Ready
    width: size
    height: size

    Rectangle {
        objectName: "effectPreviewFallback"
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.28)
        visible: !preview.showsPicture
        PickerIcon {
            anchors.centerIn: parent
            width: preview.iconSize
            height: preview.iconSize
            name: preview.kind === 0 ? "candle" : (preview.kind === 1 ? "fireplace" : "add")
            color: preview.tint
        }
    }

    Image {
        id: picture
        objectName: "effectPreviewPicture"
        anchors.fill: parent
        visible: preview.showsPicture
        sourceSize: Qt.size(Math.ceil(preview.size * 2), Math.ceil(preview.size * 2))
        smooth: true
        mipmap: true
        asynchronous: false
        cache: true
        source: preview.kindName === "" ? ""
              : "image://effectpreview/" + preview.kindName + "/" + preview.tint.toString().substring(1)
    }
}
