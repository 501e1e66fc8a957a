import QtQuick
import Quorvel.L10n

// The picker's fourth panel: a row of presets for the candle and for the
// fireplace effect. A tap plays a preset; the selected one opens for editing;
// each row's add card opens a new preset.
Flickable {
    id: panel
    objectName: "effectsPanel"
    property var controller: null
    readonly property int revision: controller ? controller.effectPresetRevision : 0
    contentWidth: width
    contentHeight: rows.height + 16
    clip: true
    boundsBehavior: Flickable.DragOverBounds

    function cards(effectType) {
        panel.revision
        return panel.controller ? panel.controller.effectPresetCards(effectType) : []
    }

    Column {
        id: rows
        x: 4
        y: 8
        width: panel.width - 8
        spacing: 20
        Repeater {
            model: [1, 2]
            delegate: EffectPresetRow {
                required property int modelData
                objectName: "effectPresetRow" + modelData
                width: rows.width
                title: L10n.t.tr(modelData === 1 ? "effect_row_candle" : "effect_row_fireplace")
                addLabel: L10n.t.tr("add") + " " + title
                presets: panel.cards(modelData)
                selectedPresetId: panel.controller ? panel.controller.selectedEffectPresetId : ""
                onSelected: id => panel.controller.applyEffectPresetById(id)
                onOpened: id => panel.controller.openEffectPreset(id)
                onAdded: panel.controller.addEffectPreset(modelData)
            }
        }
    }
}
