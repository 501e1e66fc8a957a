import QtQuick
import Quorvel.L10n
import Quorvel.Rhythm

// Advice shown above three lights: rhythm frames share one radio.
Rectangle {
    id: banner
    objectName: "rhythmBleLimitBanner"
    property int lightCount: 0
    visible: RhythmViewStyle.bannerShown(lightCount)
    height: visible ? content.implicitHeight + 24 : 0
    radius: 14
    color: Qt.rgba(1, 0.72, 0.1, 0.14)
    border.color: Qt.rgba(1, 0.72, 0.1, 0.45)

    Column {
        id: content
        x: 12
        y: 12
        width: banner.width - 24
        spacing: 4
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: L10n.t.trCount("rhythm_multi_light_recommend_title", banner.lightCount)
            color: "#FFC24A"
            font.pixelSize: 14
            font.bold: true
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: L10n.t.tr("rhythm_multi_light_recommend_desc")
            color: Qt.rgba(1, 1, 1, 0.75)
            font.pixelSize: 12
        }
        // The "Learn More" link is left out: there is no page for it to open.
    }
}
