import QtQuick
import Quorvel.Widgets

// A soft colour atmosphere made from the colours the lights show: a base,
// one linear and two radial layers of those colours, a vignette, and the
// child on top. A new set of colours cross-fades in over 600 ms. The layers
// are drawn unblurred: they are smooth gradients already.
Item {
    id: atmosphere
    property var colors: []
    property real intensity: 0.22
    property bool animate: false
    property real animationSpeed: 8
    property real blurSigma: 75
    property point begin: Qt.point(-1, -1)
    property point end: Qt.point(1, 1)
    property color baseColor: "#20232A"
    default property alias content: childHolder.data
    readonly property alias palette: palette
    // The layers are smooth gradients: painted at a quarter of the size in
    // each direction and scaled up with smoothing, they look the same and
    // cost a sixteenth of the pixels. Each set is flattened into one opaque
    // picture, so that a frame repainting part of the page copies it rather
    // than scaling and blending every layer again.
    readonly property real layerScale: 0.25
    readonly property var vignette: ({
        begin: Qt.point(-1, -1),
        end: Qt.point(1, 1),
        colors: ["transparent", Qt.rgba(0x20 / 255, 0x23 / 255, 0x2A / 255, 0.4),
                 Qt.rgba(0x20 / 255, 0x23 / 255, 0x2A / 255, 0.85), "#20232A"],
        positions: [0, 0.35, 0.7, 0.95]
    })

    AtmospherePalette {
        id: palette
        colors: atmosphere.colors
        intensity: atmosphere.intensity
    }

    Rectangle {
        objectName: "atmosphereBase"
        anchors.fill: parent
        color: atmosphere.baseColor
    }

    // Two sets of layers take turns: a new key fills the idle set, which
    // fades in while the other fades out.
    property int shownSet: 0
    // The first colours show at once; later ones cross-fade.
    property bool fades: false
    component LayerSet: GradientStack {
        id: layerSet
        property var linear: []
        property var radial1: []
        property var radial2: []
        property string key: ""
        property bool shown: false
        objectName: "atm_layers_" + key
        anchors.fill: parent
        opacity: shown ? 1 : 0
        visible: opacity > 0
        // The set fading in is drawn over the one fading out.
        z: shown ? 1 : 0
        Behavior on opacity {
            enabled: atmosphere.fades
            NumberAnimation {
                duration: 600
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
        }
        baseColor: atmosphere.baseColor
        layerScale: atmosphere.layerScale
        layers: [
            { begin: atmosphere.begin, end: atmosphere.end, colors: linear, positions: [0, 0.4, 0.75, 1] },
            { radial: true, center: Qt.point(-0.6, -0.7), radius: 1.6, colors: radial1, positions: [0, 0.6, 1] },
            { radial: true, center: Qt.point(0.8, -0.8), radius: 1.4, colors: radial2, positions: [0, 0.55, 1] },
            atmosphere.vignette
        ]
    }
    LayerSet {
        id: setA
        shown: atmosphere.shownSet === 0
    }
    LayerSet {
        id: setB
        shown: atmosphere.shownSet === 1
    }

    function showPalette() {
        const current = shownSet === 0 ? setA : setB
        if (current.key === palette.key)
            return
        const next = shownSet === 0 ? setB : setA
        next.key = palette.key
        next.linear = palette.linearColors
        next.radial1 = palette.firstRadialColors
        next.radial2 = palette.secondRadialColors
        shownSet = 1 - shownSet
    }
    Connections {
        target: palette
        function onPaletteChanged() { atmosphere.showPalette() }
    }
    Component.onCompleted: {
        showPalette()
        fades = true
    }

    Item {
        id: childHolder
        anchors.fill: parent
        z: 2
    }
}
