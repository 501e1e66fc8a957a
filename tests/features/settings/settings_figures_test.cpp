// The figures of the power statistics page: window averages, the
// week-over-week change, the value axis, and numbers and dates per locale.
#include "features/settings/dynamic_y_axis_scale.h"
#include "features/settings/power_stats_calculator.h"
#include "features/settings/power_stats_format.h"
#include "l10n/translator.h"
#include "support/locale_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

// Returns a list of 30 entries: the values of `first`, then `rest` until the size reaches 30. A
// `first` longer than 30 is kept whole. For example, days({0, 2}) gives 0, 2 and then 28 ones.
// Index 0 is today, so indices 1-7 and 8-14 are the two week windows the tests fill.
QList<double> days(std::initializer_list<double> first, double rest = 1.0)
{
    QList<double> values(first);
    while (values.size() < 30)
        values.append(rest);
    return values;
}

// These non-finite inputs are expected to count as unknown days in the calculator and as no data
// in the axis scale.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Each row gives the entries, the window's start index and the expected average of the seven
// entries from that start. The row fails when a window entry is -1, NaN or infinite, when the list
// has no seventh entry from the start, or when the start is negative. In the first row, 1+2+...+7
// = 28 and 28 / 7 = 4.0; the 100 at index 0 lies outside the window. The eight-entry row reaches
// index 7 with start 1; the seven-entry row does not.
TEST(PowerStatsCalculator, WindowsNeedSevenKnownDays)
{
    struct Case {
        const char* name;
        QList<double> values;
        int start;
        std::optional<double> average;
    };
    const std::vector<Case> cases{
        {"days 1-7, today left out", days({100, 1, 2, 3, 4, 5, 6, 7}), 1, 4.0},
        {"an unknown day among them", days({0, 1, 2, -1, 4, 5, 6, 7}), 1, std::nullopt},
        {"not a number", days({0, 1, kNaN}), 1, std::nullopt},
        {"infinite", days({0, 1, kInf}), 1, std::nullopt},
        {"too short", QList<double>{1, 1, 1, 1, 1, 1, 1}, 1, std::nullopt},
        {"exactly long enough", QList<double>{9, 1, 1, 1, 1, 1, 1, 1}, 1, 1.0},
        {"negative start", days({}), -1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = PowerStatsCalculator::completeWindowAverage(c.values, c.start);
        // Presence is asserted first, so the value is compared only when both sides hold one. The
        // case name marks the failing row.
        ASSERT_EQ(got.has_value(), c.average.has_value()) << c.name;
        if (got)
            EXPECT_DOUBLE_EQ(*got, *c.average) << c.name;
    }
}

// The expected values fit (average of days 1-7 minus average of days 8-14) / average of days 8-14
// × 100. With 2 against 1 that gives +100; with 1 against 2 it gives -50.
TEST(PowerStatsCalculator, WeekOverWeekChange)
{
    QList<double> values = days({0, 2, 2, 2, 2, 2, 2, 2}, 1.0);
    EXPECT_DOUBLE_EQ(*PowerStatsCalculator::weekOverWeekChangePct(values), 100.0);
    values = days({0, 1, 1, 1, 1, 1, 1, 1}, 2.0);
    EXPECT_DOUBLE_EQ(*PowerStatsCalculator::weekOverWeekChangePct(values), -50.0);
    // A rest of 0 makes the older window's average 0, so no percentage exists and an empty
    // optional is expected.
    values = days({0, 1, 1, 1, 1, 1, 1, 1}, 0.0);
    EXPECT_FALSE(PowerStatsCalculator::weekOverWeekChangePct(values)) << "days 8-14 at 0: no division by zero";
    values = days({0, 1, 1, -1, 1, 1, 1, 1}, 1.0);
    EXPECT_FALSE(PowerStatsCalculator::weekOverWeekChangePct(values)) << "an unknown day in days 1-7";
    values = days({0, 1, 1, 1, 1, 1, 1, 1}, 1.0);
    // Index 12 lies inside the window of days 8-14, which is indices 8 to 14.
    values[12] = -1;
    EXPECT_FALSE(PowerStatsCalculator::weekOverWeekChangePct(values)) << "an unknown day in days 8-14";
}

TEST(PowerStatsCalculator, LargestDailyValueSkipsUnknownDays)
{
    // Only 0.5 and 0.25 count here; -1, NaN and infinity are passed over. A list with no usable
    // entry, or an empty list, yields 0.0, not an empty optional.
    EXPECT_DOUBLE_EQ(PowerStatsCalculator::maxDailyEnergy({-1, 0.5, kNaN, kInf, 0.25}), 0.5);
    EXPECT_DOUBLE_EQ(PowerStatsCalculator::maxDailyEnergy({-1, -1}), 0.0);
    EXPECT_DOUBLE_EQ(PowerStatsCalculator::maxDailyEnergy({}), 0.0);
}

TEST(DynamicYAxisScale, RoundStepsWithHeadroom)
{
    struct Case {
        double maxValue;
        double maxY;
        double step;
        QList<double> ticks;
    };
    const std::vector<Case> cases{
        {0.27, 0.3, 0.1, {0, 0.1, 0.2, 0.3}},
        {12, 15, 3, {0, 3, 6, 9, 12, 15}},
        {7.5, 8, 2, {0, 2, 4, 6, 8}},
        {3.6, 4, 1, {0, 1, 2, 3, 4}},
        // 1.2 / 3 is just below 0.4: normalised 3.99999..., factor 3.
        {1.2, 1.5, 0.3, {0, 0.3, 0.6, 0.9, 1.2, 1.5}},
        {0, 0.1, 0.05, {0, 0.05, 0.1}},
        {-2, 0.1, 0.05, {0, 0.05, 0.1}},
        {kNaN, 0.1, 0.05, {0, 0.05, 0.1}},
        {kInf, 0.1, 0.05, {0, 0.05, 0.1}},
    };
    for (const Case& c : cases) {
        const DynamicYAxisScale scale = DynamicYAxisScale::compute(c.maxValue);
        // Limits and steps are compared within 1e-12 because values such as 0.1 and 0.3 are
        // inexact in binary. The tick lists go through QList equality, which compares each double
        // exactly.
        EXPECT_NEAR(scale.maxY, c.maxY, 1e-12) << c.maxValue;
        EXPECT_NEAR(scale.step, c.step, 1e-12) << c.maxValue;
        EXPECT_EQ(scale.ticks, c.ticks) << c.maxValue;
    }
}

TEST(PowerStatsFormat, EnergyTicksAndDatesFollowTheLocale)
{
    const test::LocaleGuard restoreEnglish;
    Translator& translator = Translator::instance();
    struct Case {
        const char* locale;
        double value;
        QString energy;
        QString tick; // on a step of 0.05
    };
    const std::vector<Case> cases{
        {"en_US", 100, QStringLiteral("100.0"), QStringLiteral("100.00")},
        {"en_US", 99.99, QStringLiteral("99.99"), QStringLiteral("99.99")},
        {"en_US", 0.01, QStringLiteral("0.010"), QStringLiteral("0.01")},
        {"en_US", 0.009, QStringLiteral("0.0090"), QStringLiteral("0.01")},
        {"en_US", 1234.5, QStringLiteral("1,234.5"), QStringLiteral("1,234.50")},
        {"de_DE", 1234.5, QStringLiteral("1.234,5"), QStringLiteral("1.234,50")},
        {"en_US", -1, QStringLiteral("--"), QStringLiteral("-1.00")},
        {"en_US", kNaN, QStringLiteral("--"), QStringLiteral("nan")},
    };
    for (const Case& c : cases) {
        // The formatters take no locale argument, so each row sets the locale on the shared
        // Translator instance before calling them.
        translator.setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
        EXPECT_EQ(PowerStatsFormat::formatEnergyValue(c.value), c.energy) << c.locale << " " << c.value;
        // Ticks are checked only for finite values.
        if (std::isfinite(c.value))
            EXPECT_EQ(PowerStatsFormat::formatTick(c.value, 0.05), c.tick) << c.locale << " " << c.value;
    }
    translator.setLocale(LocaleId::fromName(u"en_US"));
    // The tick decimals follow the step: a step of 1 gives none and 0.1 gives one. A step of 1e-9
    // stops at six, so the value prints as 0.000000.
    EXPECT_EQ(PowerStatsFormat::formatTick(3, 1), QStringLiteral("3"));
    EXPECT_EQ(PowerStatsFormat::formatTick(0.3, 0.1), QStringLiteral("0.3"));
    EXPECT_EQ(PowerStatsFormat::formatTick(1e-9, 1e-9), QStringLiteral("0.000000")) << "six digits at most";

    // Monday 14 December 2026, noon local time.
    const QDateTime monday(QDate(2026, 12, 14), QTime(12, 0));
    struct DateCase {
        const char* locale;
        QString monthDay;
        QString full;
    };
    const std::vector<DateCase> dates{
        {"en_US", QStringLiteral("12/14"), QStringLiteral("Dec 14 Mon")},
        {"de_DE", QStringLiteral("14.12."), QStringLiteral("14. Dez. Mo")},
        {"zh_CN", QStringLiteral("12/14"), QStringLiteral("12月14日 周一")},
        {"zh_TW", QStringLiteral("12/14"), QStringLiteral("12月14日 周一")},
    };
    // Each locale is set before both date calls. zh_TW expects the same strings as zh_CN.
    for (const DateCase& c : dates) {
        translator.setLocale(LocaleId::fromName(QString::fromLatin1(c.locale)));
        EXPECT_EQ(PowerStatsFormat::formatMonthDay(monday), c.monthDay) << c.locale;
        EXPECT_EQ(PowerStatsFormat::formatFullDate(monday), c.full) << c.locale;
    }
}
