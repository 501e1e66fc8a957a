/*
 * Covers the colour wheels and the picker pipeline built on them. It exercises HueMapLookup's row
 * table with its wraparound, the PtColorWheel and HsvColorWheel mappings between polar positions
 * and RGB, and PickerMapper, which joins a wheel to a colour-space mapper. PickerReplay values
 * from CreateReplay turn display points into xy chromaticities and display colours. Calls report
 * through a MapperStatus, whose failed flag and message are checked for null parts and null
 * outputs, while ExpectRgbEq and ExpectRgbNear compare colours channel by channel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "picker/color_math.h"
#include "picker/color_wheel.h"
#include "picker/picker_replay.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {
namespace {

void ExpectRgbEq(const Rgb& a, const Rgb& b) {
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
}

void ExpectRgbNear(const Rgb& a, const Rgb& b, double tol) {
    EXPECT_NEAR(a.r, b.r, tol);
    EXPECT_NEAR(a.g, b.g, tol);
    EXPECT_NEAR(a.b, b.b, tol);
}

TEST(HueMapLookup, RowsAndCircularInterpolation) {
    const HueMapTable& table = HueMapPoints();
    EXPECT_EQ(HueMapLookup(table, 0.02), 0.796078431372549);
    EXPECT_EQ(HueMapLookup(table, 0.43), 0.291503267973856);
    // Halfway between rows 14 and 15 (0.047058823529412 -> 0.0).
    EXPECT_NEAR(HueMapLookup(table, 0.785), 0.023529411764706, 1e-12);
    // The hue wraps once between rows 15 (0.0) and 16 (0.937908...).
    EXPECT_NEAR(HueMapLookup(table, 0.845), Wrap01(0.5 * (0.937908496732026 - 1.0)), 1e-12);
    // Before row 0 and after row 18 the lookup runs from row 18 to row 0.
    const double f = (1.0 - 0.96) / 0.06;
    const double expected = 0.874509803921569 + f * (0.796078431372549 - 0.874509803921569);
    EXPECT_NEAR(HueMapLookup(table, 0.0), expected, 1e-12);
    EXPECT_NEAR(HueMapLookup(table, 0.99), 0.874509803921569 + 0.5 * (0.796078431372549 - 0.874509803921569), 1e-12);
}

// Angle 0.52 is row 0's position 0.02 plus half a turn, so the lookup must receive the angle
// shifted by that offset and yield row 0's hue at full saturation and value.
TEST(PtColorWheel, HalfTurnOffsetPutsRowZeroAtAngle052) {
    Rgb rgb;
    ASSERT_FALSE(PtColorWheel().PositionToRgb({0.52, 1.0}, &rgb).failed);
    ExpectRgbEq(rgb, HsvToRgb(0.796078431372549, 1.0, 1.0));
}

// Radius 0.5 gives saturation 0.25, and RgbToPosition takes the square root back to 0.5. Angles
// are compared through WrapSigned, so the check ignores whole turns.
TEST(PtColorWheel, SaturationIsTheSquaredRadius) {
    const PtColorWheel wheel;
    for (double angle : {0.0, 0.13, 0.5, 0.77}) {
        Rgb rgb;
        wheel.PositionToRgb({angle, 0.5}, &rgb);
        EXPECT_NEAR(RgbToHsv(rgb).s, 0.25, 1e-12);
        PolarPoint back;
        wheel.RgbToPosition(rgb, &back);
        EXPECT_NEAR(back.radius, 0.5, 1e-12);
        EXPECT_NEAR(WrapSigned(back.angle - angle), 0.0, 1e-9) << angle;
    }
}

TEST(PtColorWheel, GreysSitAtTheCentreAndFullColoursOnTheRim) {
    const PtColorWheel wheel;
    for (double v : {0.0, 0.2, 0.5, 1.0}) {
        // Starting at 9 shows that greys, black included, get zeros written rather than an
        // untouched output.
        PolarPoint p{9.0, 9.0};
        wheel.RgbToPosition({v, v, v}, &p);
        EXPECT_EQ(p.angle, 0.0);
        EXPECT_EQ(p.radius, 0.0);
    }
    // Each colour has one channel at 0 and one at 1, so its saturation and radius are both 1.
    for (const Rgb& rgb : {Rgb{1, 0, 0}, Rgb{0, 0.4, 1}, Rgb{0.7, 1, 0}}) {
        PolarPoint p;
        wheel.RgbToPosition(rgb, &p);
        EXPECT_EQ(p.radius, 1.0);
    }
}

TEST(HsvColorWheel, RoundTripsPositions) {
    const HsvColorWheel wheel;
    for (double angle : {0.05, 0.3, 0.61, 0.9}) {
        Rgb rgb;
        // Adding two whole turns must not matter: the angle read back equals the original angle in
        // 0..1.
        wheel.PositionToRgb({angle + 2.0, 0.7}, &rgb);
        PolarPoint p;
        wheel.RgbToPosition(rgb, &p);
        EXPECT_NEAR(p.angle, angle, 1e-12);
        EXPECT_NEAR(p.radius, 0.7, 1e-12);
    }
}

TEST(PickerMapper, ClampsToTheDiscAndUsesTheOriginForTheCentre) {
    const PickerMapper mapper{&StandardColorWheel(), &StandardColorSpaceMapper()};
    Rgb outside, rim, centre;
    // (1.8, −2.4) has length 3 and points the same way as the rim point (0.6, −0.8), so clamping
    // to the unit disc yields the same colour. The centre maps to white.
    mapper.PointToRgb({1.8, -2.4}, &outside);
    mapper.PointToRgb({0.6, -0.8}, &rim);
    ExpectRgbNear(outside, rim, 1e-15);
    mapper.PointToRgb({0.0, 0.0}, &centre);
    ExpectRgbEq(centre, {1.0, 1.0, 1.0});

    Point2d back;
    // The rim colour maps back to (0.6, −0.8), so the point-to-polar step and its inverse agree in
    // orientation.
    mapper.RgbToPoint(rim, &back);
    EXPECT_NEAR(back.x, 0.6, 1e-9);
    EXPECT_NEAR(back.y, -0.8, 1e-9);
}

TEST(PickerMapper, MissingPartsAndOutputsFail) {
    const PickerMapper noWheel{nullptr, &StandardColorSpaceMapper()};
    const PickerMapper noMapper{&StandardColorWheel(), nullptr};
    Rgb rgb;
    Xy xy;
    Point2d p;
    // Each case pairs a call made with a null part or null output pointer with the exact message
    // its failed status must carry.
    const std::pair<MapperStatus, std::string> cases[] = {
        {noWheel.PointToRgb({}, &rgb), "color wheel is null"},
        {noWheel.RgbToPoint({}, &p), "color wheel is null"},
        {noMapper.RgbToXy({}, &xy), "color space mapper is null"},
        {noMapper.XyToRgb({}, &rgb), "color space mapper is null"},
        {noMapper.PointToRgb({}, nullptr), "out rgb is null"},
        {noMapper.RgbToPoint({}, nullptr), "out point is null"},
        {CreateReplay(0, 0).DisplayPointToXy({}, nullptr), "out xy is null"},
        {CreateReplay(0, 0).DisplayRgbToXy({}, nullptr), "out xy is null"},
        {CreateReplay(0, 0).XyToDisplayPoint({}, nullptr), "out point is null"},
        {CreateReplay(0, 0).RgbToDisplayPoint({}, nullptr), "out point is null"},
        {CreateReplay(0, 0).DisplayPointToDisplayRgb({}, nullptr), "out rgb is null"},
        {StandardColorWheel().RgbToPosition({}, nullptr), "out position is null"},
        {StandardColorWheel().PositionToRgb({}, nullptr), "out rgb is null"},
    };
    for (const auto& [status, message] : cases) {
        EXPECT_TRUE(status.failed);
        EXPECT_EQ(std::string(status.message), message);
    }
}

TEST(PickerReplay, CreateReplayGeometryAndMode) {
    struct Case {
        int flip, special;
        PickerPresentationGeometry geometry;
        PickerDisplayMode mode;
    };
    // In these cases the mode is special whenever the second argument is non-zero, and only (0, 1)
    // gives unflipped geometry. Every replay holds the same standard wheel and mapper objects.
    const Case cases[] = {
        {0, 0, PickerPresentationGeometry::kFlipped, PickerDisplayMode::kMapped},
        {1, 0, PickerPresentationGeometry::kFlipped, PickerDisplayMode::kMapped},
        {0, 1, PickerPresentationGeometry::kUnflipped, PickerDisplayMode::kSpecial},
        {5, 3, PickerPresentationGeometry::kFlipped, PickerDisplayMode::kSpecial},
    };
    for (const Case& c : cases) {
        const PickerReplay replay = CreateReplay(c.flip, c.special);
        EXPECT_EQ(replay.geometry, c.geometry);
        EXPECT_EQ(replay.displayMode, c.mode);
        EXPECT_EQ(replay.wheel, &StandardColorWheel());
        EXPECT_EQ(replay.mapper, &StandardColorSpaceMapper());
    }
}

TEST(PickerReplay, FlippedGeometryMirrorsY) {
    const PickerReplay flipped = CreateReplay(1, 0);
    const PickerReplay unflipped = CreateReplay(0, 1);
    // The flipped replay must read a point exactly as the unflipped one reads its mirror (x, −y).
    // Going back through xy only has to land within 0.03.
    for (const Point2d& p : {Point2d{0.3, 0.4}, Point2d{-0.7, 0.1}, Point2d{0.0, -0.9}}) {
        Xy a, b;
        flipped.DisplayPointToXy(p, &a);
        unflipped.DisplayPointToXy({p.x, -p.y}, &b);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);

        Point2d back;
        ASSERT_FALSE(flipped.XyToDisplayPoint(a, &back).failed);
        EXPECT_NEAR(back.x, p.x, 0.03);
        EXPECT_NEAR(back.y, p.y, 0.03);
    }
}

TEST(PickerReplay, XyToDisplayRgbHandlesBlackAndBrightChromaticities) {
    const Rgb black{0.0, 0.0, 0.0};
    // A chromaticity with y at or below zero renders as black.
    const Rgb zeroY = PickerReplay::XyToDisplayRgb({0.3, 0.0}, 1.0);
    const Rgb negativeY = PickerReplay::XyToDisplayRgb({0.3, -0.1}, 1.0);
    ExpectRgbEq(zeroY, black);
    ExpectRgbEq(negativeY, black);
    // A saturated green at full luminance would exceed 1: it is scaled so that
    // its largest channel is exactly 1 before encoding.
    const Rgb green = PickerReplay::XyToDisplayRgb({0.3, 0.6}, 1.0);
    EXPECT_NEAR(std::max({green.r, green.g, green.b}), 1.0, 1e-15);
    // Luminance is clamped to 1.
    ExpectRgbEq(PickerReplay::XyToDisplayRgb({0.3, 0.6}, 4.0), green);
}

// In mapped mode the shown colour is the point's own xy rendered at luminance 1.
TEST(PickerReplay, MappedDisplayColourGoesThroughTheLightsChromaticity) {
    const PickerReplay replay = CreateReplay(0, 0);
    const Point2d p{0.4, -0.3};
    Rgb shown;
    ASSERT_FALSE(replay.DisplayPointToDisplayRgb(p, &shown).failed);
    Xy xy;
    replay.DisplayPointToXy(p, &xy);
    ExpectRgbEq(shown, PickerReplay::XyToDisplayRgb(xy, 1.0));
}

TEST(PickerReplay, SpecialDisplayModeShowsThePureHueOnTheRim) {
    const PickerReplay replay = CreateReplay(0, 1);
    for (double u : {0.0, 0.1, 0.37, 0.5, 0.81}) {
        // Rim point at u turns; special mode looks the hue up in VisualHueMapPoints and renders
        // its xy at luminance 0.835.
        const Point2d rim{std::cos(u * kTwoPi), std::sin(u * kTwoPi)};
        Rgb shown;
        ASSERT_FALSE(replay.DisplayPointToDisplayRgb(rim, &shown).failed);
        // At full saturation the chromaticity is the pure hue's own, whatever
        // row of the white line the search picks.
        const double h = HueMapLookup(VisualHueMapPoints(), Wrap01(u));
        const Rgb expected = PickerReplay::XyToDisplayRgb(DisplayRgbToCieXy(HsvToRgb(h, 1.0, 1.0)), 0.835);
        ExpectRgbNear(shown, expected, 1e-12);

        Rgb inner;
        // Halfway in, each channel must stay within 0..1 and the colour must differ from the rim
        // colour by more than 1e-3 in total.
        replay.DisplayPointToDisplayRgb({0.5 * rim.x, 0.5 * rim.y}, &inner);
        for (double c : {inner.r, inner.g, inner.b}) {
            EXPECT_GE(c, 0.0);
            EXPECT_LE(c, 1.0);
        }
        EXPECT_GT(std::fabs(inner.r - shown.r) + std::fabs(inner.g - shown.g) + std::fabs(inner.b - shown.b), 1e-3);

        Rgb mirrored;
        // With both flip and special set, the mirrored inner point must give the identical colour.
        CreateReplay(1, 1).DisplayPointToDisplayRgb({0.5 * rim.x, -0.5 * rim.y}, &mirrored);
        ExpectRgbEq(mirrored, inner);
    }
}

}  // namespace
}  // namespace hue_recovered
