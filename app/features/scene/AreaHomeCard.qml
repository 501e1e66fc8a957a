import QtQuick
import QtQuick.Controls
import Quorvel.L10n
import Quorvel.Scene
import Quorvel.Widgets

// One room on the home tab: its icon, name, light count and rhythm state,
// with a switch and a slider that are the card's own (nothing is sent or
// stored). A tap opens the room's page; `detailClosed` follows its close.
// `area` is one entry of AreaListState.areas.
Item {
    id: card
    property var area: ({})
    property int deviceCount: 0
    signal detailClosed()

    property bool _isPowerOn: false
    property real _brightness: 1
    property string _shownMode: ""
    property real _shownBrightness: -1
    readonly property bool _rhythmOn: (area.activeRhythmMode || "off") !== "off"
    readonly property color _cyan: "#00E5FF"

    objectName: "areaHomeCard"
    implicitHeight: content.implicitHeight + 28
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    // A new area keeps the card's own state unless what it follows changed.
    function _follow() {
        const mode = card.area.activeRhythmMode || "off"
        if (mode !== _shownMode) {
            _shownMode = mode
            _isPowerOn = mode !== "off"
        }
        const level = card.area.brightness !== undefined ? card.area.brightness : 1
        if (level !== _shownBrightness) {
            _shownBrightness = level
            _brightness = level
        }
    }
    onAreaChanged: _follow()
    Component.onCompleted: _follow()

    function _open() {
        if (typeof appNavigator === "undefined")
            return
        if (!appNavigator.pushNamed("/area-detail", { "areaId": card.area.id, "areaName": card.area.name }))
            return
        closeWatch.depth = appNavigator.depth
        closeWatch.enabled = true
    }
    Connections {
        id: closeWatch
        property int depth: 0
        enabled: false
        target: typeof appNavigator !== "undefined" ? appNavigator : null
        function onCurrentRouteChanged() {
            if (appNavigator.depth < closeWatch.depth) {
                closeWatch.enabled = false
                card.detailClosed()
            }
        }
    }

    // The lit card's glow.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -6
        radius: 24
        visible: card._isPowerOn
        color: "transparent"
        border.width: 6
        border.color: Qt.rgba(0, 0.898, 1, 0.06)
    }
    GradientFill {
        anchors.fill: parent
        cornerRadius: 18
        colors: card._isPowerOn ? ["#222B42", "#161C2C"]
                                : [Qt.rgba(0x1B / 255, 0x20 / 255, 0x2D / 255, 0.7), Qt.rgba(0x12 / 255, 0x16 / 255, 0x20 / 255, 0.7)]
    }
    Rectangle {
        objectName: "areaCardBorder"
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1.2
        border.color: card._isPowerOn ? Qt.rgba(0, 0.898, 1, 0.4) : Qt.rgba(1, 1, 1, 0.08)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: card._open()
    }

    Column {
        id: content
        x: 16
        y: 14
        width: card.width - 32
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(plate.height, texts.implicitHeight)
            Rectangle {
                id: plate
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 42
                height: 42
                radius: 12
                color: card._isPowerOn ? Qt.rgba(0, 0.898, 1, 0.2) : Qt.rgba(1, 1, 1, 0.06)
                GlyphIcon {
                    objectName: "areaCardIcon"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    glyph: card.area.glyph || 0
                    color: card._isPowerOn ? card._cyan : Qt.rgba(1, 1, 1, 0.6)
                }
            }
            Column {
                id: texts
                anchors.left: plate.right
                anchors.leftMargin: 12
                anchors.right: powerSwitch.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "areaCardName"
                    width: parent.width
                    text: card.area.name || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "areaCardCount"
                    width: parent.width
                    text: L10n.t.trCount("area_card_light_count", card.deviceCount)
                          + (card._rhythmOn ? " • " + L10n.t.tr("area_card_rhythm_running") : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    color: card._isPowerOn ? "#18FFFF" : Qt.rgba(1, 1, 1, 0.38)
                    font.pixelSize: 12
                }
            }
            TileSwitch {
                id: powerSwitch
                objectName: "areaCardSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                scale: 0.85
                material: true
                trackOnColor: Qt.rgba(0, 0.898, 1, 0.5)
                thumbOnColor: card._cyan
                checked: card._isPowerOn
                onToggled: (value) => card._isPowerOn = value
            }
        }
        AreaSlider {
            objectName: "areaCardSlider"
            width: parent.width
            trackHeight: 8
            thumbRadius: 7
            activeColor: card._isPowerOn ? card._cyan : Qt.rgba(1, 1, 1, 0.3)
            inactiveColor: Qt.rgba(1, 1, 1, 0.08)
            value: card._brightness
            onMoved: card._brightness = value
        }
    }
}
