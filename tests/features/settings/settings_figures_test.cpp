// The figures of the power statistics page: window averages, the
// week-over-week change and the value axis.
#include "features/settings/dynamic_y_axis_scale.h"
#include "features/settings/power_stats_calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

QList<double> days(std::initializer_list<double> first, double rest = 1.0)
{
    QList<double> values(first);
    while (values.size() < 30)
        values.append(rest);
    return values;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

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
        ASSERT_EQ(got.has_value(), c.average.has_value()) << c.name;
        if (got)
            EXPECT_DOUBLE_EQ(*got, *c.average) << c.name;
    }
}

TEST(PowerStatsCalculator, WeekOverWeekChange)
{
    QList<double> values = days({0, 2, 2, 2, 2, 2, 2, 2}, 1.0);
    EXPECT_DOUBLE_EQ(*PowerStatsCalculator::weekOverWeekChangePct(values), 100.0);
    values = days({0, 1, 1, 1, 1, 1, 1, 1}, 2.0);
    EXPECT_DOUBLE_EQ(*PowerStatsCalculator::weekOverWeekChangePct(values), -50.0);
    values = days({0, 1, 1, 1, 1, 1, 1, 1}, 0.0);
    EXPECT_FALSE(PowerStatsCalculator::weekOverWeekChangePct(values)) << "days 8-14 at 0: no division by zero";
    values = days({0, 1, 1, -1, 1, 1, 1, 1}, 1.0);
    EXPECT_FALSE(PowerStatsCalculator::weekOverWeekChangePct(values)) << "an unknown day in days 1-7";
    values = days({0, 1, 1, 1, 1, 1, 1, 1}, 1.0);
    values[12] = -1;
    EXPECT_FALSE(PowerStatsCalculator::weekOverWeekChangePct(values)) << "an unknown day in days 8-14";
}

TEST(PowerStatsCalculator, LargestDailyValueSkipsUnknownDays)
{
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
        EXPECT_NEAR(scale.maxY, c.maxY, 1e-12) << c.maxValue;
        EXPECT_NEAR(scale.step, c.step, 1e-12) << c.maxValue;
        EXPECT_EQ(scale.ticks, c.ticks) << c.maxValue;
    }
}
