/*
 * Tests the optional refinements of BuildBins, each switched by a tuning variable, together with
 * the connected-component labelling and statistics they share. Small hand-built images pin exact
 * counts, sums and flags. Brute-force references (a raster-order flood fill and an eight-neighbour
 * count) check LabelComponents, ComputeComponentStats and GrowRegions under several band plans and
 * worker counts. Further tests check that results stay the same across worker counts, across
 * repeated runs and against the hue lookup table. The fixture unsets every refinement variable in
 * SetUp, so each test switches on only what it names, and ScopedTuning restores the environment
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "palette/bin_refinements.h"
#include "palette/candidate_pool.h"
#include "palette/histogram_bins.h"
#include "palette/structured_inputs.h"
#include "palette/structured_selection.h"
#include "palette_images.h"

namespace hue_recovered {
namespace {

using palette_test::GeneratedScene;
using palette_test::ScopedTuning;
using palette_test::TestImage;

// Every variable the fixture clears. The all-refinements test also switches on all but three of
// them from this list.
const char* const kRefinementKeys[] = {
    "HUE_RECOVERED_STRICT_EXTRACTOR",
    "HUE_RECOVERED_PICK_DIAGNOSTICS",
    "HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING",
    "HUE_RECOVERED_CONTINUITY_WEIGHT_SCALE",
    "HUE_RECOVERED_ENABLE_REGION_GROWING_BINS",
    "HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION",
    "HUE_RECOVERED_ENABLE_SPLIT_PRESSURE_V1",
    "HUE_RECOVERED_ENABLE_COMPONENT_STRUCTURE_V1",
    "HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1",
    "HUE_RECOVERED_ENABLE_COLOR_AWARE_PATH_OWNERSHIP_V1",
    "HUE_RECOVERED_ENABLE_HIGH_CONTRAST_BLUE_FORCE_RETENTION",
};

class PaletteRefinementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : kRefinementKeys) tuning.Set(key, nullptr);
    }
    // Strict mode is on while the variable is unset. Continuity weighting, at least, runs only
    // when the variable is "0", as the first test's last case shows.
    void NonStrict() { tuning.Set("HUE_RECOVERED_STRICT_EXTRACTOR", "0"); }
    void On(const char* key) { tuning.Set(key, "1"); }

    // 0.3 is also the value below which the split-pressure reference further down treats a pixel
    // as rejected.
    static BuildBinsResult Build(const TestImage& image, double threshold = 0.3) {
        return BuildBins(image.View(), ExtractorParams{}, threshold);
    }

    ScopedTuning tuning;
};

// A 3 by 3 red square, so every pixel lands in one bin. Each pixel's support comes from matching
// neighbours to its left, above and diagonally.
TEST_F(PaletteRefinementsTest, ContinuitySupportOfAFlatSquare) {
    NonStrict();
    On("HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING");
    TestImage image(3, 3);
    image.Fill(255, 0, 0);
    BuildBinsResult result = Build(image);
    ASSERT_EQ(result.rawBins.size(), 1u);
    // Top row 0 + 0.35 + 0.35; left column 2 x 0.595; centre 2 x 1.19; right
    // 2 x 0.945.
    EXPECT_NEAR(result.rawBins[0].continuitySupport, 6.16, 1e-12);
    EXPECT_EQ(result.rawBins[0].count, 9);
    const PickDiagnosticsDebug& d = result.diagnostics;
    EXPECT_TRUE(d.continuityWeightingEnabled);
    // Eight boosted pixels: all but the top-left one, which has no neighbour above or to its left.
    EXPECT_EQ(d.continuityBoostedPixels, 8);
    // Six left matches (two per row), six up matches (two per column) and eight diagonal pairs
    // across the four 2 by 2 cells.
    EXPECT_EQ(d.continuityLeftMatches, 6);
    EXPECT_EQ(d.continuityUpMatches, 6);
    EXPECT_EQ(d.continuityDiagMatches, 8);
    EXPECT_EQ(d.continuityBinsTouched, 1);
    EXPECT_NEAR(d.continuitySupportSum, 6.16, 1e-12);

    // Scale 0 zeroes the support and the boost counts, but the neighbour matches are still
    // counted.
    tuning.Set("HUE_RECOVERED_CONTINUITY_WEIGHT_SCALE", "0");
    result = Build(image);
    EXPECT_EQ(result.rawBins[0].continuitySupport, 0.0);
    EXPECT_EQ(result.diagnostics.continuityBoostedPixels, 0);
    EXPECT_EQ(result.diagnostics.continuityBinsTouched, 0);
    EXPECT_EQ(result.diagnostics.continuityLeftMatches, 6);
    EXPECT_EQ(result.diagnostics.continuityDiagMatches, 8);

    // Never in strict mode.
    tuning.Set("HUE_RECOVERED_STRICT_EXTRACTOR", nullptr);
    result = Build(image);
    EXPECT_FALSE(result.diagnostics.continuityWeightingEnabled);
    EXPECT_EQ(result.rawBins[0].continuitySupport, 0.0);
}

// Two red pixels in row 1 on black. Black is rejected, so they are two plain components, each
// isolated and each a fragment start.
TEST_F(PaletteRefinementsTest, JumpMergePermissionCrossesOneRejectedPixel) {
    On("HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1");
    On("HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION");
    struct Case {
        int gap;
        int components;
        bool granted;
    };
    // Gap 1 puts the reds at x 1 and 3 with one black pixel between. A jump crosses it, giving one
    // jump component and granting permission. Gap 2 puts them at x 1 and 4, which is too far for a
    // jump.
    for (const Case& c : {Case{1, 1, true}, Case{2, 2, false}}) {
        TestImage image(6, 3);  // black: rejected by the gate
        image.Fill(0, 0, 0);
        image.Set(1, 1, 255, 0, 0);
        image.Set(2 + c.gap, 1, 255, 0, 0);
        const BuildBinsResult result = Build(image);
        EXPECT_EQ(result.pathOwnership.jumpComponentCount, c.components) << c.gap;
        EXPECT_EQ(result.pathOwnership.jumpMergePermissionGranted, c.granted) << c.gap;
        EXPECT_EQ(result.pathOwnership.componentCount, 2) << c.gap;
        EXPECT_EQ(result.pathOwnership.isolatedPixelCount, 2) << c.gap;
        EXPECT_EQ(result.pathOwnership.fragmentStartCount, 2) << c.gap;
    }
}

TEST_F(PaletteRefinementsTest, DeniedPermissionKeepsSmallBinsAndStopsTheClusterFold) {
    NonStrict();
    On("HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1");
    On("HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION");
    // A large red area and, far from it, one tiny pale blue bin: two
    // components, so the filter keeps every bin.
    TestImage image(60, 40);
    // Black is rejected, so the red square and the lone pixel at 55, 35 cannot join, even by a
    // jump.
    image.Fill(0, 0, 0);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) image.Set(x, y, 255, 0, 0);
    }
    image.Set(55, 35, 90, 120, 200);
    const BuildBinsResult result = Build(image);
    EXPECT_FALSE(result.pathOwnership.jumpMergePermissionGranted);
    EXPECT_EQ(result.bins.size(), 2u);
    EXPECT_EQ(result.pathOwnership.mergePermissionThresholdPreservedBins, 1);
}

TEST_F(PaletteRefinementsTest, TopRowSingletonFold) {
    NonStrict();
    // One red pixel of saturation level 4 over reds of level 1, all at the
    // top value level: the single pixel moves three levels down.
    TestImage image(6, 1);
    image.Fill(255, 170, 170);
    image.Set(5, 0, 255, 0, 0);
    BuildBinsResult result = Build(image);
    ASSERT_EQ(result.rawBins.size(), 1u);
    EXPECT_EQ(result.rawBins[0].count, 6);
    // Pale red has saturation 85/255, a third. The merged mean (5 x 1/3 + 1)/6, about 0.444, shows
    // that the single pixel's sums were added to the bin, not dropped.
    EXPECT_NEAR(result.rawBins[0].s, (5 * (85 / 255.0) + 1.0) / 6, 1e-12);
}

TEST_F(PaletteRefinementsTest, FoldsKeepAContrastingBlueApartWithProvisionalMeans) {
    NonStrict();
    // A saturated blue single pixel above pale blues of the same hue slot:
    // the retention test sees their provisional means (hue about 216
    // degrees), so with the switch on the pair stays apart.
    TestImage image(6, 1);
    image.Fill(178, 213, 255);
    image.Set(5, 0, 51, 133, 255);
    BuildBinsResult result = Build(image);
    // Without the switch, the two blues fold into one bin.
    EXPECT_EQ(result.rawBins.size(), 1u);

    On("HUE_RECOVERED_ENABLE_HIGH_CONTRAST_BLUE_FORCE_RETENTION");
    result = Build(image);
    ASSERT_EQ(result.rawBins.size(), 2u);
    // The single saturated pixel's bin comes second in the list.
    const Bin& single = result.rawBins[1];
    EXPECT_EQ(single.count, 1);
    EXPECT_TRUE(single.highContrastForceRetained);
    EXPECT_EQ(single.highContrastForceRetentionReason, 1);
}

TEST_F(PaletteRefinementsTest, LocalClusterFold) {
    NonStrict();
    struct Case {
        bool third;  // a single pixel beside the two pairs
        size_t bins;
        int32_t merged;
    };
    // Without the third pixel there are two bins: the green area and the two red pairs folded into
    // one. With it there are four: green and three red levels, none merged.
    for (const Case& c : {Case{false, 2, 1}, Case{true, 4, 0}}) {
        TestImage image(40, 1);
        image.Fill(0, 200, 0);  // a green area elsewhere
        image.Set(0, 0, 178, 89, 89);  // saturation level 2, value level 3
        image.Set(1, 0, 178, 89, 89);
        image.Set(2, 0, 178, 53, 53);  // saturation level 3
        image.Set(3, 0, 178, 53, 53);
        if (c.third) image.Set(4, 0, 178, 18, 18);  // level 4: total 5
        const BuildBinsResult result = Build(image);
        EXPECT_EQ(result.rawBins.size(), c.bins) << c.third;
        EXPECT_EQ(result.pathOwnership.mergePermissionLocalClustersMerged, c.merged) << c.third;
        if (!c.third) {
            // Folded into the first listed member (saturation level 2).
            EXPECT_EQ(result.rawBins[0].count, 4);
            // Saturations 89/178 = 0.5 and 125/178 ≈ 0.702 give a mean over the four pixels of
            // about 0.601.
            EXPECT_NEAR(result.rawBins[0].s, (2 * 0.5 + 2 * (125 / 178.0)) / 4, 1e-12);
        }
    }
}

TEST_F(PaletteRefinementsTest, WithRegionGrowingTheJumpPermissionStillGatesTheClusterFold) {
    NonStrict();
    On("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS");
    On("HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1");
    On("HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION");
    // The two pairs of the cluster fold, and a black gap in the row: one
    // pixel is jumped over (one component, the fold runs), two are not.
    for (const auto& [gap, merged] : {std::pair{1, 1}, std::pair{2, 0}}) {
        TestImage image(40, 1);
        image.Fill(0, 200, 0);
        image.Set(0, 0, 178, 89, 89);
        image.Set(1, 0, 178, 89, 89);
        image.Set(2, 0, 178, 53, 53);
        image.Set(3, 0, 178, 53, 53);
        for (int x = 20; x < 20 + gap; ++x) image.Set(x, 0, 0, 0, 0);
        const BuildBinsResult result = Build(image);
        EXPECT_EQ(result.pathOwnership.mergePermissionLocalClustersMerged, merged) << gap;
        // Region growing leaves the ownership record empty.
        EXPECT_EQ(result.pathOwnership.jumpComponentCount, 0) << gap;
        EXPECT_FALSE(result.pathOwnership.jumpMergePermissionGranted) << gap;
    }
}

TEST_F(PaletteRefinementsTest, RegionGrowingGivesOneBinPerRegion) {
    NonStrict();
    On("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS");
    On("HUE_RECOVERED_PICK_DIAGNOSTICS");
    TestImage image(20, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Twelve red columns of 10 rows give 120 pixels; the other eight columns are blue.
            if (x < 12) {
                image.Set(x, y, 255, 0, 0);
            } else {
                image.Set(x, y, 0, 0, 255);
            }
        }
    }
    BuildBinsResult result = Build(image);
    EXPECT_TRUE(result.diagnostics.regionGrowingBinsEnabled);
    EXPECT_EQ(result.diagnostics.regionGrowingComponentCount, 2);
    ASSERT_EQ(result.rawBins.size(), 2u);
    EXPECT_EQ(result.rawBins[0].count, 120);  // label order: red first
    // Pure blue has hue 2/3.
    EXPECT_NEAR(result.rawBins[1].h, 2.0 / 3.0, 1e-12);
    EXPECT_EQ(result.rawBins[1].gradientMean, 1.0);
    EXPECT_EQ(result.diagnostics.rawHueNonEmptySlots, 2);

    // A value of 10/255 is below the 0.3 threshold, so nothing is accepted: no regions and no
    // bins.
    TestImage dark(4, 4);
    dark.Fill(10, 10, 10);
    result = Build(dark);
    EXPECT_EQ(result.diagnostics.regionGrowingComponentCount, 0);
    EXPECT_TRUE(result.rawBins.empty());
}

TEST_F(PaletteRefinementsTest, PathOwnershipOfALineAndASquare) {
    On("HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1");
    TestImage line(20, 5);
    line.Fill(0, 0, 0);
    for (int x = 3; x < 13; ++x) line.Set(x, 2, 255, 0, 0);
    // A 10-pixel horizontal line on black. It has two endpoints and no junctions, and it fills its
    // 10 by 1 bounding box (extent 1, aspect 10). Its nine neighbouring pairs all have equal
    // colour, so all nine edges are smooth.
    BuildBinsResult result = Build(line);
    const PathOwnershipDebug& p = result.pathOwnership;
    EXPECT_EQ(p.acceptedPixelCount, 10);
    EXPECT_EQ(p.componentCount, 1);
    EXPECT_EQ(p.ownedComponentEndpointCount, 2);
    EXPECT_EQ(p.ownedComponentJunctionCount, 0);
    EXPECT_EQ(p.ownedComponentAspectRatio, 10.0);
    EXPECT_EQ(p.ownedComponentExtent, 1.0);
    EXPECT_TRUE(p.ownedComponentMatchesDominant);
    EXPECT_EQ(p.ownedComponentSmoothEdges, 9);
    EXPECT_EQ(p.fragmentStartCount, 1);

    // The same line as an explicit mask, so the labelling and statistics can be checked directly.
    const std::vector<uint8_t> mask = [&] {
        std::vector<uint8_t> m(100, 0);
        for (int x = 3; x < 13; ++x) m[2 * 20 + x] = 1;
        return m;
    }();
    const ImageView view = line.View();
    const AcceptedPixels pixels{&view, mask.data()};
    std::vector<int32_t> labels;
    // No jumps, and a negative limit, which turns the colour test off.
    ASSERT_EQ(LabelComponents(pixels, false, -1.0, &labels), 1);
    const auto stats = ComputeComponentStats(pixels, labels, 1, 0.16);
    // Each line pixel has at most two same-label neighbours. All ten are therefore boundary pixels
    // (seven or fewer), and only the two ends are endpoints (one or fewer).
    EXPECT_EQ(stats[0].boundaryPixels, 10);
    EXPECT_EQ(stats[0].endpointPixels, 2);

    // A 20 by 20 blue square of 400 pixels, and a separate 10-pixel red line well away from it.
    TestImage both(40, 30);
    both.Fill(0, 0, 0);
    for (int y = 2; y < 22; ++y) {
        for (int x = 2; x < 22; ++x) both.Set(x, y, 0, 0, 255);
    }
    for (int x = 26; x < 36; ++x) both.Set(x, 27, 255, 0, 0);
    result = Build(both);
    EXPECT_EQ(result.pathOwnership.componentCount, 2);
    EXPECT_EQ(result.pathOwnership.dominantComponentPixels, 400);
    // The owned component is the line, not the dominant square, and the square's 400 pixels count
    // as its satellites.
    EXPECT_EQ(result.pathOwnership.ownedComponentPixels, 10);
    EXPECT_FALSE(result.pathOwnership.ownedComponentMatchesDominant);
    EXPECT_EQ(result.pathOwnership.ownedComponentSatellitePixels, 400);
}

TEST_F(PaletteRefinementsTest, SplitPressureAmounts) {
    On("HUE_RECOVERED_ENABLE_SPLIT_PRESSURE_V1");
    // Two reds of hue slots 0 and 1 (dh under 0.05), far apart in value and
    // saturation, then the same with rejected pixels between them.
    const int left[3] = {255, 4, 0};  // h 0.0026, slot 0
    struct Case {
        const char* name;
        int gap;
        int r2, g2, b2;
    };
    const Case cases[] = {
        {"no gap, far", 0, 110, 20, 0},  // h 0.030, slot 1, value 0.43
        {"one gap, far", 1, 110, 20, 0},
        {"one gap, near", 1, 255, 12, 0},
        {"no gap, near", 0, 255, 12, 0},
    };
    for (const Case& c : cases) {
        TestImage image(2 + c.gap, 1);
        image.Fill(0, 0, 0);
        image.Set(0, 0, left[0], left[1], left[2]);
        image.Set(1 + c.gap, 0, c.r2, c.g2, c.b2);
        const BuildBinsResult result = Build(image);
        const Hsv a = PixelHsv(left[0], left[1], left[2]);
        const Hsv b = PixelHsv(c.r2, c.g2, c.b2);
        // The pair must lie within 0.05 of hue, measured round the circle, for anything to be
        // recorded.
        ASSERT_LT(std::min(std::fabs(a.h - b.h), 1 - std::fabs(a.h - b.h)), 0.05) << c.name;
        const double e = HsvColorDistance(a, b);
        const BuildBinsResult::SlotSplitPressure& slot = result.splitPressureSlots[0];
        // Across rejected pixels, a step always counts as boundary, with at least 0.16. Between
        // adjacent pixels, a step counts as boundary above 0.16 and as variation at or below it.
        if (c.gap > 0) {
            EXPECT_DOUBLE_EQ(slot.rawBoundaryScore, std::max(e, 0.16)) << c.name;
            EXPECT_EQ(slot.rawVariationScore, 0.0) << c.name;
        } else if (e > 0.16) {
            EXPECT_DOUBLE_EQ(slot.rawBoundaryScore, e) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(slot.rawVariationScore, e) << c.name;
            EXPECT_EQ(slot.rawBoundaryScore, 0.0) << c.name;
        }
        // Only the left pixel's slot records anything.
        for (size_t k = 1; k < result.splitPressureSlots.size(); ++k) {
            EXPECT_EQ(result.splitPressureSlots[k].rawBoundaryScore, 0.0) << c.name << " slot " << k;
        }
    }

    // A hue step at or beyond the gate records nothing.
    TestImage far(2, 1);
    far.Set(0, 0, 255, 0, 0);
    far.Set(1, 0, 255, 80, 0);  // h 0.052
    const BuildBinsResult none = Build(far);
    EXPECT_EQ(none.splitPressureSlots[0].rawBoundaryScore + none.splitPressureSlots[0].rawVariationScore, 0.0);
}

// A column taller than one band of rows, against a direct sequential
// reference of the column comparisons.
TEST_F(PaletteRefinementsTest, SplitPressureFollowsColumnsAcrossBands) {
    On("HUE_RECOVERED_ENABLE_SPLIT_PRESSURE_V1");
    TestImage image(1, 700);
    for (int y = 0; y < 700; ++y) {
        // The pattern interleaves four accepted reds of falling value (the darkest, 135, still
        // above 0.3) with black rows. Runs and gaps of several lengths therefore fall all along
        // the column.
        const int kind = (y * 7 + y / 13) % 5;
        if (kind == 4) {
            image.Set(0, y, 0, 0, 0);  // rejected
        } else {
            image.Set(0, y, 255 - 40 * kind, 3 * kind, 0);
        }
    }
    // Sequential reference: walk down the column, keeping the last accepted pixel and whether
    // rejected pixels lay since it. Each step is scored by the same rule as above.
    double boundary = 0.0;
    double variation = 0.0;
    bool have = false;
    bool gap = false;
    Hsv last;
    for (int y = 0; y < 700; ++y) {
        const uint8_t* p = image.bytes.data() + static_cast<size_t>(image.stride) * y;
        const Hsv hsv = PixelHsv(p[0], p[1], p[2]);
        if (hsv.v < 0.3) {
            if (have) gap = true;
            continue;
        }
        if (have) {
            const double e = HsvColorDistance(last, hsv);
            if (gap) {
                boundary += std::max(e, 0.16);
            } else if (e <= 0.16) {
                variation += e;
            } else {
                boundary += e;
            }
        }
        last = hsv;
        have = true;
        gap = false;
    }
    // One worker and three must both match the reference, within the rounding of the sums.
    for (int workers : {1, 3}) {
        const BuildBinsResult result = BuildBinsWithWorkers(image.View(), ExtractorParams{}, 0.3, workers);
        EXPECT_NEAR(result.splitPressureSlots[0].rawBoundaryScore, boundary, 1e-9) << workers;
        EXPECT_NEAR(result.splitPressureSlots[0].rawVariationScore, variation, 1e-9) << workers;
    }
}

TEST_F(PaletteRefinementsTest, ComponentStructureRegimes) {
    On("HUE_RECOVERED_ENABLE_COMPONENT_STRUCTURE_V1");
    // Slot 0: two separate cell groups holding 90 % and 10 % of its pixels.
    TestImage image(100, 1);
    image.Fill(255, 0, 0);                                   // saturation level 9, value level 3
    // Ten pale reds (saturation 75/255) followed by 90 pure reds. They form two groups in
    // different sub-bins, and the larger holds 90 of the 100 pixels.
    for (int x = 0; x < 10; ++x) image.Set(x, 0, 255, 180, 180);  // saturation level 2
    const BuildBinsResult result = Build(image);
    const BuildBinsResult::SlotComponentStructure& slot = result.componentStructureSlots[0];
    EXPECT_EQ(slot.componentCount, 2);
    EXPECT_EQ(slot.occupiedSubBins, 2);
    EXPECT_EQ(slot.largestComponentBins, 1);
    EXPECT_DOUBLE_EQ(slot.largestComponentShare, 0.9);
    EXPECT_EQ(slot.activeRegime, static_cast<int32_t>(ComponentStructureRegime::Mixed));
    // Slot 30 holds no pixels. An empty slot reads as fully fragmented, yet its regime is
    // coherent.
    const BuildBinsResult::SlotComponentStructure& empty = result.componentStructureSlots[30];
    EXPECT_EQ(empty.fragmentedShare, 1.0);
    EXPECT_EQ(empty.activeRegime, static_cast<int32_t>(ComponentStructureRegime::Coherent));
}

TEST_F(PaletteRefinementsTest, EveryRefinementGivesTheSameBinsForAnyWorkerCount) {
    NonStrict();
    // Switches on every refinement except strict mode, region growing and the weight scale, which
    // stays at its default.
    for (const char* key : kRefinementKeys) {
        if (std::string(key) != "HUE_RECOVERED_STRICT_EXTRACTOR" &&
            std::string(key) != "HUE_RECOVERED_ENABLE_REGION_GROWING_BINS" &&
            std::string(key) != "HUE_RECOVERED_CONTINUITY_WEIGHT_SCALE") {
            On(key);
        }
    }
    const TestImage scene = GeneratedScene(160, 600);
    // One worker is the reference. Doubles are compared with plain equality, so the banded passes
    // must give the same bits, not just close values.
    const BuildBinsResult one = BuildBinsWithWorkers(scene.View(), ExtractorParams{}, 0.3, 1);
    // Requiring more than three bins keeps the comparison from passing on a trivial result.
    ASSERT_GT(one.bins.size(), 3u);
    for (int workers : {2, 8}) {
        const BuildBinsResult many = BuildBinsWithWorkers(scene.View(), ExtractorParams{}, 0.3, workers);
        ASSERT_EQ(many.rawBins.size(), one.rawBins.size());
        for (size_t i = 0; i < one.rawBins.size(); ++i) {
            EXPECT_EQ(many.rawBins[i].count, one.rawBins[i].count);
            EXPECT_EQ(many.rawBins[i].continuitySupport, one.rawBins[i].continuitySupport);
            EXPECT_EQ(many.rawBins[i].h, one.rawBins[i].h);
        }
        for (size_t k = 0; k < one.splitPressureSlots.size(); ++k) {
            EXPECT_EQ(many.splitPressureSlots[k].rawBoundaryScore, one.splitPressureSlots[k].rawBoundaryScore);
        }
        EXPECT_EQ(many.pathOwnership.fragmentStartCount, one.pathOwnership.fragmentStartCount);
        EXPECT_EQ(many.pathOwnership.componentCount, one.pathOwnership.componentCount);
        // Counts that land on the wrong component, or are lost across bands,
        // show in the owned, dominant and jump records.
        const PathOwnershipDebug& a = many.pathOwnership;
        const PathOwnershipDebug& b = one.pathOwnership;
        EXPECT_EQ(std::tuple(a.jumpComponentCount, a.jumpSignificantComponentCount, a.jumpOwnedComponentPixels,
                             a.jumpOwnedComponentSatellitePixels, a.jumpOwnedComponentAspectRatio),
                  std::tuple(b.jumpComponentCount, b.jumpSignificantComponentCount, b.jumpOwnedComponentPixels,
                             b.jumpOwnedComponentSatellitePixels, b.jumpOwnedComponentAspectRatio));
        EXPECT_EQ(std::tuple(a.isolatedPixelCount, a.significantComponentCount, a.dominantComponentPixels,
                             a.dominantComponentSeamEdges, a.dominantComponentSmoothEdges),
                  std::tuple(b.isolatedPixelCount, b.significantComponentCount, b.dominantComponentPixels,
                             b.dominantComponentSeamEdges, b.dominantComponentSmoothEdges));
        EXPECT_EQ(std::tuple(a.ownedComponentPixels, a.ownedComponentEndpointCount, a.ownedComponentJunctionCount,
                             a.ownedComponentSeamEdges, a.ownedComponentSmoothEdges, a.ownedComponentSpan),
                  std::tuple(b.ownedComponentPixels, b.ownedComponentEndpointCount, b.ownedComponentJunctionCount,
                             b.ownedComponentSeamEdges, b.ownedComponentSmoothEdges, b.ownedComponentSpan));
        EXPECT_EQ(many.diagnostics.continuitySupportSum, one.diagnostics.continuitySupportSum);
    }
}

}  // namespace
}  // namespace hue_recovered

namespace hue_recovered {
namespace {

// A spiral line two pixels wide whose colour drifts slowly along it, on a
// black ground: one long chain for the flood fills to follow.
using palette_test::GeneratedScene;
using palette_test::TestImage;

palette_test::TestImage Spiral(int32_t width, int32_t height) {
    palette_test::TestImage image(width, height);
    image.Fill(0, 0, 0);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    // The radius grows by 8 pixels per turn, so the number of turns is half the smaller side
    // divided by 8.
    const double turns = std::min(width, height) / 2.0 / 8.0;  // arms 8 pixels apart
    const double end = turns * 2.0 * 3.14159265358979;
    // A step of 0.5/(1 + r) keeps each step's arc length r·dt under about half a pixel, so the
    // line has no holes.
    for (double t = 0.0; t < end; t += 0.5 / (1.0 + 8.0 * t / (2.0 * 3.14159265358979))) {
        const double r = 8.0 * t / (2.0 * 3.14159265358979);
        const int32_t x = static_cast<int32_t>(cx + r * std::cos(t));
        const int32_t y = static_cast<int32_t>(cy + r * std::sin(t));
        // x + 1 is written too, so it must also lie inside the image.
        if (x < 0 || y < 0 || x + 1 >= width || y >= height) continue;
        // The hue runs three times round the circle along the spiral, at saturation and value 0.9.
        const Hsv hue{std::fmod(t / end * 3.0, 1.0), 0.9, 0.9};
        const Rgb rgb = HsvToRgb(hue.h, hue.s, hue.v);
        const int r8 = static_cast<int>(rgb.r * 255), g8 = static_cast<int>(rgb.g * 255),
                  b8 = static_cast<int>(rgb.b * 255);
        image.Set(x, y, r8, g8, b8);
        image.Set(x + 1, y, r8, g8, b8);
    }
    return image;
}

TEST_F(PaletteRefinementsTest, FloodFillsFollowALongSpiralWithoutRecursion) {
    // 4000 by 3000 gives one very long chain. A recursive fill along it would need a call depth up
    // to the chain's length.
    const palette_test::TestImage spiral = Spiral(4000, 3000);
    NonStrict();
    On("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS");
    const BuildBinsResult regions = Build(spiral);
    // The colour drift may break the chain into several regions, but there must be fewer than 50.
    EXPECT_GE(regions.diagnostics.regionGrowingComponentCount, 1);
    EXPECT_LT(regions.diagnostics.regionGrowingComponentCount, 50);

    tuning.Set("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS", nullptr);
    On("HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1");
    On("HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION");
    const BuildBinsResult paths = Build(spiral);
    // Every accepted pixel is counted by path ownership, and one component covers over 90 percent
    // of them.
    EXPECT_EQ(paths.pathOwnership.acceptedPixelCount, static_cast<int32_t>(paths.acceptedPixelTotal));
    EXPECT_GT(paths.pathOwnership.dominantComponentCoverage, 0.9);
    EXPECT_GT(paths.pathOwnership.ownedComponentPixels, 0);
}

// The labelling and the component counts worked out the plain way: a fill
// from each unlabelled accepted pixel in raster order, and every count read
// from the pixel's eight neighbours.
std::vector<int32_t> ReferenceLabels(const AcceptedPixels& pixels, bool jumps, double maxDistance, int32_t* count) {
    const int32_t w = pixels.image->width;
    const int32_t h = pixels.image->height;
    std::vector<int32_t> labels(static_cast<size_t>(w) * h, -1);
    const auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h; };
    *count = 0;
    for (int32_t sy = 0; sy < h; ++sy) {
        for (int32_t sx = 0; sx < w; ++sx) {
            if (!pixels.Accepted(sx, sy) || labels[sy * w + sx] >= 0) continue;
            const int32_t current = (*count)++;
            labels[sy * w + sx] = current;
            std::vector<std::pair<int32_t, int32_t>> todo{{sx, sy}};
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                for (int32_t dy = -2; dy <= 2; ++dy) {
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        if (!inside(x + dx, y + dy)) continue;
                        const bool near = std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx != 0 || dy != 0);
                        // dx and dy are each 0 or ±2, not both 0, and the offset dx/2, dy/2 is the
                        // pixel in between.
                        const bool jump = jumps && (std::abs(dx) == 2 || dx == 0) && (std::abs(dy) == 2 || dy == 0) &&
                                          (dx != 0 || dy != 0) && !pixels.Accepted(x + dx / 2, y + dy / 2);
                        if (!(near || jump) || !pixels.Accepted(x + dx, y + dy)) continue;
                        if (labels[(y + dy) * w + x + dx] >= 0) continue;
                        // A distance equal to the limit still joins, as the one-ulp test further
                        // down checks.
                        if (maxDistance >= 0.0 &&
                            HsvColorDistance(pixels.HsvAt(x, y), pixels.HsvAt(x + dx, y + dy)) > maxDistance) {
                            continue;
                        }
                        labels[(y + dy) * w + x + dx] = current;
                        todo.push_back({x + dx, y + dy});
                    }
                }
            }
        }
    }
    return labels;
}

// The counts of every component worked out the plain way from `labels`.
std::vector<PathOwnershipComponentStats> ReferenceStats(const AcceptedPixels& pixels,
                                                        const std::vector<int32_t>& labels, int32_t count,
                                                        double seamThreshold) {
    // Neighbours are counted among the eight around each pixel. One or fewer makes an endpoint,
    // seven or fewer a boundary pixel, and three or more a junction. Each edge is counted once,
    // from the pixel that looks right, down or diagonally down to reach it. An edge is a seam when
    // the colour distance exceeds the threshold and smooth otherwise.
    const int32_t w = pixels.image->width;
    const int32_t h = pixels.image->height;
    std::vector<PathOwnershipComponentStats> reference(static_cast<size_t>(count));
    const auto labelAt = [&](int32_t x, int32_t y) {
        // Anything outside the image reads as -1, which never equals a real label.
        return x < 0 || y < 0 || x >= w || y >= h ? -1 : labels[static_cast<size_t>(y * w + x)];
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t l = labelAt(x, y);
            if (l < 0) continue;
            PathOwnershipComponentStats& c = reference[static_cast<size_t>(l)];
            ++c.pixelCount;
            c.minX = std::min(c.minX, x);
            c.maxX = std::max(c.maxX, x);
            c.minY = std::min(c.minY, y);
            c.maxY = std::max(c.maxY, y);
            int n = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) n += (dx != 0 || dy != 0) && labelAt(x + dx, y + dy) == l;
            }
            // For a straight line, the inner pixels have two neighbours and the ends one. This
            // gives the two endpoints and no junctions that the line test above expects.
            c.endpointPixels += n <= 1;
            c.boundaryPixels += n <= 7;
            c.junctionPixels += n >= 3;
            for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {-1, 1}}) {
                if (labelAt(x + dx, y + dy) != l) continue;
                const bool seam =
                    HsvColorDistance(pixels.HsvAt(x, y), pixels.HsvAt(x + dx, y + dy)) > seamThreshold;
                (seam ? c.seamEdges : c.smoothEdges) += 1;
            }
        }
    }
    return reference;
}

// Flattening the counts lets one assertion compare them all and print both sides on a mismatch.
std::vector<int32_t> StatsFields(const PathOwnershipComponentStats& c) {
    return {c.pixelCount,     c.minX,           c.maxX,           c.minY,      c.maxY,
            c.endpointPixels, c.boundaryPixels, c.junctionPixels, c.seamEdges, c.smoothEdges};
}

// Noisy colours over a sparse mask: many components, jumps over gaps, seams
// inside components.
struct NoisyMaskedImage {
    // Bgra32 exercises the reversed byte order and the fourth byte. Noise in red and slow ramps in
    // green and blue give small colour steps, which make seams inside components. A pixel is kept
    // when the top noise byte is below keepBelow, so 256 keeps every pixel.
    NoisyMaskedImage(int32_t width, int32_t height, int keepBelow)
        : image(width, height, PixelFormat::Bgra32), mask(static_cast<size_t>(width) * static_cast<size_t>(height)) {
        uint32_t noise = 99;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int k = static_cast<int>(noise >> 24);
                image.Set(x, y, 120 + (k & 63), 60 + x % 150, 200 - y % 150);
                mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    k < keepBelow ? 1 : 0;
            }
        }
        view = image.View();
    }
    // view points into image's bytes, so a copy would still point at the original's buffer.
    NoisyMaskedImage(const NoisyMaskedImage&) = delete;
    NoisyMaskedImage& operator=(const NoisyMaskedImage&) = delete;
    AcceptedPixels Pixels() const { return {&view, mask.data()}; }

    TestImage image;
    std::vector<uint8_t> mask;
    ImageView view;
};

TEST_F(PaletteRefinementsTest, LabelsAndComponentCountsMatchAPlainFill) {
    const NoisyMaskedImage noisy(97, 61, 150);
    const AcceptedPixels pixels = noisy.Pixels();
    // One band in this thread, and bands of a few rows on several threads:
    // the joins and counts that cross band edges give the same numbers.
    const BandPlan plans[] = {{1, 0}, {3, 1}, {2, 2}, {4, 3}, {3, 7}, {8, 0}};
    for (const bool jumps : {false, true}) {
        for (const double maxDistance : {-1.0, 0.0, 0.04, 0.16}) {
            SCOPED_TRACE(testing::Message() << "jumps " << jumps << " distance " << maxDistance);
            int32_t expectedCount = 0;
            const std::vector<int32_t> expected = ReferenceLabels(pixels, jumps, maxDistance, &expectedCount);
            // With jumps and no colour limit, the sparse mask can merge into few components, so
            // the more-than-three check is left out there.
            if (!jumps || maxDistance >= 0.0) {
                ASSERT_GT(expectedCount, 3);
            }
            const std::vector<PathOwnershipComponentStats> reference =
                ReferenceStats(pixels, expected, expectedCount, 0.05);
            for (const BandPlan& plan : plans) {
                SCOPED_TRACE(testing::Message() << plan.workers << " workers, bands of " << plan.bandRows);
                std::vector<int32_t> labels;
                ASSERT_EQ(LabelComponents(pixels, jumps, maxDistance, &labels, plan), expectedCount);
                // The numbering must match too, not just the grouping into components.
                ASSERT_EQ(labels, expected);
                const auto stats = ComputeComponentStats(pixels, labels, expectedCount, 0.05, plan);
                ASSERT_EQ(stats.size(), reference.size());
                for (size_t i = 0; i < stats.size(); ++i) {
                    ASSERT_EQ(StatsFields(stats[i]), StatsFields(reference[i])) << "component " << i;
                }
            }
        }
    }
}

TEST_F(PaletteRefinementsTest, JoinBitsFromThePixelPassGiveTheLabellingsOwnComponents) {
    // Saturated colours of noisy hue where a noise mask keeps the pixel,
    // black (rejected by the gates) elsewhere and in every third row, so
    // that rows join only by jumps over it. 300 rows make two bands of the
    // pixel pass (the second from row 150, below a black row): the rows
    // above a band's first row are read too.
    TestImage image(97, 300);
    std::vector<uint8_t> mask(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    uint32_t noise = 7;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int k = static_cast<int>(noise >> 24);
            // Keeps about two in three pixels, and never one in a row where y % 3 == 2.
            const bool kept = k < 170 && y % 3 != 2;
            mask[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = kept ? 1 : 0;
            if (kept) {
                // Red 200 keeps every kept pixel at value 200/255, above the gates, while green
                // (40 to 167) varies the hue.
                image.Set(x, y, 200, 40 + (k & 127), 60 + (k & 15));
            } else {
                image.Set(x, y, 0, 0, 0);
            }
        }
    }
    const ImageView view = image.View();
    const AcceptedPixels pixels{&view, mask.data()};
    const auto components = [&](bool jumps, double distance) {
        std::vector<int32_t> labels;
        return LabelComponents(pixels, jumps, distance, &labels);
    };
    const auto dominantSeams = [&](double distance) {
        std::vector<int32_t> labels;
        const int32_t count = LabelComponents(pixels, false, distance, &labels);
        const auto stats = ComputeComponentStats(pixels, labels, count, 0.16);
        const auto dominant = std::max_element(stats.begin(), stats.end(), [](const auto& a, const auto& b) {
            return a.pixelCount < b.pixelCount;
        });
        return std::pair{dominant->seamEdges, dominant->smoothEdges};
    };
    NonStrict();
    On("HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1");
    On("HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION");
    for (const bool colourAware : {true, false}) {
        SCOPED_TRACE(colourAware);
        tuning.Set("HUE_RECOVERED_ENABLE_COLOR_AWARE_PATH_OWNERSHIP_V1", colourAware ? "1" : nullptr);
        // Colour-aware ownership is compared with a labelling at a 0.16 limit, and plain ownership
        // with one that has no limit.
        const double distance = colourAware ? 0.16 : -1.0;
        for (const int workers : {1, 3}) {
            const BuildBinsResult result = BuildBinsWithWorkers(view, ExtractorParams{}, 0.3, workers);
            // The gates must accept exactly the mask, or the labelling comparisons below would not
            // describe what BuildBins saw.
            ASSERT_EQ(result.acceptedPixelTotal, static_cast<uint64_t>(std::count(mask.begin(), mask.end(), 1)));
            EXPECT_EQ(result.pathOwnership.jumpComponentCount, components(true, distance));
            EXPECT_EQ(result.pathOwnership.componentCount, components(false, distance));
            const auto [seams, smooth] = dominantSeams(distance);
            EXPECT_EQ(result.pathOwnership.dominantComponentSeamEdges, seams);
            EXPECT_EQ(result.pathOwnership.dominantComponentSmoothEdges, smooth);
        }
    }
    // Jumps must join rows across the black ones, and a tighter limit must split more, so the
    // settings compared above really differ.
    ASSERT_GT(components(false, 0.16), components(true, 0.16));
    ASSERT_GT(components(false, 0.08), components(false, 0.16));
    // Region growing beside the jump permission: two sets of bits.
    On("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS");
    On("HUE_RECOVERED_ENABLE_COLOR_AWARE_PATH_OWNERSHIP_V1");
    for (const int workers : {1, 3}) {
        const BuildBinsResult result = BuildBinsWithWorkers(view, ExtractorParams{}, 0.3, workers);
        // Region growing counts as a jump-free labelling at 0.08, while ownership uses jumps at
        // 0.16. One pixel pass therefore has to carry both sets of join bits.
        EXPECT_EQ(result.diagnostics.regionGrowingComponentCount, components(false, 0.08));
    }
}

TEST_F(PaletteRefinementsTest, BandedLabellingOfTinyAndThinImages) {
    // Single rows and columns, images smaller than a band, bands of one row
    // (jumps then reach two bands up), every pixel kept or few.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {7, 1}, {1, 9}, {2, 3}, {3, 2}, {5, 5}, {40, 3}, {3, 40}};
    for (const auto& [width, height] : sizes) {
        // 256 keeps every pixel and 90 about a third. On the smallest images, a low keepBelow may
        // keep none.
        for (const int keepBelow : {256, 190, 90}) {
            const NoisyMaskedImage noisy(width, height, keepBelow);
            const AcceptedPixels pixels = noisy.Pixels();
            for (const bool jumps : {false, true}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " keep " << keepBelow << " jumps "
                                                << jumps);
                int32_t expectedCount = 0;
                const std::vector<int32_t> expected = ReferenceLabels(pixels, jumps, 0.1, &expectedCount);
                const auto reference = ReferenceStats(pixels, expected, expectedCount, 0.1);
                for (const BandPlan& plan : {BandPlan{1, 0}, BandPlan{3, 1}, BandPlan{2, 2}}) {
                    std::vector<int32_t> labels;
                    ASSERT_EQ(LabelComponents(pixels, jumps, 0.1, &labels, plan), expectedCount);
                    ASSERT_EQ(labels, expected);
                    const auto stats = ComputeComponentStats(pixels, labels, expectedCount, 0.1, plan);
                    for (size_t i = 0; i < stats.size(); ++i) {
                        ASSERT_EQ(StatsFields(stats[i]), StatsFields(reference[i])) << "component " << i;
                    }
                    if (jumps) {
                        // Counted without numbering.
                        PathOwnershipSettings settings;
                        settings.colorAware = true;
                        settings.seamThreshold = 0.1;
                        settings.plan = plan;
                        LabelScratch scratch;
                        // True exactly when the labelling finds one component, so a mask that
                        // keeps nothing gives false.
                        EXPECT_EQ(JumpComponentsFormOne(pixels, settings, &scratch), expectedCount == 1);
                    }
                }
            }
        }
    }
}

TEST_F(PaletteRefinementsTest, RegionSumsMatchAPlainPassOverThePixels) {
    // Many hues, repeated and not: every region's sums, bit for bit, as a
    // plain raster pass over its pixels adds them up.
    const TestImage image = GeneratedScene(241, 163, PixelFormat::Bgr24);
    std::vector<uint8_t> mask(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    // Drops every seventh pixel in storage order, which spreads holes across rows and columns.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = i % 7 == 3 ? 0 : 1;
    const ImageView view = image.View();
    const AcceptedPixels pixels{&view, mask.data()};
    std::vector<int32_t> labels;
    const int32_t regions = LabelComponents(pixels, false, 0.05, &labels);
    ASSERT_GT(regions, 10);

    // The expected sums are added in raster order over each region's pixels.
    std::vector<Bin> expected(static_cast<size_t>(regions));
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const int32_t label = labels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
            if (label < 0) continue;
            const Hsv hsv = pixels.HsvAt(x, y);
            Bin& bin = expected[static_cast<size_t>(label)];
            ++bin.count;
            bin.hueSum += hsv.h;
            bin.hueCosSum += std::cos(kTwoPi * hsv.h);
            bin.hueSinSum += std::sin(kTwoPi * hsv.h);
            bin.saturationSum += hsv.s;
            bin.valueSum += hsv.v;
        }
    }
    // The labelling in one band or in several on a few threads; saturation
    // and value summed in one pass below five workers, apart from five on.
    for (const BandPlan& plan : {BandPlan{1, 0}, BandPlan{4, 0}, BandPlan{2, 5}, BandPlan{8, 0}}) {
        SCOPED_TRACE(plan.workers);
        int32_t grown = 0;
        const std::vector<Bin> bins = GrowRegions(pixels, 0.05, &grown, plan);
        ASSERT_EQ(grown, regions);
        ASSERT_EQ(bins.size(), expected.size());
        for (size_t i = 0; i < bins.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(bins[i].count, expected[i].count);
            // Exact equality of floating-point sums requires every plan to reproduce the
            // raster-order sums bit for bit.
            ASSERT_EQ(bins[i].hueSum, expected[i].hueSum);
            ASSERT_EQ(bins[i].hueCosSum, expected[i].hueCosSum);
            ASSERT_EQ(bins[i].hueSinSum, expected[i].hueSinSum);
            ASSERT_EQ(bins[i].saturationSum, expected[i].saturationSum);
            ASSERT_EQ(bins[i].valueSum, expected[i].valueSum);
        }
    }
}

TEST_F(PaletteRefinementsTest, EveryColourFindsTheLibraryTurnOfItsHue) {
    // Every 8-bit colour: colours of one hue index have one hue, and the
    // table holds that hue and std::cos and std::sin of it.
    std::vector<double> hueOfIndex(kGreyHueIndex + 1, -1.0);
    int mismatches = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const uint32_t index = HueIndex(r, g, b);
                const double h = PixelHsv(r, g, b).h;
                ASSERT_LE(index, kGreyHueIndex);
                double& known = hueOfIndex[index];
                if (known < 0.0) known = h;
                // Only the first four mismatches are reported, so a broken table does not flood
                // the log.
                if (known != h && ++mismatches < 5) ADD_FAILURE() << r << "," << g << "," << b;
            }
        }
    }
    const HueCircle& circle = HueCircle::Instance();
    for (uint32_t index = 0; index <= kGreyHueIndex; ++index) {
        const double h = hueOfIndex[index];
        if (h < 0.0) continue;  // no colour has it
        // Table entries are checked only for indices that some 8-bit colour reaches.
        ASSERT_EQ(circle.HueAt(index), h) << index;
        ASSERT_EQ(circle.At(index).cos, std::cos(kTwoPi * h)) << index;
        ASSERT_EQ(circle.At(index).sin, std::sin(kTwoPi * h)) << index;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(PaletteRefinementsTest, TwoPixelsExactlyAtTheColourLimitJoinAndOneUlpBelowSplit) {
    const std::vector<uint8_t> mask{1, 1};
    for (const auto& [second, label] : {std::pair{std::array<int, 3>{250, 10, 10}, "near red"},
                                        {std::array<int, 3>{40, 200, 90}, "green"},
                                        {std::array<int, 3>{255, 0, 0}, "same"}}) {
        SCOPED_TRACE(label);
        TestImage image(2, 1);
        image.Set(0, 0, 255, 0, 0);
        image.Set(1, 0, second[0], second[1], second[2]);
        const ImageView view = image.View();
        const AcceptedPixels pixels{&view, mask.data()};
        // Setting the limit to the pair's own distance tests the join at exact equality.
        const double distance = HsvColorDistance(pixels.HsvAt(0, 0), pixels.HsvAt(1, 0));
        std::vector<int32_t> labels;
        EXPECT_EQ(LabelComponents(pixels, false, distance, &labels), 1);
        EXPECT_EQ(ComputeComponentStats(pixels, labels, 1, distance)[0].smoothEdges, 1);
        // For the identical pair the distance is 0, and nothing lies below it, so the split half
        // is skipped.
        if (distance > 0.0) {
            const double below = std::nextafter(distance, 0.0);
            EXPECT_EQ(LabelComponents(pixels, false, below, &labels), 2);
            // Relabel with no limit, so that the stats see one component whose single edge is now
            // a seam.
            ASSERT_EQ(LabelComponents(pixels, false, -1.0, &labels), 1);
            EXPECT_EQ(ComputeComponentStats(pixels, labels, 1, below)[0].seamEdges, 1);
        }
    }
}

TEST_F(PaletteRefinementsTest, TheSameImageTwiceGivesTheSameBinsPoolAndSelection) {
    NonStrict();
    for (const char* key : {"HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING", "HUE_RECOVERED_ENABLE_SPLIT_PRESSURE_V1",
                            "HUE_RECOVERED_ENABLE_COMPONENT_STRUCTURE_V1", "HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1",
                            "HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION"}) {
        On(key);
    }
    const TestImage scene = GeneratedScene(320, 400);
    // Each run repeats the whole chain: bins, a candidate pool for five colours, the structured
    // input scores, and the five-colour selection with its trace.
    const auto run = [&] {
        struct Outcome {
            BuildBinsResult bins;
            std::vector<CandidatePoolEntry> pool;
            StructuredBinSelection selection;
            StructuredSelectionTrace trace;
        } out;
        out.bins = Build(scene);
        PickDiagnosticsDebug diag;
        out.pool = BuildCandidatePool(out.bins.bins, 5, ExtractorParams{}, &diag);
        std::vector<Bin> candidates;
        for (const CandidatePoolEntry& e : out.pool) candidates.push_back(e.bin);
        const StructuredInputRedistribution inputs =
            BuildStructuredInputRedistribution(candidates, &out.bins.pathOwnership);
        out.selection = SelectStructuredBins(candidates, 5, &out.bins.pathOwnership, &inputs.scores, &out.trace);
        return out;
    };
    const auto first = run();
    const auto second = run();
    ASSERT_GT(first.bins.bins.size(), 5u);
    ASSERT_EQ(first.bins.bins.size(), second.bins.bins.size());
    for (size_t i = 0; i < first.bins.bins.size(); ++i) {
        // Compares h and the two doubles after it byte for byte, so even a last-bit difference
        // fails.
        EXPECT_EQ(std::memcmp(&first.bins.bins[i].h, &second.bins.bins[i].h, 3 * sizeof(double)), 0);
        EXPECT_EQ(first.bins.bins[i].baseScore, second.bins.bins[i].baseScore);
    }
    ASSERT_EQ(first.pool.size(), second.pool.size());
    for (size_t i = 0; i < first.pool.size(); ++i) EXPECT_EQ(first.pool[i].sourceIndex, second.pool[i].sourceIndex);
    ASSERT_EQ(first.selection.bins.size(), 5u);
    EXPECT_EQ(first.selection.roles, second.selection.roles);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(first.selection.bins[i].h, second.selection.bins[i].h);
    // The trace's combinations must also come out in the same order, with equal scores and
    // candidate indices.
    ASSERT_EQ(first.trace.combos.size(), second.trace.combos.size());
    for (size_t i = 0; i < first.trace.combos.size(); ++i) {
        EXPECT_EQ(first.trace.combos[i].score, second.trace.combos[i].score);
        EXPECT_EQ(first.trace.combos[i].candidateIndices, second.trace.combos[i].candidateIndices);
    }
}

}  // namespace
}  // namespace hue_recovered
