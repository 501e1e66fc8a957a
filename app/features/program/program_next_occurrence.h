#pragma once

#include <QDateTime>
#include <QTime>

#include <cstdint>

namespace quorvel {

// The next start of a program at `time` (hour and minute) as a local
// date-time on the Clock seam: today when strictly later than now, else the
// same wall time on the next calendar day, so a program keeps its time of
// day across daylight-saving changes. A wall time the clocks skip is moved
// on by the size of the gap (02:30 becomes 03:30); a wall time that occurs
// twice takes its first instant.
QDateTime resolveNextProgramOccurrence(QTime time);

// The instant of `time` on `date` in local time, by the rules above.
QDateTime localProgramTime(QDate date, QTime time);

// Whole UTC seconds, as the light's record stores them.
inline std::int64_t programTimestamp(const QDateTime& start)
{
    return start.toMSecsSinceEpoch() / 1000;
}

} // namespace quorvel
