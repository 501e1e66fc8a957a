#pragma once

#include "core/ble/effect_data.h"
#include "core/ble_protocol/payload_enums.h"
#include "core/color/xyy_color.h"
#include "core/models/effect_preset_model.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quorvel {

// Selects a preset's preview picture.
enum class EffectVisualKind { candle, fireplace, customColor };

// The start values of one of the light's built-in effects, as the effects
// panel and the preset page use them. A value: copies never share state.
struct EffectPresetDefinition {
    QString id;
    // A translation key for shipped presets; the user's own name otherwise
    // (looked up too, which gives it back unchanged).
    QString title;
    QString subtitle;
    EffectType effectType = EffectType::candle;
    EffectVisualKind visualKind = EffectVisualKind::candle;
    QColor accentColor;
    int defaultBrightness = 0;
    int defaultSpeed = 0;
    std::optional<XYYColor> defaultColor;
    std::optional<int> temperature;
    // Never listed in the panel.
    bool isCustomColorEntry = false;

    QString localizedTitle() const;
    QString localizedSubtitle() const;
    // The colour, else the white of the temperature, else the accent colour.
    XYYColor resolvedColor() const;
    EffectData toEffectData() const;

    struct Changes {
        std::optional<QString> title;
        std::optional<QString> subtitle;
        std::optional<QColor> accentColor;
        std::optional<int> defaultBrightness;
        std::optional<int> defaultSpeed;
        std::optional<XYYColor> defaultColor;
        bool clearTemperature = false;
    };
    // Id, effect, picture and the custom-entry mark never change.
    EffectPresetDefinition copyWith(const Changes& changes) const;

    // Throws std::invalid_argument for an effect type value that is not an
    // effect ("Unsupported effect type value").
    static EffectPresetDefinition fromModel(const EffectPresetModel& model);
    EffectPresetModel toModel(int itemSortOrder) const;
};

struct EffectPanelSection {
    QList<EffectPresetDefinition> presets;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::EffectPresetDefinition)
