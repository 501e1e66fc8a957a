#include "features/program/program_next_occurrence.h"

#include "core/utils/clock.h"

#include <algorithm>

namespace quorvel {

QDateTime localProgramTime(QDate date, QTime time)
{
    const QTime wall(time.hour(), time.minute());
    // The offsets a day before and a day after bracket any change of the
    // clocks on `date`; Qt's own answer inside a change is not what we want
    // (an invalid value in a gap, the later instant in a repeat).
    const int before = QDateTime(date.addDays(-1), wall, Qt::LocalTime).offsetFromUtc();
    const int after = QDateTime(date.addDays(1), wall, Qt::LocalTime).offsetFromUtc();
    const QDateTime early = QDateTime(date, wall, Qt::OffsetFromUTC, std::max(before, after)).toLocalTime();
    if (before == after)
        return early;
    if (early.date() == date && early.time() == wall)
        return early;
    const QDateTime late = QDateTime(date, wall, Qt::OffsetFromUTC, std::min(before, after)).toLocalTime();
    if (late.date() == date && late.time() == wall)
        return late;
    // Skipped: read with the offset in force before the gap, which lands
    // the gap's length later on the wall.
    return QDateTime(date, wall, Qt::OffsetFromUTC, before).toLocalTime();
}

QDateTime resolveNextProgramOccurrence(QTime time)
{
    const QDateTime now = Clock::instance().now().toLocalTime();
    const QDateTime today = localProgramTime(now.date(), time);
    if (today > now)
        return today;
    return localProgramTime(now.date().addDays(1), time);
}

} // namespace quorvel
