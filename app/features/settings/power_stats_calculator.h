#pragma once

#include <QList>

#include <optional>

namespace quorvel {

// Figures of a light's daily energy list (index 0 today, k days ago at k;
// a negative value is an unknown day).
namespace PowerStatsCalculator {

inline constexpr int kWindow = 7;

// The mean of the seven days from startIndex on; absent when any of them is
// unknown or not a number, or the list is too short.
std::optional<double> completeWindowAverage(const QList<double>& values, int startIndex);
// Days 1-7 against days 8-14 in percent; absent without both windows or when
// the earlier one is not above 0.
std::optional<double> weekOverWeekChangePct(const QList<double>& values);
// The greatest finite, non-negative value; 0 without one.
double maxDailyEnergy(const QList<double>& values);

} // namespace PowerStatsCalculator
} // namespace quorvel
