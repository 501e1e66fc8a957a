import QtQuick
import Quorvel.ColorWheel

// The panel area: one panel per page mode, built when first shown (or warmed
// up 24 ms after the first frame) and kept; only the current one is shown,
// hidden ones are neither painted, hit nor animated.
Item {
    id: host
    objectName: "colorPickerPanelHost"
    property var controller: null
    property var controllers: null
    readonly property int current: controller ? controller.pageMode : 0
    readonly property var available: controller ? controller.availablePageModes : []
    // Mode → true once built; the revision makes the bindings read it again.
    property var built: ({})
    property int builtRevision: 0
    property bool deferredWarmUpScheduled: false
    readonly property var warmUpOrder: [0, 3, 2, 1]

    function isBuilt(mode) { host.builtRevision; return host.built[mode] === true }
    function build(mode) {
        if (host.built[mode] === true)
            return
        host.built[mode] = true
        host.builtRevision++
    }
    function panel(mode) { return panels.itemAt(mode) ? panels.itemAt(mode).item : null }
    function warmUpDeferredPanels() {
        for (let i = 0; i < host.warmUpOrder.length; ++i) {
            const mode = host.warmUpOrder[i]
            if (mode !== host.current && host.available.indexOf(mode) >= 0)
                host.build(mode)
        }
    }

    onCurrentChanged: if (available.indexOf(current) >= 0) build(current)
    Component.onCompleted: if (available.indexOf(current) >= 0) build(current)

    Connections {
        target: host.Window.window
        enabled: !host.deferredWarmUpScheduled
        function onFrameSwapped() {
            host.deferredWarmUpScheduled = true
            warmUp.start()
        }
    }
    Timer {
        id: warmUp
        interval: 24
        onTriggered: host.warmUpDeferredPanels()
    }

    Component {
        id: temperaturePanel
        ColorTemperatureView { controller: host.controllers ? host.controllers.temperature : null }
    }
    Component {
        id: standardPanel
        ColorWheelView { controller: host.controllers ? host.controllers.standardWheel : null }
    }
    Component {
        id: specialPanel
        ColorWheelView { controller: host.controllers ? host.controllers.specialWheel : null }
    }
    Component {
        id: effectPanel
        EffectsPanel { controller: host.controller }
    }

    Repeater {
        id: panels
        model: 4
        delegate: Loader {
            required property int index
            objectName: "pickerPanel" + index
            anchors.fill: parent
            active: host.isBuilt(index)
            visible: index === host.current && host.available.indexOf(index) >= 0
            enabled: visible
            sourceComponent: [temperaturePanel, standardPanel, specialPanel, effectPanel][index]
        }
    }
}
