/*
 * Checks `HueTemperatureMapper`'s conversion between kelvin and a 0..1 position, which is linear
 * in mired (1,000,000 / K) and clamped to the device's range. Positions are rounded back to whole
 * kelvin. The display-colour calls throw `std::runtime_error` when the colour engine's symbol
 * cannot be found.
 */
#include "core/color/hue_temperature_mapper.h"
#include "core/color/native_record.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Arguments are (kelvin, max, min). Position = (mired − mired(min)) / (mired(max) − mired(min));
// e.g. 2000 K is 500 mired, giving about 0.5909. Values outside the range clamp to 0 or 1.
TEST(HueTemperatureMapper, KelvinToPositionIsLinearInMired)
{
    struct Case {
        int kelvin;
        double position;
    };
    const Case cases[] = {
        {1000, 0.0},
        {6500, 1.0},
        // (500 − 1000) / (153.846… − 1000), not the 0.1818 of a kelvin scale.
        {2000, (500.0 - 1000.0) / (1e6 / 6500.0 - 1000.0)},
        {4000, (250.0 - 1000.0) / (1e6 / 6500.0 - 1000.0)},
        {999, 0.0},
        {-40, 0.0},
        {20000, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HueTemperatureMapper::temperatureToNormalized(c.kelvin, 6500, 1000), c.position, 1e-12)
            << c.kelvin;
    EXPECT_NEAR(HueTemperatureMapper::temperatureToNormalized(2000, 6500, 1000), 0.5909, 1e-4);
}

TEST(HueTemperatureMapper, PositionToKelvinRoundsAndClamps)
{
    struct Case {
        double position;
        int kelvin;
    };
    const Case cases[] = {
        {0.5, 1733}, // round(1,000,000 / 576.923…)
        {0.0, 1000},
        {1.0, 6500},
        {-0.3, 1000},
        {1.7, 6500},
        {0.25, 1268},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HueTemperatureMapper::normalizedToTemperature(6500, 1000, c.position), c.kelvin) << c.position;

    // Kelvin to position to kelvin gives back the same whole kelvin for each of these values.
    for (int kelvin : {1000, 1500, 2700, 3000, 4000, 5000, 6500}) {
        const double position = HueTemperatureMapper::temperatureToNormalized(kelvin, 6500, 1000);
        EXPECT_EQ(HueTemperatureMapper::normalizedToTemperature(6500, 1000, position), kelvin);
    }
    // A narrower device range.
    EXPECT_EQ(HueTemperatureMapper::normalizedToTemperature(6500, 2700, 0.5), 3815);
}

TEST(HueTemperatureMapper, DisplayColoursNeedTheEngine)
{
    // This program does not link the colour engine: the lookup fails, and every
    // later call fails the same way without a new search.
    for (int i = 0; i < 2; ++i) {
        try {
            HueTemperatureMapper::temperatureToDisplayColor(2700);
            FAIL();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Failed to look up symbol 'hue_recovered_temperature_kelvin_to_rgb'");
        }
        // The point-based display colour throws in the same way on every pass.
        EXPECT_THROW(HueTemperatureMapper::pointToDisplayColor({0, 1}), std::runtime_error);
    }
    EXPECT_EQ(NativeHeap::liveAllocations(), 0);
}
