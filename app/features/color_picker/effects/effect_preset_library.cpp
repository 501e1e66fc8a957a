/*
 * Declares the shipped presets in code and serves them as one static list, built on first use,
 * with a lookup by id. A single helper fills every field of each preset, so all shipped presets
 * share the same speed and differ only in the arguments given.
 */
#include "features/color_picker/effects/effect_preset_library.h"

namespace quorvel {
namespace {

EffectPresetDefinition preset(const char* id, const char* title, const char* subtitle, EffectType type,
                              EffectVisualKind kind, QRgb accent, int brightness, std::optional<QPointF> xy,
                              std::optional<int> temperature, bool customEntry = false)
{
    EffectPresetDefinition d;
    d.id = QString::fromLatin1(id);
    d.title = QString::fromLatin1(title);
    d.subtitle = QString::fromLatin1(subtitle);
    d.effectType = type;
    d.visualKind = kind;
    d.accentColor = QColor::fromRgba(accent);
    d.defaultBrightness = brightness;
    // Every shipped preset starts at speed 12.
    d.defaultSpeed = 12;
    if (xy)
        d.defaultColor = XYYColor::fromDisplayCieXY(*xy);
    d.temperature = temperature;
    d.isCustomColorEntry = customEntry;
    return d;
}

QList<EffectPanelSection> buildSections()
{
    constexpr auto candle = EffectType::candle;
    constexpr auto fireplace = EffectType::fireplace;
    constexpr auto candleKind = EffectVisualKind::candle;
    constexpr auto fireKind = EffectVisualKind::fireplace;
    // Titles and subtitles are translation keys. The custom entry's empty subtitle makes
    // localizedSubtitle return an empty string.
    return {
        {{
            preset("candle-default", "candleLight", "defaultLight", candle, candleKind, 0xFFF1BA64, 66, QPointF(0.49, 0.41), {}),
            preset("candle-orange", "candleLight", "effect_variant_orange", candle, candleKind, 0xFFFFA743, 66, QPointF(0.58, 0.41), {}),
            preset("candle-warm-white", "candleLight", "effect_variant_warm_white", candle, candleKind, 0xFFFFF0C4, 66, {}, 6500),
            preset("fireplace-default", "fireplaceLight", "defaultLight", fireplace, fireKind, 0xFFFF7B3A, 214, QPointF(0.59, 0.38), {}),
            preset("fireplace-purple", "fireplaceLight", "effect_variant_purple", fireplace, fireKind, 0xFF7C53FF, 214, QPointF(0.17, 0.06), {}),
            preset("fireplace-green", "fireplaceLight", "effect_variant_green", fireplace, fireKind, 0xFF5EE7C9, 214, QPointF(0.16, 0.39), {}),
        }},
        {{
            preset("fireplace-custom", "effect_custom_color", "", fireplace, EffectVisualKind::customColor, 0xFF8D8F96, 214, {}, {}, true),
        }},
    };
}

} // namespace

const QList<EffectPanelSection>& EffectPresetLibrary::sections()
{
    // A function-local static is initialised once, even across threads. The list is never changed
    // afterwards, so the pointers find returns stay valid for the whole process.
    static const QList<EffectPanelSection> sections = buildSections();
    return sections;
}

const EffectPresetDefinition* EffectPresetLibrary::find(const QString& id)
{
    // Linear search over at most seven presets. The ids are distinct, so the first match is the
    // only one.
    for (const EffectPanelSection& section : sections()) {
        for (const EffectPresetDefinition& preset : section.presets) {
            if (preset.id == id)
                return &preset;
        }
    }
    return nullptr;
}

} // namespace quorvel
