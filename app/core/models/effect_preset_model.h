#pragma once

#include "core/database/database_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

enum class EffectPresetVisualKindModel { candle, fireplace, customColor };

namespace EffectPresetVisualKindModels {
// The stored name ("candle", "fireplace", "customColor").
QString name(EffectPresetVisualKindModel kind);
// Exact names only; anything else is none.
std::optional<EffectPresetVisualKindModel> fromName(const QString& name);
} // namespace EffectPresetVisualKindModels

// One built-in or custom effect preset of the colour picker as one
// `effect_presets` row stores it (without its times).
struct EffectPresetModel {
    QString id;
    QString sectionKey;
    QString sectionTitleKey;
    int sectionSortOrder = 0;
    QString titleKey;
    QString subtitleKey;
    int effectTypeValue = 0;
    EffectPresetVisualKindModel visualKind = EffectPresetVisualKindModel::candle;
    quint32 accentColorValue = 0; // ARGB
    int defaultBrightness = 0;
    int defaultSpeed = 0;
    std::optional<quint32> defaultColorRgbValue;
    std::optional<double> defaultColorX;
    std::optional<double> defaultColorY;
    std::optional<int> temperature;
    bool isCustomColorEntry = false;
    int itemSortOrder = 0;

    bool operator==(const EffectPresetModel&) const = default;

    EffectPresetRecord toRecord(qint64 createdAt, qint64 updatedAt) const;
    // None for a visual kind text that is not one of the three names.
    static std::optional<EffectPresetModel> fromRecord(const EffectPresetRecord& record);
};

// The seven presets the application ships, as rows.
const QList<EffectPresetModel>& defaultEffectPresetModels();

} // namespace quorvel
