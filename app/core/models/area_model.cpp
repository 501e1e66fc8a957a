/*
 * Maps an area's icon key to a font glyph code and converts an area between its model form and its
 * database record, with times stored as milliseconds since the epoch.
 */
#include "core/models/area_model.h"

#include <QHash>

namespace quorvel {

int AreaModel::iconDataForKey(const QString& iconKey)
{
    // Some pairs of keys share one glyph code, so an icon name and its room type show the same
    // glyph.
    static const QHash<QString, int> glyphs = {
        {QStringLiteral("sofa"), 63018},   {QStringLiteral("living_room"), 63018},
        {QStringLiteral("bed"), 62900},    {QStringLiteral("bedroom"), 62900},
        {QStringLiteral("bear"), 983623},  {QStringLiteral("kids"), 983623},
        {QStringLiteral("tv"), 983645},    {QStringLiteral("entertainment"), 983645},
        {QStringLiteral("work"), 63073},   {QStringLiteral("office"), 63073},
        {QStringLiteral("dining"), 983304}, {QStringLiteral("kitchen"), 983304},
        {QStringLiteral("bbq"), 63123},    {QStringLiteral("outdoor"), 63123},
        {QStringLiteral("stair"), 983501},
    };
    // Any key that is not in the table gets the fallback code.
    return glyphs.value(iconKey, 63573);
}

int AreaModel::iconData() const
{
    return iconDataForKey(iconKey);
}

AreaModel AreaModel::withActiveRhythmMode(const QString& mode, const QDateTime& now) const
{
    // Changes only the mode and the update time; every other field, createdAt included, is copied.
    AreaModel copy = *this;
    copy.activeRhythmMode = mode;
    copy.updatedAt = now;
    return copy;
}

AreaModel AreaModel::fromRecord(const AreaRecord& r)
{
    // sortOrder is narrowed with int(), and both record times are read as milliseconds since the
    // epoch.
    return {.id = r.id,
            .name = r.name,
            .iconKey = r.iconKey,
            .areaType = r.areaType,
            .sortOrder = int(r.sortOrder),
            .activeRhythmMode = r.activeRhythmMode,
            .brightness = r.brightness,
            .selectedPaletteId = r.selectedPaletteId,
            .createdAt = QDateTime::fromMSecsSinceEpoch(r.createdAt),
            .updatedAt = QDateTime::fromMSecsSinceEpoch(r.updatedAt)};
}

AreaRecord AreaModel::toRecord(qint64 updatedAtMs) const
{
    // The model's own updatedAt is not written; the updatedAtMs argument is stored in its place.
    return {.id = id,
            .name = name,
            .iconKey = iconKey,
            .areaType = areaType,
            .sortOrder = sortOrder,
            .activeRhythmMode = activeRhythmMode,
            .brightness = brightness,
            .selectedPaletteId = selectedPaletteId,
            .createdAt = createdAt.toMSecsSinceEpoch(),
            .updatedAt = updatedAtMs};
}

} // namespace quorvel
