#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

// Numbers and dates of the power statistics page in the application's
// locale (en_US while none is set). Month/day patterns come from the
// locale's own data: Qt has no date skeletons.
namespace PowerStatsFormat {

// The locale's decimal pattern, with grouping, and exactly `digits` fraction digits.
QString formatDecimal(double value, int digits);
// "--" for an unknown value; fewer fraction digits the larger the value.
QString formatEnergyValue(double value);
// As many fraction digits as the axis step needs (none for a step of 1 or more).
QString formatTick(double value, double step);
// The locale's "Md" skeleton: a bar's label.
QString formatMonthDay(const QDateTime& date);
// The tooltip's date: "M月d日 周N" for Chinese, else the locale's "MMMd" and weekday.
QString formatFullDate(const QDateTime& date);

} // namespace PowerStatsFormat
} // namespace quorvel
