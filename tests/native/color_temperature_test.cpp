/*
 * Checks the colour-temperature helpers against worked numbers: conversions between kelvin, mired
 * and the picker's normalised 0..1 scale, correlated colour temperature from xy by two estimators,
 * the plain and ANSI blackbody loci, and the colours the temperature wheel and light preview show.
 * UvOf, and its inverse in the slope-table test, move between xy and CIE 1960 uv, where locus
 * distances and Duv are measured. PickerReplay::XyToDisplayRgb serves as the reference rendering
 * for the display tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "picker/color_temperature.h"
#include "picker/picker_replay.h"

namespace hue_recovered {
namespace {

struct Uv {
    double u, v;
};

// CIE 1960 uv from xy; for D65 (0.3127, 0.329), d is about 6.3226, giving u about 0.1978 and v
// about 0.3122.
Uv UvOf(const Xy& xy) {
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    return {4.0 * xy.x / d, 6.0 * xy.y / d};
}

TEST(ColorTemperature, KelvinMiredAndNormalisedScales) {
    struct Case {
        const char* name;
        double value;
        double expected;
    };
    // The expectations fit normalised = (1000 − mired)/950 clamped to 0..1: 2000 K is 500 mired,
    // and (1000 − 500)/950 = 0.526. Mired and kelvin conversions clamp to 10..1000 mired, so 1e6/5
    // becomes 100000 instead of 200000, and 500 K becomes 1000 mired.
    const Case cases[] = {
        {"KelvinToNormalized(2000)", TemperatureDisplay::KelvinToNormalized(2000), 0.5263157894736842},
        {"KelvinToNormalized(5000)", TemperatureDisplay::KelvinToNormalized(5000), 0.8421052631578947},
        {"KelvinToNormalized(500)", TemperatureDisplay::KelvinToNormalized(500), 0.0},
        {"KelvinToNormalized(30000)", TemperatureDisplay::KelvinToNormalized(30000), 1.0},
        {"NormalizedToKelvin(1)", TemperatureDisplay::NormalizedToKelvin(1), 20000.0},
        {"NormalizedToKelvin(0)", TemperatureDisplay::NormalizedToKelvin(0), 1000.0},
        {"NormalizedToMired(-0.2)", TemperatureDisplay::NormalizedToMired(-0.2), 1000.0},
        {"NormalizedToMired(1.5)", TemperatureDisplay::NormalizedToMired(1.5), 50.0},
        {"MiredToTemperature(5)", ColorTemperature::MiredToTemperature(5), 100000.0},
        {"MiredToTemperature(2000)", ColorTemperature::MiredToTemperature(2000), 1000.0},
        {"TemperatureToMired(500)", ColorTemperature::TemperatureToMired(500), 1000.0},
        {"TemperatureToMired(1e6)", ColorTemperature::TemperatureToMired(1e6), 10.0},
        {"TemperatureToMired(4000)", ColorTemperature::TemperatureToMired(4000), 250.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-12) << c.name;
}

TEST(ColorTemperature, CctOfLocusAndKnownWhites) {
    // D65 lies slightly above the locus at about 6504 K.
    EXPECT_NEAR(ColorTemperature::CctFromXy({0.3127, 0.329}), 6504.0, 5.0);
    EXPECT_NEAR(ColorTemperature::CctCieFromXy({0.3127, 0.329}), 6504.0, 5.0);
    // Each generated locus point must come back within 0.2 % from both estimators, for example
    // within 13 K at 6500 K.
    for (double kelvin : {1700.0, 2700.0, 4000.0, 6500.0, 10000.0}) {
        const Xy onLocus = ColorTemperature::BblXyFromTemperature(kelvin);
        EXPECT_NEAR(ColorTemperature::CctCieFromXy(onLocus), kelvin, kelvin * 2e-3) << kelvin;
        EXPECT_NEAR(ColorTemperature::CctFromXy(onLocus), kelvin, kelvin * 2e-3) << kelvin;
    }
    // Robertson's table ends at 600 mired: warmer locus points stay on its last row.
    EXPECT_NEAR(ColorTemperature::CctCieFromXy(ColorTemperature::BblXyFromTemperature(1200.0)), 1e6 / 600.0, 1e-6);
}

TEST(ColorTemperature, InvalidChromaticitiesHaveNoTemperature) {
    // These points lie outside x, y ≥ 0 with x + y < 1, one of them exactly on x + y = 1, or they
    // hold a NaN or an infinity. Both estimators must return 0 for them.
    for (const Xy& xy : {Xy{0.4, 0.6}, Xy{-0.1, 0.3}, Xy{0.3, -0.01}, Xy{0.7, 0.5}, Xy{std::nan(""), 0.3},
                         Xy{INFINITY, 0.2}}) {
        EXPECT_EQ(ColorTemperature::CctFromXy(xy), 0.0) << xy.x << "," << xy.y;
        EXPECT_EQ(ColorTemperature::CctCieFromXy(xy), 0.0) << xy.x << "," << xy.y;
    }
}

TEST(ColorTemperature, WellBelowTheLocusOnlyTheSlopeTableCounts) {
    // Points on the slope -0.5 line through the 300 mired row of the table,
    // far enough below the locus that the blend weight is 1.
    const double u0 = 0.24010, v0 = 0.34308;
    for (double d : {0.05, 0.08}) {
        // Steps d along the 300 mired line in uv and converts back with the inverse of UvOf: x =
        // 3u/(2u − 8v + 4), y = 2v/(2u − 8v + 4).
        const double u = u0 + d, v = v0 - 0.5 * d;
        const double denom = 2.0 * u - 8.0 * v + 4.0;
        const Xy xy{3.0 * u / denom, 2.0 * v / denom};
        EXPECT_NEAR(ColorTemperature::CctFromXy(xy), 1e6 / 300.0, 1e-6) << d;
        // Off the locus the two estimators must give different answers for the same point.
        EXPECT_NE(ColorTemperature::CctCieFromXy(xy), ColorTemperature::CctFromXy(xy));
    }
}

TEST(ColorTemperature, AnsiLocusShiftsByItsDuv) {
    // At 2000 K the ANSI locus adds no shift, so both calls return the identical point.
    const Xy plain2000 = ColorTemperature::BblXyFromTemperature(2000);
    const Xy ansi2000 = ColorTemperature::BblAnsiXyFromTemperature(2000);
    EXPECT_EQ(plain2000.x, ansi2000.x);
    EXPECT_EQ(plain2000.y, ansi2000.y);

    // Each pair gives a temperature and the uv distance the ANSI locus must lie from the plain
    // one. At 2500 K, as at 2000 K, that distance is zero.
    const std::pair<double, double> shifts[] = {{8000, 0.0031}, {6532, 0.0031}, {3045, 0.0001}, {2500, 0.0}};
    for (const auto& [kelvin, duv] : shifts) {
        const Uv a = UvOf(ColorTemperature::BblXyFromTemperature(kelvin));
        const Uv b = UvOf(ColorTemperature::BblAnsiXyFromTemperature(kelvin));
        EXPECT_NEAR(std::hypot(b.u - a.u, b.v - a.v), duv, 1e-9) << kelvin;
        if (duv > 0) {
            EXPECT_GT(b.v, a.v) << "a positive Duv lies above the locus";
        }
    }
}

TEST(TemperatureDisplay, WheelGradientEndsAndTable) {
    const Rgb warm = TemperatureDisplay::NormalizedToWheelRgb(0.0);
    EXPECT_EQ(warm.r, 1.0);
    EXPECT_EQ(warm.g, 0.3137254901960784);
    EXPECT_EQ(warm.b, 0.0);
    const Rgb cool = TemperatureDisplay::NormalizedToWheelRgb(1.0);
    EXPECT_EQ(cool.r, 0.5490196078431373);
    EXPECT_EQ(cool.g, 0.7647058823529411);
    EXPECT_EQ(cool.b, 1.0);

    // The 2000 K and 5000 K anchors are met by the base gradient.
    const Rgb k2000 = TemperatureDisplay::NormalizedToWheelBaseRgb(0.5263);
    // (through Oklab and back, whose published matrices carry ten digits)
    EXPECT_NEAR(k2000.r, 1.0, 1e-6);
    EXPECT_NEAR(k2000.g, 0.7215686274509804, 1e-6);
    EXPECT_NEAR(k2000.b, 0.4, 1e-6);

    // Reading between two table entries filters linearly.
    const Rgb a = TemperatureDisplay::NormalizedToWheelBaseRgb(76.0 / 255.0);
    const Rgb b = TemperatureDisplay::NormalizedToWheelBaseRgb(77.0 / 255.0);
    const Rgb mid = TemperatureDisplay::NormalizedToWheelRgb(76.5 / 255.0);
    EXPECT_NEAR(mid.r, 0.5 * (a.r + b.r), 1e-12);
    EXPECT_NEAR(mid.g, 0.5 * (a.g + b.g), 1e-12);
    EXPECT_NEAR(mid.b, 0.5 * (a.b + b.b), 1e-12);
}

TEST(TemperatureDisplay, LightColourIsTheDisplayRenderingOfTheAnsiLocus) {
    // At full luminance the light preview must equal the display rendering of the ANSI locus point
    // exactly, channel by channel.
    for (double kelvin : {1800.0, 2700.0, 5000.0, 9000.0}) {
        const Rgb light = TemperatureDisplay::KelvinToLightRgb(kelvin, 1.0);
        const Rgb expected = PickerReplay::XyToDisplayRgb(ColorTemperature::BblAnsiXyFromTemperature(kelvin), 1.0);
        EXPECT_EQ(light.r, expected.r);
        EXPECT_EQ(light.g, expected.g);
        EXPECT_EQ(light.b, expected.b);
    }
    // Warm light is red-heavy, cool light blue-heavy.
    const Rgb warm = TemperatureDisplay::NormalizedToLightRgb(0.1, 1.0);
    const Rgb cool = TemperatureDisplay::NormalizedToLightRgb(0.95, 1.0);
    EXPECT_GT(warm.r, warm.b);
    EXPECT_GT(cool.b, cool.r);
}

}  // namespace
}  // namespace hue_recovered
