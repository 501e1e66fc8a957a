import QtQuick
import Quorvel.Widgets

// A scene's colours when it has no picture (grey without colours), and with
// `loading` the faint diagonal sheen shown while a picture is on its way.
Item {
    id: fallback
    property var colors: []
    property bool loading: false
    property real cornerRadius: 12

    GradientFill {
        objectName: "previewFallbackFill"
        anchors.fill: parent
        cornerRadius: fallback.cornerRadius
        colors: fallback.colors
        baseColor: "#9E9E9E"
    }
    GradientFill {
        objectName: "previewLoadingSheen"
        anchors.fill: parent
        visible: fallback.loading
        cornerRadius: fallback.cornerRadius
        colors: [Qt.rgba(1, 1, 1, 0.06), Qt.rgba(0, 0, 0, 0.18)]
    }
}
