/*
 * Converts an effect preset between its stored model form and the in-memory definition, and turns
 * a definition into the EffectData of its effect. fromModel and toModel are near inverses: ids,
 * keys, colours and numbers cross over field by field, while toModel also derives the section
 * fields from the effect type. Definitions are plain values, so copyWith returns an edited copy
 * and the original is unchanged.
 */
#include "features/color_picker/effects/effect_preset_definition.h"

#include "core/color/hue_temperature_mapper.h"
#include "l10n/translator.h"

#include <stdexcept>

namespace quorvel {

QString EffectPresetDefinition::localizedTitle() const
{
    return tr(title);
}

QString EffectPresetDefinition::localizedSubtitle() const
{
    // An empty subtitle returns an empty string without a lookup, so a preset with no subtitle
    // never sends "" to tr.
    return subtitle.isEmpty() ? QString() : tr(subtitle);
}

XYYColor EffectPresetDefinition::resolvedColor() const
{
    if (defaultColor)
        return *defaultColor;
    if (temperature)
        return XYYColor::fromDisplayRgb(HueTemperatureMapper::temperatureToDisplayColor(*temperature));
    return XYYColor::fromDisplayRgb(accentColor);
}

EffectData EffectPresetDefinition::toEffectData() const
{
    // The colour comes from resolvedColor, so a preset with neither a default colour nor a
    // temperature still carries its accent colour.
    return EffectData{effectType, defaultBrightness, defaultSpeed, true, resolvedColor()};
}

EffectPresetDefinition EffectPresetDefinition::copyWith(const Changes& changes) const
{
    EffectPresetDefinition copy = *this;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.subtitle)
        copy.subtitle = *changes.subtitle;
    if (changes.accentColor)
        copy.accentColor = *changes.accentColor;
    if (changes.defaultBrightness)
        copy.defaultBrightness = *changes.defaultBrightness;
    if (changes.defaultSpeed)
        copy.defaultSpeed = *changes.defaultSpeed;
    // A default colour can be set here but never removed.
    if (changes.defaultColor)
        copy.defaultColor = *changes.defaultColor;
    // Temperature can only be cleared. For candle-warm-white (temperature 6500, no default
    // colour), clearing it makes resolvedColor fall back to the accent colour.
    if (changes.clearTemperature)
        copy.temperature.reset();
    return copy;
}

EffectPresetDefinition EffectPresetDefinition::fromModel(const EffectPresetModel& model)
{
    // A value that does not convert throws before any field is set; readValid in the repository
    // catches this and skips the row.
    const std::optional<EffectType> type = EffectTypes::fromValue(model.effectTypeValue);
    if (!type) {
        throw std::invalid_argument("Invalid argument (effectTypeValue): Unsupported effect type value: "
                                    + std::to_string(model.effectTypeValue));
    }
    EffectPresetDefinition d;
    d.id = model.id;
    d.title = model.titleKey;
    d.subtitle = model.subtitleKey;
    d.effectType = *type;
    switch (model.visualKind) {
    case EffectPresetVisualKindModel::candle: d.visualKind = EffectVisualKind::candle; break;
    case EffectPresetVisualKindModel::fireplace: d.visualKind = EffectVisualKind::fireplace; break;
    // Every other stored kind, customColor included, becomes customColor.
    default: d.visualKind = EffectVisualKind::customColor; break;
    }
    d.accentColor = QColor::fromRgba(model.accentColorValue);
    d.defaultBrightness = model.defaultBrightness;
    d.defaultSpeed = model.defaultSpeed;
    // The colour is restored only when both coordinates are stored; the stored RGB is passed along
    // when present.
    if (model.defaultColorX && model.defaultColorY) {
        std::optional<QColor> rgb;
        if (model.defaultColorRgbValue)
            rgb = QColor::fromRgba(*model.defaultColorRgbValue);
        d.defaultColor = XYYColor::fromDisplayCieXY(QPointF(*model.defaultColorX, *model.defaultColorY), rgb);
    }
    d.temperature = model.temperature;
    d.isCustomColorEntry = model.isCustomColorEntry;
    return d;
}

EffectPresetModel EffectPresetDefinition::toModel(int itemSortOrder) const
{
    EffectPresetModel m;
    m.id = id;
    // The section follows the effect type, not the picture. The fireplace-custom preset (fireplace
    // effect, customColor picture) therefore lands in "fireplace" with section order 2.
    switch (effectType) {
    case EffectType::candle:
        m.sectionKey = QStringLiteral("candle");
        m.sectionTitleKey = QStringLiteral("effect_row_candle");
        m.sectionSortOrder = 1;
        break;
    case EffectType::fireplace:
        m.sectionKey = QStringLiteral("fireplace");
        m.sectionTitleKey = QStringLiteral("effect_row_fireplace");
        m.sectionSortOrder = 2;
        break;
    // Any other effect type goes to the shared "effect" section at 99, after candle (1) and
    // fireplace (2).
    default:
        m.sectionKey = QStringLiteral("effect");
        m.sectionTitleKey = QStringLiteral("lightEffects");
        m.sectionSortOrder = 99;
        break;
    }
    m.titleKey = title;
    m.subtitleKey = subtitle;
    m.effectTypeValue = int(effectType);
    switch (visualKind) {
    case EffectVisualKind::candle: m.visualKind = EffectPresetVisualKindModel::candle; break;
    case EffectVisualKind::fireplace: m.visualKind = EffectPresetVisualKindModel::fireplace; break;
    case EffectVisualKind::customColor: m.visualKind = EffectPresetVisualKindModel::customColor; break;
    }
    m.accentColorValue = accentColor.rgba();
    m.defaultBrightness = defaultBrightness;
    m.defaultSpeed = defaultSpeed;
    // Without a default colour, the coordinates and RGB are left unset here.
    if (defaultColor) {
        m.defaultColorRgbValue = defaultColor->rgbColor().rgba();
        m.defaultColorX = defaultColor->x();
        m.defaultColorY = defaultColor->y();
    }
    m.temperature = temperature;
    m.isCustomColorEntry = isCustomColorEntry;
    m.itemSortOrder = itemSortOrder;
    return m;
}

} // namespace quorvel
