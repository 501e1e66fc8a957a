import QtQuick
import Quorvel.Widgets

// The rhythm page's full-screen background: aurora curtains drawn by the
// fragment program "shaders/hue_top_aurora_bg.frag", eased towards the audio
// levels, brightness and colours given. Where no shader can run (the
// software scene graph), or where it would run on the CPU (a software GL
// rasteriser such as llvmpipe, a whole core at rest), it stays a flat
// #0B131C box, logged once. Nothing ticks while the window is not seen.
Item {
    id: visualizer
    property bool isActive: false
    property var colors: []
    property real level1: 0
    property real level2: 0
    property real level3: 0
    property real level4: 0
    property real level5: 0
    // The glow's centre in pixels ("focus" is taken by Item).
    property point focusPoint: Qt.point(0, 0)
    property real brightness: 0
    readonly property alias smoothing: visualizerState
    readonly property bool shaderRuns: GraphicsInfo.api !== GraphicsInfo.Software
                                       && GraphicsInfo.api !== GraphicsInfo.Unknown
                                       && windowWatch.rendererKnown && !windowWatch.softwareRasterizer
    readonly property alias windowWatch: windowWatch

    WindowWatch {
        id: windowWatch
        window: visualizer.Window.window
        onRendererChanged: {
            if (softwareRasterizer)
                visualizerState.reportLoadFailure("the software rasteriser " + rendererName
                                                  + " would draw the shader on the CPU")
        }
    }
    readonly property bool programLoaded: shaderRuns && effectLoader.item !== null
                                          && effectLoader.item.status === ShaderEffect.Compiled

    HueVisualizerState {
        id: visualizerState
        isActive: visualizer.isActive
        programLoaded: visualizer.programLoaded
        shown: windowWatch.shown
        colors: visualizer.colors
        level1: visualizer.level1
        level2: visualizer.level2
        level3: visualizer.level3
        level4: visualizer.level4
        level5: visualizer.level5
        brightness: visualizer.brightness
    }

    Rectangle {
        objectName: "visualizerFallback"
        anchors.fill: parent
        visible: !visualizer.programLoaded
        color: "#0B131C"
    }

    // Made only where the shader runs on a GPU: an effect without its
    // program would sample a source it does not have.
    Loader {
        id: effectLoader
        anchors.fill: parent
        active: visualizer.shaderRuns
        sourceComponent: Component {
            ShaderEffect {
                objectName: "visualizerShader"
                visible: visualizer.programLoaded
                fragmentShader: "qrc:/shaders/hue_top_aurora_bg.frag.qsb"
                readonly property var shown: visualizerState.shownColors
                function channel(i) {
                    const c = shown.length > i ? shown[i] : Qt.rgba(0, 0, 0, 1)
                    return Qt.vector3d(c.r, c.g, c.b)
                }
                property size uSize: Qt.size(width, height)
                property point uFocus: visualizer.focusPoint
                property real uTime: visualizerState.time
                property real uLevel1: visualizerState.smoothedLevels[0]
                property real uLevel2: visualizerState.smoothedLevels[1]
                property real uLevel3: visualizerState.smoothedLevels[2]
                property real uLevel4: visualizerState.smoothedLevels[3]
                property real uLevel5: visualizerState.smoothedLevels[4]
                property real uBrightness: visualizerState.smoothedBrightness
                property vector3d uColor0: channel(0)
                property vector3d uColor1: channel(1)
                property vector3d uColor2: channel(2)
                property vector3d uColor3: channel(3)
                onStatusChanged: {
                    if (status === ShaderEffect.Error)
                        visualizerState.reportLoadFailure(log)
                }
            }
        }
    }

    Component.onCompleted: {
        if (GraphicsInfo.api === GraphicsInfo.Software)
            visualizerState.reportLoadFailure("no shader support on the software renderer")
    }
}
