/*
 * Converts effect presets between model and database record, and builds the shipped preset rows.
 * The visual kind is stored as text through name and its inverse fromName, and fromRecord rejects
 * a row whose text is none of those names. Optional colour and temperature fields are copied
 * between model and record only when present. seedRow derives most of a row's fields from two
 * flags: whether the row belongs to the candle section and whether it is the custom-colour entry.
 */
#include "core/models/effect_preset_model.h"

namespace quorvel {

QString EffectPresetVisualKindModels::name(EffectPresetVisualKindModel kind)
{
    switch (kind) {
    case EffectPresetVisualKindModel::candle: return QStringLiteral("candle");
    case EffectPresetVisualKindModel::fireplace: return QStringLiteral("fireplace");
    case EffectPresetVisualKindModel::customColor: return QStringLiteral("customColor");
    }
    // Reached only for a value outside the three enumerators; the empty name it returns matches
    // nothing in fromName.
    return {};
}

std::optional<EffectPresetVisualKindModel> EffectPresetVisualKindModels::fromName(const QString& name)
{
    // Compares against name() instead of a second table, so the two directions cannot drift apart.
    for (auto kind : {EffectPresetVisualKindModel::candle, EffectPresetVisualKindModel::fireplace,
                      EffectPresetVisualKindModel::customColor}) {
        if (EffectPresetVisualKindModels::name(kind) == name)
            return kind;
    }
    return std::nullopt;
}

EffectPresetRecord EffectPresetModel::toRecord(qint64 createdAt, qint64 updatedAt) const
{
    EffectPresetRecord r;
    r.id = id;
    r.sectionKey = sectionKey;
    r.sectionTitleKey = sectionTitleKey;
    r.sectionSortOrder = sectionSortOrder;
    r.titleKey = titleKey;
    r.subtitleKey = subtitleKey;
    r.effectTypeValue = effectTypeValue;
    r.visualKind = EffectPresetVisualKindModels::name(visualKind);
    r.accentColorValue = accentColorValue;
    r.defaultBrightness = defaultBrightness;
    r.defaultSpeed = defaultSpeed;
    // Absent optionals leave the record fields at their defaults; present ones are widened to
    // qint64.
    if (defaultColorRgbValue)
        r.defaultColorRgbValue = qint64(*defaultColorRgbValue);
    r.defaultColorX = defaultColorX;
    r.defaultColorY = defaultColorY;
    if (temperature)
        r.temperature = qint64(*temperature);
    r.isCustomColorEntry = isCustomColorEntry;
    r.itemSortOrder = itemSortOrder;
    r.createdAt = createdAt;
    r.updatedAt = updatedAt;
    return r;
}

std::optional<EffectPresetModel> EffectPresetModel::fromRecord(const EffectPresetRecord& r)
{
    // An unknown kind text rejects the whole row instead of defaulting it.
    const auto kind = EffectPresetVisualKindModels::fromName(r.visualKind);
    if (!kind)
        return std::nullopt;
    EffectPresetModel m;
    m.id = r.id;
    m.sectionKey = r.sectionKey;
    m.sectionTitleKey = r.sectionTitleKey;
    // Record integers are narrowed with int() and quint32() without any range check.
    m.sectionSortOrder = int(r.sectionSortOrder);
    m.titleKey = r.titleKey;
    m.subtitleKey = r.subtitleKey;
    m.effectTypeValue = int(r.effectTypeValue);
    m.visualKind = *kind;
    m.accentColorValue = quint32(r.accentColorValue);
    m.defaultBrightness = int(r.defaultBrightness);
    m.defaultSpeed = int(r.defaultSpeed);
    if (r.defaultColorRgbValue)
        m.defaultColorRgbValue = quint32(*r.defaultColorRgbValue);
    m.defaultColorX = r.defaultColorX;
    m.defaultColorY = r.defaultColorY;
    if (r.temperature)
        m.temperature = int(*r.temperature);
    m.isCustomColorEntry = r.isCustomColorEntry;
    m.itemSortOrder = int(r.itemSortOrder);
    return m;
}

namespace {

EffectPresetModel seedRow(const char* id, bool candle, int sortOrder, const char* subtitle, quint32 accent,
                          std::optional<quint32> rgb, std::optional<double> x, std::optional<double> y,
                          std::optional<int> temperature, bool customEntry)
{
    EffectPresetModel m;
    m.id = QString::fromLatin1(id);
    // The candle flag picks the section, section order 1 or 2, effect type 1 or 2, and brightness
    // 66 or 214. The custom-entry flag overrides only the title key and the visual kind.
    m.sectionKey = candle ? QStringLiteral("candle") : QStringLiteral("fireplace");
    m.sectionTitleKey = candle ? QStringLiteral("effect_row_candle") : QStringLiteral("effect_row_fireplace");
    m.sectionSortOrder = candle ? 1 : 2;
    m.titleKey = customEntry ? QStringLiteral("effect_custom_color")
                             : (candle ? QStringLiteral("candleLight") : QStringLiteral("fireplaceLight"));
    m.subtitleKey = QString::fromLatin1(subtitle);
    m.effectTypeValue = candle ? 1 : 2;
    m.visualKind = customEntry ? EffectPresetVisualKindModel::customColor
                               : (candle ? EffectPresetVisualKindModel::candle : EffectPresetVisualKindModel::fireplace);
    m.accentColorValue = accent;
    m.defaultBrightness = candle ? 66 : 214;
    m.defaultSpeed = 12;
    m.defaultColorRgbValue = rgb;
    m.defaultColorX = x;
    m.defaultColorY = y;
    m.temperature = temperature;
    m.isCustomColorEntry = customEntry;
    m.itemSortOrder = sortOrder;
    return m;
}

} // namespace

const QList<EffectPresetModel>& defaultEffectPresetModels()
{
    // Built once on first call and then returned by reference. For example, candle-warm-white has
    // no RGB or xy values and carries temperature 6500 instead. fireplace-custom sits in the
    // fireplace section with item order 1, the custom title key and the customColor kind.
    static const QList<EffectPresetModel> rows = {
        seedRow("candle-default", true, 1, "defaultLight", 0xFFF1BA64, 0xFFF1BA64, 0.49, 0.41, {}, false),
        seedRow("candle-orange", true, 2, "effect_variant_orange", 0xFFFFA743, 0xFFFFA743, 0.58, 0.41, {}, false),
        seedRow("candle-warm-white", true, 3, "effect_variant_warm_white", 0xFFFFF0C4, {}, {}, {}, 6500, false),
        seedRow("fireplace-default", false, 4, "defaultLight", 0xFFFF7B3A, 0xFFFF7B3A, 0.59, 0.38, {}, false),
        seedRow("fireplace-purple", false, 5, "effect_variant_purple", 0xFF7C53FF, 0xFF7C53FF, 0.17, 0.06, {}, false),
        seedRow("fireplace-green", false, 6, "effect_variant_green", 0xFF5EE7C9, 0xFF5EE7C9, 0.16, 0.39, {}, false),
        seedRow("fireplace-custom", false, 1, "", 0xFF8D8F96, {}, {}, {}, {}, true),
    };
    return rows;
}

} // namespace quorvel
