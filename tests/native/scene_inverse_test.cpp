/*
 * Checks the two C entry points, hue_recovered_picker_standard_scene_inverse and
 * hue_recovered_picker_discrete_colors_to_points, against StandardVisualPaletteModel built on one
 * shared PickerReplay. Targets come from mapping a model point forward to display RGB and xy, so
 * the inverse should find a candidate that reproduces that colour. The scene tests cover candidate
 * order, kinds, grid and refinement geometry, best-index choice, and error codes that leave the
 * output untouched. The discrete tests cover separation clamping, spreading of coincident markers,
 * relaxation inside the ring, and which inverse each item uses. Points returned by both entry
 * points have y negated relative to the model frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hue_recovered_scene_inverse.h"
#include "picker/color_math.h"
#include "picker/picker_replay.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {
namespace {

// A function-local static is built once on first use and lives to program exit. That matters
// because every model built by Model() keeps a pointer to it.
const PickerReplay& Replay() {
    static const PickerReplay replay = CreateReplay(0, 0);
    return replay;
}

StandardVisualPaletteModel Model() { return StandardVisualPaletteModel(&Replay()); }

// The request the discrete-points export makes, for a colour of the wheel at
// model point q.
HueRecoveredStandardSceneInverseRequest SceneRequest(const Point2d& q) {
    // The memset zeroes every field, including gridResolution, gridTopCount and reserved, so the
    // coarse grid is off unless a test sets it. The refinement radius, resolution and three
    // weights match what the discrete-points export is said to send.
    const StandardVisualPaletteModel model = Model();
    const Rgb rgb = model.PointToDisplayRgb(q);
    const Xy xy = model.PointToXy(q);
    HueRecoveredStandardSceneInverseRequest request;
    std::memset(&request, 0, sizeof request);
    request.x = xy.x;
    request.y = xy.y;
    request.r = rgb.r;
    request.g = rgb.g;
    request.b = rgb.b;
    request.refineRadius = 14;
    request.refineResolution = 220;
    request.xyWeight = 1.0;
    request.hueWeight = 0.2;
    request.radiusWeight = 0.15;
    return request;
}

// Maps v in [-1, 1] onto an n-cell grid so that cell centres land on whole numbers. For example,
// with n = 8 and v = -0.875, the result is 0.0625 × 8 - 0.5 = 0.
bool IsCellCentre(double v, int n) {
    const double cell = (v + 1.0) / 2.0 * n - 0.5;
    return std::fabs(cell - std::round(cell)) < 1e-9;
}

// ---- scene inverse ---------------------------------------------------------

TEST(StandardSceneInverse, CandidatesInOrderWithTheirKinds) {
    struct Case {
        const char* name;
        Point2d q;
        int refineRadius;
        int grid;
        int top;
        size_t minCount, maxCount;
    };
    // Without a grid the result has the seed (kind 2) and refined seed (kind 5), plus up to two
    // plain inverses, giving 2 to 4 candidates. Each grid sample adds a refinement, so a top count
    // of 2 gives 6 to 8. A top count of 40 is cut at the 16 slots of the result. A grid of 1, or a
    // top count of 0, adds nothing.
    const Case cases[] = {
        {"no grid: seed, refined seed, and the plain inverses", {0.3, 0.4}, 14, 0, 0, 2, 4},
        {"no refinement", {-0.5, 0.2}, 0, 0, 0, 2, 4},
        {"coarse grid fills to 16", {0.1, -0.6}, 3, 8, 40, 16, 16},
        {"coarse grid, top 2", {0.6, 0.6}, 2, 8, 2, 6, 8},
        {"grid of 1 is off", {0.6, 0.6}, 2, 1, 5, 2, 4},
        {"top count 0 is off", {0.6, 0.6}, 2, 8, 0, 2, 4},
    };
    const StandardVisualPaletteModel model = Model();
    for (const Case& c : cases) {
        HueRecoveredStandardSceneInverseRequest request = SceneRequest(c.q);
        request.refineRadius = c.refineRadius;
        request.gridResolution = c.grid;
        request.gridTopCount = c.top;
        HueRecoveredStandardSceneInverseResult result;
        ASSERT_EQ(hue_recovered_picker_standard_scene_inverse(&request, &result), 0) << c.name;
        ASSERT_GE(result.count, c.minCount) << c.name;
        ASSERT_LE(result.count, c.maxCount) << c.name;
        EXPECT_EQ(result.candidates[0].kind, 2u) << c.name;
        EXPECT_EQ(result.candidates[1].kind, 5u) << c.name;
        // Then the xy and colour solutions when they differ from the seed,
        // then coarse-grid samples and their refinements.
        size_t i = 2;
        // The xy solution (kind 0) and the colour solution (kind 1) are optional and appear only
        // in this order.
        if (i < result.count && result.candidates[i].kind == 0) ++i;
        if (i < result.count && result.candidates[i].kind == 1) ++i;
        for (; i < result.count; ++i) {
            EXPECT_TRUE(result.candidates[i].kind == 6 || result.candidates[i].kind == 7) << c.name << " " << i;
        }
        double lowest = result.candidates[0].cost;
        int best = 0;
        // The strict < keeps the earlier index on a tie, which bestIndex must match.
        for (uint32_t k = 0; k < result.count; ++k) {
            const HueRecoveredStandardSceneInverseCandidate& cand = result.candidates[k];
            // Display-frame point: the model point has the opposite y.
            const Point2d m{cand.point.x, -cand.point.y};
            const Rgb rgb = model.PointToDisplayRgb(m);
            const Xy xy = model.PointToXy(m);
            // Exact equality holds because the stored colour and xy come from the same model
            // mapping of the candidate point.
            EXPECT_EQ(cand.r, rgb.r) << c.name << " " << k;
            EXPECT_EQ(cand.xy.y, xy.y) << c.name << " " << k;
            EXPECT_EQ(cand.reserved, 0.0);
            if (cand.cost < lowest) {
                lowest = cand.cost;
                best = static_cast<int>(k);
            }
        }
        EXPECT_EQ(result.bestIndex, best) << c.name;
        // The best candidate shows the wheel colour the target came from.
        EXPECT_LT(result.candidates[result.bestIndex].rgbError, 1e-3) << c.name;
    }
}

// After the optional kinds, the grid entries come in pairs: a sample (kind 6) and then its
// refinement (kind 7), both with rank equal to the pair number. Samples sit on centres of the
// 8-cell grid and arrive in ascending cost. With 16 slots this allows at most 7 pairs.
TEST(StandardSceneInverse, GridSamplesAlternateWithTheirRefinements) {
    HueRecoveredStandardSceneInverseRequest request = SceneRequest({0.1, -0.6});
    request.refineRadius = 3;
    request.gridResolution = 8;
    request.gridTopCount = 40;
    HueRecoveredStandardSceneInverseResult result;
    ASSERT_EQ(hue_recovered_picker_standard_scene_inverse(&request, &result), 0);
    ASSERT_EQ(result.count, 16u);
    size_t first = 2;
    while (first < 16 && result.candidates[first].kind < 2) ++first;
    double previousSampleCost = -1.0;
    for (size_t k = first; k < 16; ++k) {
        const HueRecoveredStandardSceneInverseCandidate& c = result.candidates[k];
        const bool sample = (k - first) % 2 == 0;
        EXPECT_EQ(c.kind, sample ? 6u : 7u) << k;
        EXPECT_EQ(c.rank, static_cast<int32_t>((k - first) / 2)) << k;
        if (sample) {
            EXPECT_TRUE(IsCellCentre(c.point.x, 8) && IsCellCentre(-c.point.y, 8)) << k;
            EXPECT_GE(c.cost, previousSampleCost) << k;  // ascending cost
            previousSampleCost = c.cost;
        }
    }
}

TEST(StandardSceneInverse, RefinementStaysOnTheLocalGrid) {
    HueRecoveredStandardSceneInverseRequest request = SceneRequest({0.35, 0.25});
    HueRecoveredStandardSceneInverseResult result;
    ASSERT_EQ(hue_recovered_picker_standard_scene_inverse(&request, &result), 0);
    const HueRecoveredStandardSceneInverseCandidate& seed = result.candidates[0];
    const HueRecoveredStandardSceneInverseCandidate& refined = result.candidates[1];
    EXPECT_TRUE(IsCellCentre(refined.point.x, 220) && IsCellCentre(-refined.point.y, 220));
    // A refinement cell is 2/220 wide on [-1, 1]. The refined point must stay within 15 such
    // cells, about 0.136, of the seed.
    EXPECT_LE(std::hypot(refined.point.x - seed.point.x, refined.point.y - seed.point.y), 15.0 * 2.0 / 220.0);

    // Without refinement the refined seed is the seed under another kind, and
    // the earlier of the two equal costs is the best.
    request.refineRadius = 0;
    // With radius 0 the refined seed repeats the seed's point and cost. Ties keep the earlier
    // index, so index 1 is never the best.
    ASSERT_EQ(hue_recovered_picker_standard_scene_inverse(&request, &result), 0);
    EXPECT_EQ(result.candidates[1].point.x, result.candidates[0].point.x);
    EXPECT_EQ(result.candidates[1].cost, result.candidates[0].cost);
    EXPECT_NE(result.bestIndex, 1);
}

// Filling the result with 0x6D shows whether a failing call wrote anything. Code 2 covers a bad
// chromaticity or weight, and code 3 a non-finite colour.
TEST(StandardSceneInverse, FailuresLeaveTheResultUntouched) {
    struct Case {
        const char* name;
        double x, r, hueWeight;
        int32_t code;
    };
    const Case cases[] = {
        {"chromaticity not finite", NAN, 0.5, 0.2, 2},
        {"weight not finite", 0.3, 0.5, INFINITY, 2},
        {"colour not finite", 0.3, NAN, 0.2, 3},
    };
    for (const Case& c : cases) {
        HueRecoveredStandardSceneInverseRequest request = SceneRequest({0.2, 0.2});
        request.x = c.x;
        request.r = c.r;
        request.hueWeight = c.hueWeight;
        HueRecoveredStandardSceneInverseResult result;
        std::memset(&result, 0x6D, sizeof result);
        EXPECT_EQ(hue_recovered_picker_standard_scene_inverse(&request, &result), c.code) << c.name;
        EXPECT_EQ(result.count, 0x6D6D6D6Du) << c.name;
    }
    // Either grid above the cap would cost hours of colour look-ups.
    const std::pair<int32_t, int32_t> grids[] = {{0x6D6D6D6D, 0}, {513, 0}, {220, 513}, {220, INT32_MAX}};
    for (const auto& [refineResolution, gridResolution] : grids) {
        HueRecoveredStandardSceneInverseRequest request = SceneRequest({0.2, 0.2});
        request.refineRadius = 0x6D6D6D6D;
        request.refineResolution = refineResolution;
        request.gridResolution = gridResolution;
        request.gridTopCount = 4;
        HueRecoveredStandardSceneInverseResult result;
        std::memset(&result, 0x6D, sizeof result);
        EXPECT_EQ(hue_recovered_picker_standard_scene_inverse(&request, &result), 2)
            << refineResolution << " x " << gridResolution;
        EXPECT_EQ(result.count, 0x6D6D6D6Du);
    }
    const HueRecoveredStandardSceneInverseRequest request = SceneRequest({0.2, 0.2});
    HueRecoveredStandardSceneInverseResult result;
    // A null request or a null result returns 1.
    EXPECT_EQ(hue_recovered_picker_standard_scene_inverse(nullptr, &result), 1);
    EXPECT_EQ(hue_recovered_picker_standard_scene_inverse(&request, nullptr), 1);
}

// ---- discrete points -------------------------------------------------------

HueRecoveredDiscreteColorItem XyItem(const Xy& xy) {
    // The item is zeroed, so hasColor stays 0 and only the chromaticity is offered.
    HueRecoveredDiscreteColorItem item;
    std::memset(&item, 0, sizeof item);
    item.x = xy.x;
    item.y = xy.y;
    return item;
}

HueRecoveredDiscreteColorItem ColourItem(const Rgb& rgb, const Xy& xy = {0.0, 0.0}) {
    HueRecoveredDiscreteColorItem item = XyItem(xy);
    item.r = rgb.r;
    item.g = rgb.g;
    item.b = rgb.b;
    item.hasColor = 1;
    return item;
}

// The request has five item slots, so only the first five items are copied. The count stays as
// given, which lets the seven-item test ask for more than fits.
HueRecoveredDiscreteColorsRequest Discrete(const std::vector<HueRecoveredDiscreteColorItem>& items, double minDistance) {
    HueRecoveredDiscreteColorsRequest request;
    std::memset(&request, 0, sizeof request);
    request.count = static_cast<int32_t>(items.size());
    for (size_t i = 0; i < items.size() && i < 5; ++i) request.items[i] = items[i];
    request.minDistance = minDistance;
    return request;
}

HueRecoveredDiscretePointsResult Place(const HueRecoveredDiscreteColorsRequest& request) {
    HueRecoveredDiscretePointsResult result;
    // The result is pre-filled with 0x7F so that fields the call never writes are easy to spot.
    std::memset(&result, 0x7F, sizeof result);
    EXPECT_EQ(hue_recovered_picker_discrete_colors_to_points(&request, &result), 0);
    return result;
}

double Gap(const HueRecoveredDiscretePointsResult& r, int i, int j) {
    return std::hypot(r.points[i].x - r.points[j].x, r.points[i].y - r.points[j].y);
}

TEST(DiscretePoints, CountsAndSeparation) {
    const HueRecoveredDiscreteColorItem centre = XyItem({0.3, 0.0});  // y = 0, no colour: the centre
    struct Case {
        const char* name;
        double minDistance;
        double separation;
    };
    // Zero, negative and NaN separations mean 0.14. Other values are clamped to the range 0.02 to
    // 0.45.
    const Case cases[] = {
        {"0 means 0.14", 0.0, 0.14},     {"1.0 acts as 0.45", 1.0, 0.45},  {"0.001 acts as 0.02", 0.001, 0.02},
        {"negative means 0.14", -2, 0.14}, {"not a number means 0.14", NAN, 0.14}, {"in range", 0.3, 0.3},
    };
    for (const Case& c : cases) {
        // Two markers on one spot spread to 0.51 s on either side: already
        // apart, so the relaxation leaves them.
        const HueRecoveredDiscretePointsResult r = Place(Discrete({centre, centre}, c.minDistance));
        ASSERT_EQ(r.count, 2) << c.name;
        EXPECT_NEAR(r.points[0].x, 0.51 * c.separation, 1e-12) << c.name;
        EXPECT_NEAR(r.points[1].x, -0.51 * c.separation, 1e-12) << c.name;
        EXPECT_NEAR(r.points[0].y, 0.0, 1e-12) << c.name;
    }

    // A count of 7 is cut to the five slots.
    HueRecoveredDiscreteColorsRequest seven = Discrete({}, 0.1);
    seven.count = 7;
    for (int i = 0; i < 5; ++i) seven.items[i] = XyItem({0.2 + 0.05 * i, 0.3 + 0.04 * i});
    EXPECT_EQ(Place(seven).count, 5);

    HueRecoveredDiscreteColorsRequest negative = Discrete({centre}, 0.1);
    negative.count = -3;
    const HueRecoveredDiscretePointsResult none = Place(negative);
    // A negative count yields an all-zero result, which overwrites every 0x7F byte.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&none);
    for (size_t i = 0; i < sizeof none; ++i) ASSERT_EQ(bytes[i], 0) << i;

    // A lone item at the centre lands exactly on the origin.
    const HueRecoveredDiscretePointsResult single = Place(Discrete({centre}, 0.1));
    EXPECT_EQ(single.points[0].x, 0.0);
    EXPECT_EQ(single.points[0].y, 0.0);

    HueRecoveredDiscretePointsResult out;
    EXPECT_EQ(hue_recovered_picker_discrete_colors_to_points(nullptr, &out), 1);
    EXPECT_EQ(hue_recovered_picker_discrete_colors_to_points(&negative, nullptr), 1);
}

TEST(DiscretePoints, CoincidentGroupsSpreadAroundTheirPoint) {
    // Two equal chromaticities inside the disc: spread along the point's own
    // direction by 0.0714 each side.
    const Xy xy{0.4, 0.4};
    Point2d p;
    ASSERT_TRUE(Model().XyToPoint(xy, &p));
    const HueRecoveredDiscretePointsResult pair = Place(Discrete({XyItem(xy), XyItem(xy)}, 0.0));
    const double phi = std::atan2(p.y, p.x);
    // rho = 0.51 × 0.14 = 0.0714, so the pair ends up 0.1428 apart. Output y is negated against
    // the model point.
    const double rho = 0.51 * 0.14;
    EXPECT_NEAR(pair.points[0].x, p.x + rho * std::cos(phi), 1e-12);
    EXPECT_NEAR(pair.points[0].y, -(p.y + rho * std::sin(phi)), 1e-12);
    EXPECT_NEAR(pair.points[1].x, p.x - rho * std::cos(phi), 1e-12);
    EXPECT_NEAR(Gap(pair, 0, 1), 0.1428, 1e-12);

    // Three at the centre: 0, 120 and 240 degrees.
    const HueRecoveredDiscreteColorItem centre = XyItem({0.3, 0.0});
    const HueRecoveredDiscretePointsResult three = Place(Discrete({centre, centre, centre}, 0.14));
    // r3 makes the chord 2 × r3 × sin(60°) equal 0.1428, the same gap as the pair. With sin(60°) ≈
    // 0.866, r3 = 0.0714 / 0.866 ≈ 0.0824.
    const double r3 = 0.51 * 0.14 / std::sin(kPi / 3);
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(three.points[m].x, r3 * std::cos(kTwoPi * m / 3), 1e-12) << m;
        EXPECT_NEAR(three.points[m].y, -r3 * std::sin(kTwoPi * m / 3), 1e-12) << m;
    }
}

TEST(DiscretePoints, RelaxationKeepsTheSeparationInsideTheRing) {
    // Close colours (no valid chromaticity): pushed apart symmetrically until
    // they keep the separation.
    const HueRecoveredDiscretePointsResult close =
        Place(Discrete({ColourItem({1.0, 0.55, 0.5}), ColourItem({1.0, 0.5, 0.55})}, 0.2));
    // The push is symmetric, so the midpoint of the two colour inverses stays put. That is checked
    // on the x sums, which no frame flip touches.
    EXPECT_GT(Gap(close, 0, 1), 0.2 - 3e-4);
    Point2d a, b;
    ASSERT_TRUE(Model().DisplayRgbToPoint({1.0, 0.55, 0.5}, &a));
    ASSERT_TRUE(Model().DisplayRgbToPoint({1.0, 0.5, 0.55}, &b));
    EXPECT_NEAR(close.points[0].x + close.points[1].x, a.x + b.x, 1e-9);

    // Five equal saturated colours at the rim, as far apart as allowed:
    // nothing leaves the 0.96 ring.
    const HueRecoveredDiscreteColorItem red = ColourItem({1, 0, 0});
    // Five equal rim colours at the widest separation of 0.45 must still stay within radius 0.96.
    const HueRecoveredDiscretePointsResult rim = Place(Discrete({red, red, red, red, red}, 0.45));
    for (int i = 0; i < 5; ++i) EXPECT_LE(std::hypot(rim.points[i].x, rim.points[i].y), 0.96 + 1e-12) << i;
}

TEST(DiscretePoints, ItemsWithBothValuesUseTheSceneInverse) {
    const Point2d q{-0.3, 0.55};
    const HueRecoveredStandardSceneInverseRequest scene = SceneRequest(q);
    HueRecoveredStandardSceneInverseResult solved;
    ASSERT_EQ(hue_recovered_picker_standard_scene_inverse(&scene, &solved), 0);
    const HueRecoveredPoint& best = solved.candidates[solved.bestIndex].point;

    // An item with both colour and chromaticity gets exactly the scene inverse's best point,
    // already in the display frame.
    const HueRecoveredDiscretePointsResult r =
        Place(Discrete({ColourItem({scene.r, scene.g, scene.b}, {scene.x, scene.y})}, 0.1));
    EXPECT_EQ(r.points[0].x, best.x);
    EXPECT_EQ(r.points[0].y, best.y);

    // Only the chromaticity: the direct inverse; only the colour: the colour
    // inverse; neither usable: the centre.
    Point2d byXy, byRgb;
    ASSERT_TRUE(Model().XyToPoint({scene.x, scene.y}, &byXy));
    ASSERT_TRUE(Model().DisplayRgbToPoint({scene.r, scene.g, scene.b}, &byRgb));
    HueRecoveredDiscreteColorItem nanColour = ColourItem({NAN, 0.2, 0.2}, {scene.x, scene.y});
    // Here x + y = 1.3, which is above 1, so the chromaticity is unusable and only the colour
    // inverse is left.
    HueRecoveredDiscreteColorItem badXy = ColourItem({scene.r, scene.g, scene.b}, {0.8, 0.5});
    struct Case {
        const char* name;
        HueRecoveredDiscreteColorItem item;
        Point2d expected;
    };
    const Case cases[] = {
        {"chromaticity only", XyItem({scene.x, scene.y}), byXy},
        {"colour not finite", nanColour, byXy},
        {"x + y above 1: colour only", badXy, byRgb},
        {"neither", XyItem({-0.1, 0.3}), {0, 0}},
    };
    // Expected points are in the model frame, so y is negated before comparing.
    for (const Case& c : cases) {
        const HueRecoveredDiscretePointsResult one = Place(Discrete({c.item}, 0.1));
        EXPECT_NEAR(one.points[0].x, c.expected.x, 1e-12) << c.name;
        EXPECT_NEAR(one.points[0].y, -c.expected.y, 1e-12) << c.name;
    }
}

}  // namespace
}  // namespace hue_recovered
