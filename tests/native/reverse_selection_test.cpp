#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reverse/palette_scoring.h"
#include "reverse/palette_selection.h"

namespace hue_reverse {
namespace reverse_selection_test {

// A bin whose base score is `base` (importance, with occurrence and penalty 1).
Bin B(double hueDeg, double s, double v, double base, uint32_t count = 10) {
    Bin bin;
    bin.h = hueDeg / 360.0;
    bin.s = s;
    bin.v = v;
    bin.lchHue = bin.h;
    bin.importance = base;
    bin.weightedOccurrence = 1.0;
    bin.occurrence = 1.0;
    bin.count = count;
    return bin;
}

// Five groups of strong colours around the circle.
std::vector<Bin> WideSource() {
    return {B(0, 0.8, 0.9, 1.0),   B(10, 0.7, 0.85, 0.6), B(70, 0.7, 0.9, 0.8),  B(80, 0.6, 0.8, 0.4),
            B(150, 0.6, 0.7, 0.5), B(210, 0.8, 0.8, 0.9), B(220, 0.6, 0.7, 0.5), B(290, 0.7, 0.8, 0.6)};
}

TEST(ReverseScoring, EmptyAndZeroSourcesScoreNothing) {
    const ExtractorParams params;
    const PaletteScoreBreakdown empty = ScorePickedPalette({}, WideSource(), params, 5, 0.3);
    EXPECT_EQ(empty.total, -INFINITY);
    EXPECT_EQ(empty.dominance + empty.coverage + empty.transition + empty.structure, 0.0);
    const SourceSupportBreakdown none = EvaluateSourceSupport({}, WideSource());
    EXPECT_EQ(none.significant_total, 0.0);
    EXPECT_EQ(none.significant_regions, 0);

    // Base scores all 0: an all-zero breakdown, so no support terms.
    std::vector<Bin> zero = WideSource();
    for (Bin& b : zero) b.importance = 0.0;
    const SourceSupportBreakdown flat = EvaluateSourceSupport({zero[0], zero[5]}, zero);
    EXPECT_EQ(flat.significant_total + flat.covered + flat.missing + flat.source_hue_span, 0.0);
    EXPECT_EQ(flat.significant_regions, 0);
    const PaletteScoreBreakdown score = ScorePickedPalette({zero[0], zero[5]}, zero, params, 2, 0.0);
    EXPECT_EQ(score.source_support, 0.0);
    EXPECT_EQ(score.missing_support, 0.0);
}

TEST(ReverseScoring, ManySimilarBinsLeaveNoneSignificantButFillRegionsAndSpan) {
    // 30 bins of base 1: 0.045 x 30 = 1.35 exceeds every base score.
    std::vector<Bin> source;
    for (int i = 0; i < 30; ++i) source.push_back(B(i * 12.0, 0.6, 0.8, 1.0));
    const SourceSupportBreakdown s = EvaluateSourceSupport({source[0], source[10]}, source);
    EXPECT_EQ(s.significant_total, 0.0);
    EXPECT_EQ(s.covered, 0.0);
    EXPECT_EQ(s.missing, 0.0);
    EXPECT_EQ(s.significant_regions, 8);
    EXPECT_EQ(s.source_hue_span, 0.0);  // measured, and no bin reaches the threshold
}

TEST(ReverseScoring, EndpointsAndBridgeNeedFiveBins) {
    const std::vector<Bin> source = WideSource();
    const SourceSupportBreakdown four = EvaluateSourceSupport({source[0], source[2], source[5], source[7]}, source);
    EXPECT_GT(four.covered, 0.0);
    EXPECT_EQ(four.left_endpoint + four.right_endpoint + four.bridge, 0.0);
    EXPECT_EQ(four.endpoint_validity + four.bridge_validity, 0.0);
    // Two low hues, a middle one and two high hues: both ends backed.
    const SourceSupportBreakdown five =
        EvaluateSourceSupport({source[0], source[1], source[4], source[5], source[6]}, source);
    EXPECT_GT(five.left_endpoint, 0.0);
    EXPECT_GT(five.right_endpoint, 0.0);
    EXPECT_GT(five.endpoint_validity, 0.0);
    EXPECT_LE(five.endpoint_validity, 1.0);
}

TEST(ReverseScoring, RedundancyPenaltyAndItsMultiplier) {
    struct Row {
        int32_t regions;
        double span;
        double multiplier;
    };
    const Row rows[] = {{1, 0.5, 1.85}, {2, 0.05, 1.85}, {2, 0.1, 1.3}, {3, 0.1, 1.3},
                        {3, 0.179, 1.3}, {3, 0.18, 1.0}, {5, 0.4, 1.0}};
    const std::vector<Bin> twins = {B(100, 0.5, 0.6, 1.0), B(100, 0.5, 0.6, 0.2)};
    // Three bins in one octant: 0.16 more for the crowding.
    const std::vector<Bin> crowded = {B(100, 0.5, 0.6, 1.0), B(100, 0.5, 0.6, 0.2), B(300, 0.5, 0.6, 0.2),
                                      B(95, 0.5, 0.6, 0.1)};
    for (const Row& row : rows) {
        SourceSupportBreakdown support;
        support.significant_regions = row.regions;
        support.source_hue_span = row.span;
        EXPECT_NEAR(SourceAwareRedundancyPenalty(twins, support), 0.21 * row.multiplier, 1e-12) << row.regions;
        SourceSupportBreakdown wide;
        wide.significant_regions = 3;
        wide.source_hue_span = 0.5;
        const double pairs = SourceAwareRedundancyPenalty(crowded, wide) - 0.16;
        EXPECT_GT(pairs, 0.21);  // the twins plus the two near pairs at 5 degrees
    }
    EXPECT_EQ(SourceAwareRedundancyPenalty({B(10, 0.5, 0.5, 1.0), B(200, 0.5, 0.5, 1.0)}, {}), 0.0);
}

TEST(ReverseScoring, StructureScoreOnlyForFiveBins) {
    std::vector<Bin> palette = {B(0, 0.8, 0.9, 0.3), B(20, 0.8, 0.9, 0.3), B(90, 0.8, 0.9, 0.18),
                                B(160, 0.8, 0.9, 0.3), B(180, 0.8, 0.9, 0.3)};
    // Pairs 20 degrees apart (0.12 each), gaps of 70 degrees on both sides
    // (0.14 + 0.1), balanced ends (0.08), a middle at full strength (0.05).
    EXPECT_NEAR(HueLikeStructureScore(palette), 0.12 + 0.12 + 0.24 + 0.08 + 0.05, 1e-12);
    for (size_t n : {0, 1, 4, 6}) {
        std::vector<Bin> other(palette.begin(), palette.begin() + std::min<size_t>(n, 5));
        while (other.size() < n) other.push_back(B(300, 0.5, 0.5, 0.1));
        EXPECT_EQ(HueLikeStructureScore(other), 0.0) << n;
    }
}

// The reward's gate as chosen: an endpoint with exactly one other bin within
// 0.14 rewards that bin when it is bright and 0.035 < d < 0.14.
TEST(ReverseScoring, EndpointBridgeRewardGateAndBound) {
    struct Case {
        std::vector<Bin> palette;
        double reward;
    };
    const double d = 0.08;
    const Case cases[] = {
        {{B(36, 0.5, 0.8, 1), B(64.8, 0.5, 0.8, 1), B(180, 0.5, 0.8, 1), B(324, 0.5, 0.8, 1)},
         0.055 * (1.0 - d / 0.14)},                                                                  // low end only
        {{B(36, 0.5, 0.8, 1), B(64.8, 0.5, 0.5, 1), B(180, 0.5, 0.8, 1), B(324, 0.5, 0.8, 1)}, 0.0},  // dim neighbour
        {{B(36, 0.5, 0.8, 1), B(45, 0.5, 0.8, 1), B(180, 0.5, 0.8, 1)}, 0.0},   // neighbour within 0.035
        {{B(36, 0.5, 0.8, 1), B(50, 0.5, 0.8, 1), B(64.8, 0.5, 0.8, 1), B(324, 0.5, 0.8, 1)}, 0.0},  // two neighbours
        {{B(36, 0.5, 0.8, 1), B(64.8, 0.5, 0.8, 1)}, 0.0},                                          // fewer than 3
    };
    for (const Case& c : cases) EXPECT_NEAR(EndpointBridgeReward(c.palette), c.reward, 1e-12) << c.palette.size();

    // Property: never negative and at most 0.055 per endpoint.
    uint32_t seed = 5;
    const auto unit = [&] { return ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0; };
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<Bin> palette;
        const int n = 1 + trial % 9;
        for (int i = 0; i < n; ++i) palette.push_back(B(360.0 * unit() * (trial % 2 ? 0.3 : 1.0), unit(), unit(), 1));
        const double reward = EndpointBridgeReward(palette);
        ASSERT_GE(reward, 0.0);
        ASSERT_LE(reward, 2 * 0.055);
    }
}

TEST(ReverseScoring, TransitionOfOneBinIsOnlyTheBridgeTerm) {
    const ExtractorParams params;
    SourceSupportBreakdown support;
    EXPECT_EQ(TransitionScore({B(10, 0.5, 0.5, 1)}, support, params, 5), 0.0);
    support.significant_regions = 3;
    support.source_hue_span = 0.3;
    support.endpoint_validity = 0.6;
    support.bridge_validity = 0.25;
    EXPECT_NEAR(TransitionScore({B(10, 0.5, 0.5, 1)}, support, params, 5),
                0.04 * 0.25 - (0.3 + 0.7 * 0.6) * 0.14 * 0.75, 1e-15);
    // Two bins earn no chain bonus; a bin halfway between two far hues does.
    const double two = TransitionScore({B(0, 0.8, 0.8, 1), B(120, 0.8, 0.8, 1)}, {}, params, 3);
    const double three = TransitionScore({B(0, 0.8, 0.8, 1), B(120, 0.8, 0.8, 1), B(60, 0.8, 0.8, 1)}, {}, params, 3);
    EXPECT_GT(two, 0.0);
    EXPECT_GT(three, 0.03 * 0.9);
}

TEST(ReverseScoring, TotalAddsTheTermsAndOrderMatters) {
    const std::vector<Bin> source = WideSource();
    const ExtractorParams params;
    const std::vector<Bin> palette = {source[0], source[2], source[5], source[7]};
    const PaletteScoreBreakdown s = ScorePickedPalette(palette, source, params, 4, 0.07);
    EXPECT_EQ(s.structure, 0.07);
    EXPECT_DOUBLE_EQ(s.total, s.dominance + s.coverage + s.transition + s.endpoint_layer + s.source_support -
                                  s.missing_support - s.redundancy + s.structure);
    // Every bin opens its own octant here: 0.11 + 0.12 w each.
    double coverage = 0.0;
    for (const Bin& b : palette) coverage += 0.11 + 0.12 * b.importance;
    EXPECT_NEAR(s.coverage, coverage, 1e-12);
    // A bin in an octant already holding weight earns only 0.01 w.
    EXPECT_NEAR(OctantCoverage({source[0], source[1]}), 0.11 + 0.12 * 1.0 + 0.01 * 0.6, 1e-12);
}

TEST(ReverseSelection, CandidateListForWideAndNarrowSources) {
    const std::vector<Bin> wide = WideSource();
    const std::vector<int32_t> list = BuildCandidateIndexList(wide, 5);
    EXPECT_EQ(list, (std::vector<int32_t>{0, 5, 2, 1, 7}));  // by base score; 1 and 7 tie at 0.6: lower index first

    // One narrow orange family: octant picks, then the bright, pale, dark
    // and top bins follow the strongest half.
    const std::vector<Bin> narrow = {B(30, 0.9, 0.5, 1.0), B(31, 0.8, 0.6, 0.9), B(32, 0.3, 0.95, 0.5),
                                     B(33, 0.9, 0.3, 0.4), B(29, 0.7, 0.99, 0.45), B(31, 0.6, 0.7, 0.2)};
    const std::vector<int32_t> short_list = BuildCandidateIndexList(narrow, 4);
    // Half of 4 by score (0, 1), then octant 0's first (0, already in),
    // bright = the largest v with base >= 0.4 x threshold (4).
    EXPECT_EQ(short_list, (std::vector<int32_t>{0, 1, 4, 2}));
    EXPECT_EQ(BuildCandidateIndexList(narrow, 20).size(), narrow.size());
    EXPECT_TRUE(BuildCandidateIndexList({}, 14).empty());
}

TEST(ReverseSelection, BeamSearchLengthsAndTheStrictWeakOrder) {
    const std::vector<Bin> source = WideSource();
    const ExtractorParams params;
    EXPECT_TRUE(PickPaletteGlobalPathAware({}, params, 5).empty());
    EXPECT_EQ(PickPaletteGlobalPathAware(source, params, 3).size(), 3u);
    // Only eight candidates: a longer request stops early.
    EXPECT_LE(PickPaletteGlobalPathAware(source, params, 12).size(), source.size());

    BeamState a, b, c;
    a.score = 1.0, a.dominance = 0.5, a.indices = {1, 2};
    b.score = 1.0, b.dominance = 0.5, b.indices = {1, 3};
    c.score = NAN;
    EXPECT_TRUE(BeamStateBefore(a, b));
    EXPECT_FALSE(BeamStateBefore(b, a));
    EXPECT_TRUE(BeamStateBefore(a, c));
    EXPECT_FALSE(BeamStateBefore(c, a));
    EXPECT_FALSE(BeamStateBefore(c, c));
    b.dominance = 0.6;
    EXPECT_TRUE(BeamStateBefore(b, a));
}

// A single narrow hue region: the filters reject a dim outlier and a third
// near repeat once a state holds bins, never in the first step.
TEST(ReverseSelection, BeamFiltersStartAfterTheFirstStep) {
    const Bin dom = B(36, 0.5, 0.5, 1.0);
    const Bin outlier = B(72, 0.5, 0.9, 0.1);  // 0.1 turn away, weak, much brighter
    const std::vector<Bin> path = PickPaletteGlobalPathAware({dom, outlier}, ExtractorParams{}, 2);
    // From [dom] the outlier is rejected; [outlier, dom] exists only because
    // the first step took the outlier.
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].h, outlier.h);
    EXPECT_EQ(path[1].h, dom.h);

    // Three near repeats: the third is rejected, and with nothing left to
    // extend the search stops early.
    const std::vector<Bin> repeats = {B(36, 0.5, 0.5, 1.0), B(37, 0.55, 0.52, 0.9), B(38, 0.52, 0.55, 0.8)};
    EXPECT_EQ(PickPaletteGlobalPathAware(repeats, ExtractorParams{}, 3).size(), 2u);
}

// 15 or 16 colours exceed the 14 candidates: the path is short and can never
// be chosen.
TEST(ReverseSelection, LargeRequestsNeverTakeThePath) {
    std::vector<Bin> source;
    for (int i = 0; i < 40; ++i) source.push_back(B(i * 9.0, 0.4 + (i % 5) * 0.1, 0.5 + (i % 4) * 0.1, 0.3 + (i % 7) * 0.1));
    for (int32_t size : {15, 16}) EXPECT_LE(PickPaletteGlobalPathAware(source, ExtractorParams{}, size).size(), 14u);
}

TEST(ReverseSelection, StructuredPaletteShape) {
    const std::vector<Bin> source = WideSource();
    const std::vector<Bin> palette = PickPaletteStructured(source, ExtractorParams{});
    ASSERT_EQ(palette.size(), 5u);
    const double D = HueDistance(palette[0].h, palette[4].h);
    EXPECT_GE(D, 0.18);
    const double dA = HueDistance(palette[2].h, palette[0].h);
    const double dB = HueDistance(palette[2].h, palette[4].h);
    EXPECT_TRUE(dA > 0.06 && dB > 0.06 && dA < D && dB < D);
    EXPECT_LT(HueDistance(palette[1].h, palette[0].h), 0.2);
    EXPECT_LT(HueDistance(palette[3].h, palette[4].h), 0.2);
    // Fewer than five candidates: none.
    EXPECT_TRUE(PickPaletteStructured({source[0], source[2], source[5], source[7]}, ExtractorParams{}).empty());
}

TEST(ReverseSelection, FinalChoice) {
    const std::vector<Bin> g = {B(0, 0.5, 0.5, 1), B(120, 0.5, 0.5, 1)};
    const std::vector<Bin> p = {B(10, 0.5, 0.5, 1), B(130, 0.5, 0.5, 1)};
    const std::vector<Bin> s = {B(20, 0.5, 0.5, 1), B(140, 0.5, 0.5, 1)};
    const std::vector<Bin> shortGreedy = {B(0, 0.5, 0.5, 1)};
    const std::vector<Bin> none;
    struct Case {
        const char* what;
        const std::vector<Bin>* greedy;
        double gt;
        const std::vector<Bin>* path;
        double pt;
        const std::vector<Bin>* structured;
        double st;
        bool strict;
        const char* strategy;
        double score;
    };
    const Case cases[] = {
        {"structured within 0.04", &g, 1.0, &none, -INFINITY, &s, 0.9625, false, "structured", 0.9625},
        {"structured too low", &g, 1.0, &none, -INFINITY, &s, 0.959, false, "greedy", 1.0},
        {"path equal to greedy", &g, 1.0, &p, 1.0, &none, -INFINITY, false, "greedy", 1.0},
        {"path above greedy", &g, 1.0, &p, 1.0001, &none, -INFINITY, false, "path", 1.0001},
        {"structured below path", &g, 1.0, &p, 1.2, &s, 1.17, false, "structured", 1.17},
        {"short greedy, path", &shortGreedy, 5.0, &p, -3.0, &none, -INFINITY, false, "path", -3.0},
        {"short greedy, nothing", &shortGreedy, 5.0, &none, -INFINITY, &none, -INFINITY, false, "greedy", -INFINITY},
        {"strict", &g, 1.0, &p, 9.0, &s, 9.0, true, "greedy", 1.0},
        {"NaN never wins", &g, 1.0, &p, NAN, &s, NAN, false, "greedy", 1.0},
        {"greedy equal to path by content", &p, 1.0, &p, 0.5, &none, -INFINITY, false, "path", 1.0},
    };
    for (const Case& c : cases) {
        const SelectionResult r =
            ChooseFinalPalette(*c.greedy, c.gt, *c.path, c.pt, *c.structured, c.st, 2, c.strict);
        EXPECT_EQ(r.strategy, c.strategy) << c.what;
        EXPECT_EQ(r.score, c.score) << c.what;
        EXPECT_EQ(r.structured, std::string(c.strategy) == "structured") << c.what;
    }
}

TEST(ReverseSelection, TheStageLogsEachPaletteAndItsChoice) {
    const std::vector<Bin> source = WideSource();
    const std::vector<Bin> shortGreedy = {source[0]};
    SelectionInputs in;
    in.greedy = &shortGreedy;
    in.source = &source;
    in.paletteSize = 5;
    in.sourceRegionCount = 4;
    in.sourceHueSpan = 0.6;
    testing::internal::CaptureStderr();
    SelectionResult r = SelectPalette(in);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[HueExtractor] greedy score dominance="), std::string::npos);
    EXPECT_NE(log.find("[HueExtractor] greedy support significant_total="), std::string::npos);
    EXPECT_NE(log.find("[HueExtractor] greedy bin[0] count=10 "), std::string::npos);
    EXPECT_NE(log.find("[HueExtractor] selection final_strategy=greedy score=-inf\n"), std::string::npos);
    EXPECT_EQ(log.find("path score"), std::string::npos);  // strict logic: no other palette
    EXPECT_EQ(r.chosen.size(), 1u);

    // Outside strict logic a size other than 5 builds no structured palette.
    in.strictLogic = false;
    in.paletteSize = 4;
    testing::internal::CaptureStderr();
    r = SelectPalette(in);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("structured score"), std::string::npos);
    EXPECT_NE(log.find("selection final_strategy="), std::string::npos);
    in.paletteSize = 5;
    in.disablePathSelection = true;
    testing::internal::CaptureStderr();
    r = SelectPalette(in);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("path score"), std::string::npos);
    // A bin with fields that are not numbers crashes nothing.
    std::vector<Bin> odd = source;
    odd[3].h = NAN;
    odd[4].importance = NAN;
    in.source = &odd;
    in.disablePathSelection = false;
    testing::internal::CaptureStderr();
    r = SelectPalette(in);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.strategy.empty());
}

}  // namespace reverse_selection_test
}  // namespace hue_reverse
