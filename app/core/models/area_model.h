#pragma once

#include "core/database/database_records.h"

#include <QDateTime>
#include <QString>

namespace quorvel {

// A room of the user's home, as one row of the areas table. Immutable:
// changes make a copy, stamped with the time of the change.
struct AreaModel {
    QString id;
    QString name;
    QString iconKey = QStringLiteral("sofa");
    QString areaType = QStringLiteral("room");
    int sortOrder = 0;
    // "off", "phone" or "device".
    QString activeRhythmMode = QStringLiteral("off");
    double brightness = 1.0;
    QString selectedPaletteId = QStringLiteral("preset_sunset");
    QDateTime createdAt;
    QDateTime updatedAt;

    // Code point of the area's glyph in the Material icon font.
    int iconData() const;
    static int iconDataForKey(const QString& iconKey);

    AreaModel withActiveRhythmMode(const QString& mode, const QDateTime& now) const;

    static AreaModel fromRecord(const AreaRecord& record);
    // created_at from createdAt; updated_at is the write time.
    AreaRecord toRecord(qint64 updatedAtMs) const;

    friend bool operator==(const AreaModel&, const AreaModel&) = default;
};

} // namespace quorvel
