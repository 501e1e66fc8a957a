/*
 * Checks the colour-wheel geometry against stored numeric cases: the special palette's
 * white-target x, the SDK wheel's angle-to-hue table and polar conversions, and the standard
 * palette's sector warp with its inverse table. It also covers the secondary radial saturation
 * curves and the runtime polar projection. Sweeps over ranges check bounds and round trips, and
 * the last test covers the special palette's xy and display colour computed without the engine.
 */
#include "core/color/hue_palette_math.h"
#include "core/color/hue_sdk_color_wheel.h"
#include "core/color/hue_sdk_special_white_target.h"
#include "core/color/hue_standard_palette_polar_lut.h"
#include "core/color/hue_standard_palette_secondary_radial_lut.h"
#include "core/color/hue_standard_palette_sector_warp.h"
#include "core/color/hue_wheel_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quorvel;
using Band = HueStandardPaletteHueBand;

TEST(HueSdkSpecialWhiteTarget, InterpolatesBetweenEnclosingWhites)
{
    struct Case {
        const char* what;
        double x, y, expected, tolerance;
    };
    const Case cases[] = {
        {"blue: first sector, first white", 0.1355, 0.0399, 0.3127, 0.0},
        {"the first white itself", 0.3127, 0.329, 0.3127, 0.0},
        {"red: rows 2 and 3, edgeB lines", 0.7006, 0.2993, 0.35708456736108307, 1e-12},
        {"green: rows 1 and 2, edgeA lines", 0.1724, 0.7468, 0.33044952544678674, 1e-12},
        {"rows 5 and 6", 0.46, 0.41, 0.459224686919107, 1e-12},
        {"no pair matches: last white", 0.5, 0.45, 0.45969329615225535, 0.0},
        {"no pair matches, far orange", 0.6, 0.38, 0.45969329615225535, 0.0},
        // On row 1's edgeB guide line, selected as rows 1 and 2: t = 1.
        {"on rowA's guide line", 0.47367660750378227, 0.13511934343710916, 0.3216915187594558, 1e-12},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HueSdkSpecialWhiteTarget::calculateWhiteTargetX(c.x, c.y), c.expected, c.tolerance) << c.what;

    // Over the whole grid, including points outside the chromaticity range, the result stays
    // between the first white x (0.3127) and the last (0.45969…).
    for (double x = -0.5; x <= 1.5; x += 0.05) {
        for (double y = -0.5; y <= 1.5; y += 0.05) {
            const double w = HueSdkSpecialWhiteTarget::calculateWhiteTargetX(x, y);
            ASSERT_GE(w, 0.3127 - 1e-12) << x << ", " << y;
            ASSERT_LE(w, 0.45969329615225535 + 1e-12) << x << ", " << y;
        }
    }
}

// The table interpolates between rows, wraps from the last row back to row 0, and interpolates hue
// across the 1 → 0 wrap rather than through the middle.
TEST(HueSdkColorWheel, AngleHueTableIsAClosedLoop)
{
    struct Case {
        const char* what;
        double angle, hue;
    };
    const Case cases[] = {
        {"a control point", 0.82, 0.0},
        {"between rows 9 and 10", 0.5, 0.19916844625639057},
        {"across the hue wrap of rows 15 and 16", 0.845, 0.968954248366013},
        {"below the first row: rows 18 and 0", 0.0, 0.8222222222222223},
        {"above the last row", 0.98, 0.874509803921569 + (0.796078431372549 - 0.874509803921569) / 3.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HueSdkColorWheel::sdkAngleToHue(c.angle), c.hue, 1e-12) << c.what;

    // Screen angle 0 is table angle 0.5, and back.
    EXPECT_NEAR(HueSdkColorWheel::angleToHue(0.0), 0.199168, 1e-6);
    EXPECT_NEAR(HueSdkColorWheel::hueToAngle(HueSdkColorWheel::angleToHue(0.0)), 0.0, 1e-12);
    for (double angle = 0.0; angle < 1.0; angle += 0.037) {
        const double back = HueSdkColorWheel::hueToAngle(HueSdkColorWheel::angleToHue(angle));
        EXPECT_NEAR(HueWheelMath::wrappedDistance(back, angle), 0.0, 1e-9) << angle;
    }
}

TEST(HueSdkColorWheel, PolarAndSaturation)
{
    struct PolarCase {
        QPointF p;
        double angle, radius;
    };
    const PolarCase cases[] = {
        {{1, 0}, 0.0, 1.0},
        {{0, -0.5}, 0.25, 0.5}, // y grows downward: up is a quarter turn
        {{0, 0.5}, 0.75, 0.5},
        {{-2, 0}, 0.5, 1.0}, // outside the disc: radius 1
        {{3, 4}, std::atan2(-4.0, 3.0) / (2 * std::numbers::pi) + 1.0, 1.0},
    };
    // The angle comes from atan2 with y negated and is taken into 0..1. The radius is clamped to
    // 1, so (3, 4) has radius 1.
    for (const PolarCase& c : cases) {
        const HueWheelPolar polar = HueSdkColorWheel::normalizedToScreenPolar(c.p);
        EXPECT_NEAR(polar.angle, c.angle, 1e-12) << c.p.x() << ", " << c.p.y();
        EXPECT_DOUBLE_EQ(polar.radius, c.radius);
    }
    // Saturation is the radius squared (0.5 gives 0.25), and the inverse is the square root. Both
    // clamp to 0..1.
    EXPECT_DOUBLE_EQ(HueSdkColorWheel::radiusToSaturation(0.5), 0.25);
    EXPECT_DOUBLE_EQ(HueSdkColorWheel::radiusToSaturation(1.5), 1.0);
    EXPECT_DOUBLE_EQ(HueSdkColorWheel::saturationToRadius(0.25), 0.5);
    EXPECT_DOUBLE_EQ(HueSdkColorWheel::saturationToRadius(-1.0), 0.0);

    // Greys have no hue, so every grey maps to angle 0 and radius 0.
    for (const QColor& grey : {QColor(0, 0, 0), QColor(128, 128, 128), QColor(255, 255, 255)}) {
        const HueWheelPolar polar = HueSdkColorWheel::rgbToPolar(grey);
        EXPECT_EQ(polar.angle, 0.0);
        EXPECT_EQ(polar.radius, 0.0);
    }
    const HueWheelPolar red = HueSdkColorWheel::rgbToPolar(QColor(255, 0, 0));
    EXPECT_NEAR(red.angle, HueSdkColorWheel::hueToAngle(0.0), 1e-12);
    EXPECT_DOUBLE_EQ(red.radius, 1.0);
    // (255, 191, 191) has HSV saturation 64/255, so its radius is the square root of that.
    EXPECT_NEAR(HueSdkColorWheel::rgbToPolar(QColor(255, 191, 191)).radius, std::sqrt(64.0 / 255.0), 1e-4);
}

TEST(HueStandardPaletteSectorWarp, InverseTableCoversEveryBin)
{
    // `table[j]` must warp back to hue j / 4095 within 3/4096.
    const auto& table = HueStandardPaletteSectorWarp::inverseHueTable();
    // Each bin holds an angle whose warped hue is that bin's hue, to within the
    // table's resolution; a bin left at its initial 0.0 would fail this.
    for (int j = 0; j < HueStandardPaletteSectorWarp::kInverseBins; ++j) {
        const double hue = HueStandardPaletteSectorWarp::sourceHueForDisplayAngle01(table[j]);
        ASSERT_LT(HueWheelMath::wrappedDistance(hue, j / 4095.0), 3.0 / 4096.0) << "bin " << j;
    }
}

TEST(HueStandardPaletteSectorWarp, SourceHueToAngle)
{
    const HueStandardPaletteRuntimeSemantics semantics;
    struct Case {
        double hue, displayAngle, runtimeAngle;
    };
    // The runtime angle is 1 minus the display angle, e.g. hue 0 gives display 0.31995 and runtime
    // 0.68005.
    const Case cases[] = {
        {0.0, 0.31995, 0.68005},
        {1.0 / 3.0, 1.0 - 0.09216, 0.09216},
        {2.0 / 3.0, 1.0 - 0.34302, 0.34302},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(HueStandardPaletteSectorWarp::sourceHueToDisplayAngle01(c.hue), c.displayAngle, 1e-5) << c.hue;
        EXPECT_NEAR(semantics.sourceHueToRuntimeAngle01(c.hue), c.runtimeAngle, 1e-5) << c.hue;
    }
    // The refined angle warps back onto the hue within the last bisection step.
    for (double hue = 0.0; hue < 1.0; hue += 0.0613) {
        const double angle = HueStandardPaletteSectorWarp::sourceHueToDisplayAngle01(hue);
        EXPECT_LT(HueWheelMath::wrappedDistance(HueStandardPaletteSectorWarp::sourceHueForDisplayAngle01(angle), hue),
                  2.0 / 8192.0)
            << hue;
    }
}

TEST(HueStandardPaletteSecondaryRadialLut, SectorBlends)
{
    const HueStandardPaletteSecondaryRadialLut lut;
    struct Case {
        double hue;
        Band from, to;
        double t;
    };
    // Each hue falls in a sector between two band anchors, and t is its linear position from the
    // earlier anchor. Sectors wrap from magenta back to red, and a hue above 1 is wrapped first
    // (1.25 is treated as 0.25).
    const Case cases[] = {
        {0.0, Band::red, Band::warm, 0.0},
        {0.04, Band::red, Band::warm, 0.5},
        {0.5, Band::green, Band::cyan, 1.0}, // the earlier sector wins at an anchor
        {0.6, Band::cyan, Band::blue, (0.6 - 0.5) / 0.18},
        {0.985, Band::magenta, Band::red, 0.5}, // across the wrap
        {1.25, Band::yellowGreen, Band::green, 0.5625},
    };
    for (const Case& c : cases) {
        const HueStandardPaletteSectorBlend blend = lut.sectorBlendForHue01(c.hue);
        EXPECT_EQ(blend.fromBand, c.from) << c.hue;
        EXPECT_EQ(blend.toBand, c.to) << c.hue;
        EXPECT_NEAR(blend.t, c.t, 1e-12) << c.hue;
    }
    // Exactly on an anchor the from-band's own curve is returned.
    EXPECT_EQ(lut.blendedCurveForHue01(0.0), lut.curveStopsForBand(Band::red));
    EXPECT_EQ(lut.blendedCurveForHue01(0.5), lut.curveStopsForBand(Band::cyan));
    // A blend carries the union of both curves' saturations.
    EXPECT_EQ(lut.blendedCurveForHue01(0.04).size(), 14u);
}

TEST(HueStandardPaletteSecondaryRadialLut, RadiusForSaturation)
{
    const HueStandardPaletteSecondaryRadialLut lut;
    struct Case {
        const char* what;
        double hue, saturation, radius;
    };
    const Case cases[] = {
        {"red curve alone", 0.0, 0.5, 0.623383},
        {"red and warm at t = 0.5", 0.04, 0.5, 0.620025},
        {"magenta and red at t = 0.5", 0.985, 0.5, 0.607076},
        {"shared curve on a stop", 0.4, 0.3, 0.5},
        {"warm's extra stop", 0.08, 0.82, 0.822},
        {"saturation clamped above", 0.3, 4.0, 1.0},
        {"saturation clamped below", 0.3, -1.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(lut.warpedRadius01ForSemanticSaturation(c.hue, c.saturation), c.radius, 1e-6) << c.what;
    // At every hue, saturation 1 maps to radius 1 and saturation 0 to radius 0, so the curves
    // never move the rim or the centre.
    for (double hue = 0.0; hue < 1.0; hue += 0.01) {
        EXPECT_NEAR(lut.warpedRadius01ForSemanticSaturation(hue, 1.0), 1.0, 1e-12) << hue;
        EXPECT_NEAR(lut.warpedRadius01ForSemanticSaturation(hue, 0.0), 0.0, 1e-12) << hue;
    }
}

TEST(HueStandardPalettePolarLutStrategy, ProjectsColoursOntoTheRuntimeWheel)
{
    const HueStandardPaletteRuntimeSemantics semantics;
    // This angle does not negate y, unlike `HueSdkColorWheel`, so (0, 1) is a quarter turn. The
    // radius is still clamped to 1.
    EXPECT_NEAR(semantics.pointToAngle01({0, 1}), 0.25, 1e-12); // y not negated here
    EXPECT_DOUBLE_EQ(semantics.pointToRadius01({3, 4}), 1.0);
    // Runtime angle = 1 − display angle, so 0.25 becomes 0.75, the same relation the sector warp
    // cases show.
    EXPECT_NEAR(semantics.displayAngle01ToRuntimeAngle01(0.25), 0.75, 1e-12);
    const QPointF back = semantics.polarToPoint(semantics.pointToPolar({-0.3, 0.4}));
    EXPECT_NEAR(back.x(), -0.3, 1e-12);
    EXPECT_NEAR(back.y(), 0.4, 1e-12);

    const HueStandardPalettePolarLutStrategy strategy;
    // Pure red lands at runtime angle 0.68005, the warp's runtime angle for hue 0, with radius 1.
    // Its point is (cos, sin) of that angle.
    const HueStandardSceneInversePolarProjection red = strategy.project(QColor(255, 0, 0));
    EXPECT_NEAR(red.polar.angle01, 0.68005, 1e-5);
    EXPECT_DOUBLE_EQ(red.polar.radius, 1.0);
    EXPECT_NEAR(red.point.x(), std::cos(red.polar.angle01 * 2 * std::numbers::pi), 1e-12);
    EXPECT_NEAR(red.point.y(), std::sin(red.polar.angle01 * 2 * std::numbers::pi), 1e-12);

    // Half-saturated red: HSV saturation 0.5 on the red curve.
    const HueStandardPalettePolarCoordinates pale = strategy.polarForColor(QColor(255, 128, 128));
    EXPECT_NEAR(pale.radius, HueStandardPalettePolarLut::radiusForSaturationInSector(0.0, 127.0 / 255.0), 1e-12);
    const HueStandardPalettePolarCoordinates grey = strategy.polarForColor(QColor(90, 90, 90));
    EXPECT_DOUBLE_EQ(grey.radius, 0.0);
}

TEST(HuePaletteMath, SpecialPaletteWithoutTheEngine)
{
    struct Case {
        QPointF point;
        QPointF xy;
        QColor color;
    };
    // Each case gives a normalized point's expected xy and display colour, computed without the
    // engine, to within 1e-12.
    const Case cases[] = {
        // The centre keeps the saturated colour's y and only x moves to the white target.
        {{0, 0}, {0.3504993359541969, 0.5710169546207216}, QColor(189, 255, 57)},
        {{1, 0}, {0.37989358201651263, 0.5710169546207216}, QColor(204, 254, 0)},
        {{0, -1}, {0.6701665427091585, 0.32509021994822096}, QColor(255, 72, 0)},
        {{-0.5, 0.5}, {0.24905780341102235, 0.06279242471106311}, QColor(150, 0, 255)},
        {{0.3, 0.2}, {0.30977712915054867, 0.7426743445864925}, QColor(140, 255, 0)},
        {{0.7, -0.7}, {0.49737714208108463, 0.47078633235716044}, QColor(255, 212, 4)},
    };
    for (const Case& c : cases) {
        const QPointF xy = HuePaletteMath::specialNormalizedToXy(c.point);
        EXPECT_NEAR(xy.x(), c.xy.x(), 1e-12) << c.point.x() << ", " << c.point.y();
        EXPECT_NEAR(xy.y(), c.xy.y(), 1e-12) << c.point.x() << ", " << c.point.y();
        EXPECT_EQ(HuePaletteMath::displayColorFromNormalized(c.point), c.color)
            << c.point.x() << ", " << c.point.y();
    }
}
