/*
 * Checks the scene converter's two clamps: kelvin requests are held between 1000 and 6500 with
 * 4000 for a missing value, and mired values become kelvin as 1e6 / mired, rounded and clamped,
 * with 4000 for zero, negative or NaN input.
 */
#include "core/color/scene_color_temperature_converter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorvel;

TEST(SceneColorTemperatureConverter, SanitizesKelvin)
{
    const std::pair<std::optional<int>, int> cases[] = {
        {std::nullopt, 4000}, {999, 1000}, {1000, 1000}, {2700, 2700}, {6500, 6500}, {6501, 6500}, {-5, 1000},
    };
    for (const auto& [kelvin, expected] : cases)
        EXPECT_EQ(SceneColorTemperatureConverter::sanitizeKelvin(kelvin), expected) << kelvin.value_or(-1);
}

TEST(SceneColorTemperatureConverter, KelvinFromMired)
{
    // 250 mired gives 1e6 / 250 = 4000 K exactly.
    const std::pair<double, int> cases[] = {
        {0.0, 4000},
        {-20.0, 4000},
        {std::numeric_limits<double>::quiet_NaN(), 4000},
        {153.0, 6500},  // 6536 K before clamping
        {250.0, 4000},
        {370.0, 2703},  // 2702.7 rounds up
        {400.0, 2500},
        {2000.0, 1000}, // 500 K clamps up
        {1e-300, 6500}, // would overflow an int before clamping
    };
    for (const auto& [mired, kelvin] : cases)
        EXPECT_EQ(SceneColorTemperatureConverter::kelvinFromMired(mired), kelvin) << mired;
}
