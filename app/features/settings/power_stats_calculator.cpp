/*
 * Reduces a daily energy list to a seven-day mean, a week-over-week percentage and the largest
 * known day. A negative or non-finite entry counts as an unknown day.
 */
#include "features/settings/power_stats_calculator.h"

#include <cmath>

namespace quorvel::PowerStatsCalculator {

std::optional<double> completeWindowAverage(const QList<double>& values, int startIndex)
{
    // startIndex 1 needs at least 8 entries, and startIndex 8 needs 15.
    if (startIndex < 0 || values.size() < startIndex + kWindow)
        return std::nullopt;
    double sum = 0;
    for (int i = startIndex; i < startIndex + kWindow; ++i) {
        const double v = values[i];
        if (!std::isfinite(v) || v < 0)
            return std::nullopt;
        sum += v;
    }
    return sum / kWindow;
}

std::optional<double> weekOverWeekChangePct(const QList<double>& values)
{
    const std::optional<double> current = completeWindowAverage(values, 1);
    const std::optional<double> previous = completeWindowAverage(values, 1 + kWindow);
    // An earlier mean of 0 gives no percentage instead of dividing by zero. Worked example: a mean
    // of 7 kWh, then 5 kWh, gives (5 - 7) / 7 * 100 ≈ -28.6.
    if (!current || !previous || !(*previous > 0))
        return std::nullopt;
    return (*current - *previous) / *previous * 100;
}

double maxDailyEnergy(const QList<double>& values)
{
    double best = 0;
    for (double v : values) {
        if (std::isfinite(v) && v >= 0 && v > best)
            best = v;
    }
    return best;
}

} // namespace quorvel::PowerStatsCalculator
