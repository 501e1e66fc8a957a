/*
 * Checks how hue families are formed from anchor colours, and how the special visual palette
 * colours points of the unit disc. BuildSpecialHueFamilies groups anchors by hue, orders the
 * groups starting after the widest hue gap and spreads their display angles evenly.
 * BuildSpecialDisplayAnchors puts one anchor per family on the unit circle, carrying that family's
 * edge colour. The palette builders then shape colours radially: white at the centre and the
 * reshaped edge colour on the rim, with points outside the rim scaled back onto it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "picker/color_math.h"
#include "picker/oklab.h"
#include "picker/special_hue_families.h"
#include "picker/special_visual_palette.h"

namespace hue_recovered {
namespace {

// Converts degrees to radians, so expected hues and angles can be written in degrees.
constexpr double kDeg = kPi / 180.0;

// Places every test anchor at the origin with the given colour, so these tests drive the family
// builder by colour alone.
VisualPaletteAnchor Anchor(const Rgb& rgb) { return {{0.0, 0.0}, rgb}; }

// A fully saturated colour of a hue in degrees.
Rgb Hue(double degrees) { return HsvToRgb(degrees / 360.0, 1.0, 1.0); }

// Red (hue 0), orange (hue 30) and blue (hue 240) leave gaps of 30, 210 and 120 degrees. The
// widest gap, 210, runs from 30 to 240, so the families start at blue. Their angles start at
// blue's own hue and step by 360 / 3 = 120 without wrapping, giving 240, 360 and 480.
TEST(SpecialHueFamilies, SpreadsFamiliesEvenlyAfterTheWidestGap) {
    const std::vector<VisualPaletteAnchor> anchors = {Anchor({1, 0, 0}), Anchor({1, 0.5, 0}), Anchor({0, 0, 1})};
    const std::vector<SpecialHueFamily> families = BuildSpecialHueFamilies(anchors);
    ASSERT_EQ(families.size(), 3u);
    const double hues[] = {240.0, 0.0, 30.0};
    const double angles[] = {240.0, 360.0, 480.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(families[i].hue, hues[i] * kDeg, 1e-12) << i;
        EXPECT_NEAR(families[i].angle, angles[i] * kDeg, 1e-12) << i;
    }
    // Each display anchor sits on the unit circle at its family's angle and takes the edge colour
    // of the family's hue, not the anchor's raw colour.
    const std::vector<VisualPaletteAnchor> display = BuildSpecialDisplayAnchors(anchors);
    ASSERT_EQ(display.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(display[i].point.x, std::cos(angles[i] * kDeg), 1e-12);
        EXPECT_NEAR(display[i].point.y, std::sin(angles[i] * kDeg), 1e-12);
        const Rgb edge = BuildSpecialEdgeDisplayRgb(hues[i] * kDeg);
        EXPECT_NEAR(display[i].rgb.r, edge.r, 1e-12);
        EXPECT_NEAR(display[i].rgb.g, edge.g, 1e-12);
        EXPECT_NEAR(display[i].rgb.b, edge.b, 1e-12);
    }
}

// Expected hues are circular means of the grouped hues, in family order. Hues 15 degrees apart
// chain into one family, while hues 19 degrees apart stay separate.
TEST(SpecialHueFamilies, GroupsCloseHuesIncludingAcrossZero) {
    struct Case {
        const char* name;
        std::vector<Rgb> colours;
        std::vector<double> expectedHuesDeg;
    };
    // Weighted circular mean of grey, counted as hue 0 with weight 0.01, and a full-weight hue of
    // 10 degrees. The atan2 of the summed sines and cosines lands just under 10 degrees.
    const double greyMean = std::atan2(std::sin(10 * kDeg), 0.01 + std::cos(10 * kDeg)) / kDeg;
    const Case cases[] = {
        {"across zero", {Hue(350), Hue(5)}, {357.5}},
        {"chained in 15 degree steps", {Hue(100), Hue(115), Hue(130)}, {115}},
        {"grey weighs 0.01 at hue 0", {Rgb{0.5, 0.5, 0.5}, Hue(10)}, {greyMean}},
        {"19 degrees apart stay apart", {Hue(40), Hue(59)}, {40, 59}},
        {"single anchor", {Hue(200)}, {200}},
    };
    for (const Case& c : cases) {
        std::vector<VisualPaletteAnchor> anchors;
        for (const Rgb& rgb : c.colours) anchors.push_back(Anchor(rgb));
        const std::vector<SpecialHueFamily> families = BuildSpecialHueFamilies(anchors);
        ASSERT_EQ(families.size(), c.expectedHuesDeg.size()) << c.name;
        for (size_t i = 0; i < families.size(); ++i) {
            EXPECT_NEAR(families[i].hue / kDeg, c.expectedHuesDeg[i], 1e-9) << c.name;
        }
        // A lone family keeps its hue as its angle, compared with exact equality.
        if (families.size() == 1) {
            EXPECT_EQ(families[0].angle, families[0].hue) << c.name;
        }
    }
    // Empty input yields no families and no display anchors.
    EXPECT_TRUE(BuildSpecialHueFamilies({}).empty());
    EXPECT_TRUE(BuildSpecialDisplayAnchors({}).empty());
}

TEST(SpecialVisualPalettes, CentreIsWhiteAndRadiusShapesChroma) {
    const PickerReplay replay = CreateReplay(0, 1);
    const std::vector<VisualPaletteAnchor> anchors = {Anchor(Hue(0)), Anchor(Hue(120)), Anchor(Hue(240))};
    // Both builders must give white at the origin within 1e-6: the one using the replay's built-in
    // palette and the one using three anchors.
    for (const Rgb& centre : {BuildSpecialVisualPaletteRgb(replay, {0.0, 0.0}),
                              BuildSpecialVisualPaletteRgbFromAnchors(anchors, {0.0, 0.0})}) {
        EXPECT_NEAR(centre.r, 1.0, 1e-6);
        EXPECT_NEAR(centre.g, 1.0, 1e-6);
        EXPECT_NEAR(centre.b, 1.0, 1e-6);
    }

    // Radius 0.5: lightness weight 0.5^1.55 and chroma factor 0.24 of the rim.
    const Oklab edge{0.7, 0.12, -0.05};
    const double hue = OklabHue(edge);
    const Rgb shaped = ShapeSpecialRadially(edge, hue, 0.5);
    const double white = RgbToOklab({1, 1, 1}).L;
    // Lightness moves from white toward 0.88 by 0.5^1.55 ≈ 0.3415. The EXPECT_EQ checks below need
    // bit-identical doubles, so this formula must match ShapeSpecialRadially step for step.
    const double L = white + (0.88 - white) * std::pow(0.5, 1.55);
    const double C = OklabChroma(edge) * 0.24;
    const Rgb expected = OklabToRgb({L, C * std::cos(hue), C * std::sin(hue)});
    EXPECT_NEAR(std::pow(0.5, 1.55), 0.3415, 1e-4);
    EXPECT_EQ(shaped.r, expected.r);
    EXPECT_EQ(shaped.g, expected.g);
    EXPECT_EQ(shaped.b, expected.b);
}

TEST(SpecialVisualPalettes, AnchorRimFollowsTheFamilies) {
    const std::vector<VisualPaletteAnchor> anchors = {Anchor({1, 0, 0}), Anchor({1, 0.5, 0}), Anchor({0, 0, 1})};
    // On the rim at a family's angle the colour is that family's edge colour,
    // reshaped at radius 1 (lightness at least 0.88).
    const double angle = 120.0 * kDeg;  // the third family (orange, 30 degrees)
    // The family angles are 240, 360 and 480 degrees. Since 480 wraps to 120, this rim point lands
    // on the third family, orange at hue 30.
    const Rgb rim = BuildSpecialVisualPaletteRgbFromAnchors(anchors, {std::cos(angle), std::sin(angle)});
    const Oklab edge = RgbToOklab(BuildSpecialEdgeDisplayRgb(30.0 * kDeg));
    const Rgb expected = ShapeSpecialRadially(edge, OklabHue(edge), 1.0);
    EXPECT_NEAR(rim.r, expected.r, 1e-9);
    EXPECT_NEAR(rim.g, expected.g, 1e-9);
    EXPECT_NEAR(rim.b, expected.b, 1e-9);
    // With no anchors, the red channel of any point is expected to be 0.
    EXPECT_EQ(BuildSpecialVisualPaletteRgbFromAnchors({}, {0.5, 0.5}).r, 0.0);
}

// Identical anchor content in another vector must give the same colour. Content edited in place
// must give the colour a fresh vector would. A result remembered by the vector's address would
// pass the first check but fail the second.
TEST(SpecialVisualPalettes, AnchorStopsFollowContentNotIdentity) {
    std::vector<VisualPaletteAnchor> anchors = {Anchor(Hue(10)), Anchor(Hue(200))};
    const Point2d p{0.3, -0.6};
    const Rgb first = BuildSpecialVisualPaletteRgbFromAnchors(anchors, p);

    // Same content in a new sequence: same colour.
    const std::vector<VisualPaletteAnchor> copy = anchors;
    const Rgb fromCopy = BuildSpecialVisualPaletteRgbFromAnchors(copy, p);
    EXPECT_EQ(fromCopy.r, first.r);
    EXPECT_EQ(fromCopy.g, first.g);
    EXPECT_EQ(fromCopy.b, first.b);

    // Changed content in the same sequence: the stops are rebuilt.
    anchors[1].rgb = Hue(90);
    const Rgb changed = BuildSpecialVisualPaletteRgbFromAnchors(anchors, p);
    const std::vector<VisualPaletteAnchor> fresh = anchors;
    const Rgb expected = BuildSpecialVisualPaletteRgbFromAnchors(fresh, p);
    EXPECT_EQ(changed.r, expected.r);
    EXPECT_EQ(changed.g, expected.g);
    EXPECT_EQ(changed.b, expected.b);
    // Confirms that moving the second anchor from hue 200 to hue 90 really changes the colour at
    // this point, so the equality above is not met trivially.
    EXPECT_GT(std::fabs(changed.r - first.r) + std::fabs(changed.g - first.g) + std::fabs(changed.b - first.b), 1e-3);
}

TEST(SpecialVisualPalettes, BuiltInPaletteScalesOutsidePointsOntoTheRim) {
    const PickerReplay replay = CreateReplay(0, 1);
    // The point (3, 4) has length 5; scaling it by 1/5 gives (0.6, 0.8) on the rim, so both points
    // must get the same colour.
    const Rgb outside = BuildSpecialVisualPaletteRgb(replay, {3.0, 4.0});
    const Rgb rim = BuildSpecialVisualPaletteRgb(replay, {0.6, 0.8});
    EXPECT_NEAR(outside.r, rim.r, 1e-12);
    EXPECT_NEAR(outside.g, rim.g, 1e-12);
    EXPECT_NEAR(outside.b, rim.b, 1e-12);
}

}  // namespace
}  // namespace hue_recovered
