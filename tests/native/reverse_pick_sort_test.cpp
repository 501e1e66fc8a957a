/*
 * Tests greedy colour picking and path sorting. Candidate builds bins in turns with lchHue equal
 * to h, and Ranked wraps them in CandidateBins ranked by descending base score. Greedy tests check
 * picks, step records, logs and summaries from RunGreedyStage, then compare its carried
 * differences with fresh PickColorFromHistogram calls and FamilyMasses with a brute-force sum.
 * Path-sort tests cover JoinIndices, the debug output for zero, one and ten colours, two-colour
 * direction, white-region penalties and a permutation search against the sorter's chosen order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "reverse/color_conversions.h"
#include "reverse/greedy_pick.h"
#include "reverse/path_sort.h"

namespace hue_reverse {
namespace reverse_pick_sort_test {

// A candidate with the given working colour and base score figures.
Bin Candidate(double h, double s, double v, double importance, double occurrence = 1.0) {
    Bin bin;
    bin.h = h, bin.s = s, bin.v = v;
    // Using the same value for lchHue and h lets the family-mass kernel and the difference measure
    // see one hue.
    bin.lchHue = h;
    bin.importance = importance;
    bin.weightedOccurrence = 1.0;
    bin.occurrence = occurrence;
    bin.count = 10;
    return bin;
}

CandidateBins Ranked(std::vector<Bin> bins) {
    CandidateBins source;
    source.candidates = std::move(bins);
    source.ranking.resize(source.candidates.size());
    std::iota(source.ranking.begin(), source.ranking.end(), 0);
    // stable_sort keeps equal-scoring candidates in input order, so ties rank predictably.
    std::stable_sort(source.ranking.begin(), source.ranking.end(), [&](int32_t a, int32_t b) {
        return BaseBinScore(source.candidates[a]) > BaseBinScore(source.candidates[b]);
    });
    return source;
}

TEST(ReverseGreedyPick, NoCandidatesWritesEmptySummariesAndPicksNothing) {
    testing::internal::CaptureStderr();
    // An empty candidate set with five colours requested still logs the base summary and eight
    // zero region masses.
    const GreedyStage stage = RunGreedyStage(CandidateBins{}, ExtractorParams{}, 5);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[HueExtractor] base top_summary limit=0 total_mass=0.000000 out_of_gamut=0\n"
              "[HueExtractor] source hue_region_mass r0=0.000000 r1=0.000000 r2=0.000000 r3=0.000000 r4=0.000000 "
              "r5=0.000000 r6=0.000000 r7=0.000000\n");
    EXPECT_TRUE(stage.palette.empty());
    EXPECT_TRUE(stage.steps.empty());
    EXPECT_EQ(stage.sourceHueSpan, 0.0);
    EXPECT_EQ(stage.sourceRegionCount, 0);
}

TEST(ReverseGreedyPick, SignificantHueSpanIsTheShortestArc) {
    struct Case {
        std::vector<double> hues;
        double span;
    };
    // Hues 0.05 and 0.95 are 0.1 apart across zero. For 0.1, 0.4 and 0.6 the widest gap, 0.5 from
    // 0.6 round to 0.1, is left out, so the arc is 0.5.
    const Case cases[] = {{{0.05, 0.95}, 0.1}, {{0.3}, 0.0}, {{}, 0.0}, {{0.1, 0.4, 0.6}, 0.5}, {{0.0, 0.5}, 0.5}};
    for (const Case& c : cases) {
        std::vector<Bin> bins;
        for (double h : c.hues) bins.push_back(Candidate(h, 0.8, 0.8, 1.0));
        // With base score 0.01, below the 0.5 threshold, this bin never widens the span.
        bins.push_back(Candidate(0.75, 0.8, 0.8, 0.01));  // below minScore
        EXPECT_NEAR(SignificantHueSpan(bins, 0.5), c.span, 1e-12) << c.hues.size();
    }
}

// Equal colours give a difference of 0, so once one red is picked the other scores 0 and only the
// blue remains; ten picks are requested but two come out.
TEST(ReverseGreedyPick, PicksByScoreTimesDifferenceAndStopsWhenNothingScores) {
    // Two reds of equal colour and a blue: after one red the other scores 0.
    const std::vector<Bin> bins = {Candidate(0.0, 0.9, 0.9, 0.9), Candidate(0.0, 0.9, 0.9, 0.8),
                                   Candidate(0.66, 0.7, 0.9, 0.3)};
    const ExtractorParams params;
    testing::internal::CaptureStderr();
    const GreedyStage stage = RunGreedyStage(Ranked(bins), params, 10);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(stage.palette.size(), 2u);
    ASSERT_EQ(stage.steps.size(), 2u);
    EXPECT_EQ(stage.steps[0].bestIndex, 0);
    EXPECT_EQ(stage.steps[1].bestIndex, 2);
    EXPECT_EQ(stage.steps[1].pickNumber, 2);
    EXPECT_EQ(stage.palette[1].h, 0.66);
    // The third step found nothing: logged, not recorded.
    EXPECT_NE(log.find("[HueExtractor] pick[3] picked_so_far=2 best_index=-1 best_score=0.000000\n"), std::string::npos);
    EXPECT_NE(log.find("[HueExtractor] pick[3] candidate bin[0] score=0.000000"), std::string::npos);
    // The two reds share corridor 0 and the blue sits alone in corridor 6.
    EXPECT_NE(log.find("base top_corridor[0] count=2 "), std::string::npos);
    EXPECT_NE(log.find("base top_corridor[6] count=1 "), std::string::npos);

    // Step 1 ranks every candidate best first; the family masses peak at 1.
    const std::vector<CandidateDebug>& top = stage.steps[0].topCandidates;
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].index, 0);
    EXPECT_EQ(top[1].index, 1);
    EXPECT_EQ(top[2].index, 2);
    // Masses are scaled so the largest is exactly 1.0; the blue, alone in its hue family, stays
    // below.
    EXPECT_EQ(top[0].familyMass, 1.0);
    EXPECT_LT(top[2].familyMass, 1.0);
    // In step 2 the best candidate's closest pick is the red at index 0.
    EXPECT_EQ(stage.steps[1].topCandidates[0].difference.closestPickIndex, 0);

    // The plain step agrees and records no family mass.
    PickStepDebug plain;
    testing::internal::CaptureStderr();
    // The plain call with bins[0] already picked returns the blue, index 2. The expected text
    // slices to_string's six decimals, which fit in 8 characters because the score is below 1.
    EXPECT_EQ(PickColorFromHistogram(bins, {bins[0]}, params, 2, &plain), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[HueExtractor] pick[2] picked_so_far=1 best_index=2 best_score=" +
                  std::string(std::to_string(BaseBinScore(bins[2]) * plain.topCandidates[0].diff)).substr(0, 8) +
                  "\n");
    EXPECT_EQ(plain.topCandidates[0].familyMass, 0.0);
}

TEST(ReverseGreedyPick, KeepsSixCandidatesAndAtMostTheCandidateCount) {
    std::vector<Bin> bins;
    // Hues step by 0.1 and importance rises from 0.1 to 0.55, so bin 9 has the highest score.
    for (int i = 0; i < 10; ++i) bins.push_back(Candidate(i / 10.0, 0.8, 0.8, 0.1 + 0.05 * i));
    testing::internal::CaptureStderr();
    const GreedyStage one = RunGreedyStage(Ranked(bins), ExtractorParams{}, 1);
    const GreedyStage all = RunGreedyStage(Ranked(bins), ExtractorParams{}, 16);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(one.palette.size(), 1u);
    EXPECT_EQ(one.steps[0].bestIndex, 9);
    // The step keeps six candidates, sorted by descending score.
    EXPECT_EQ(one.steps[0].topCandidates.size(), 6u);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_GE(one.steps[0].topCandidates[i - 1].score, one.steps[0].topCandidates[i].score);
    }
    // Sixteen picks are requested but ten come out, one for each candidate.
    EXPECT_EQ(all.palette.size(), 10u);
    EXPECT_EQ(all.sourceRegionCount, 8);  // every eighth of the circle holds at least 0.2
}

// The greedy loop carries each candidate's difference record from step to
// step; every step must equal a fresh comparison with all picks so far, and
// the family masses the pairwise sum written out per candidate. Far hues
// included: the kernel at the largest distance (0.5) is still 8e-16.
TEST(ReverseGreedyPick, CarriedDifferencesAndFamilyMassesEqualADirectComputation) {
    std::vector<Bin> bins;
    uint32_t seed = 7;
    // A linear congruential generator; the top 24 bits of each state, divided by 2^24, give a
    // value in [0, 1).
    const auto unit = [&] { return ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0; };
    for (int i = 0; i < 300; ++i) {
        Bin bin = Candidate(unit(), unit(), 0.3 + 0.7 * unit(), unit());
        bin.lchHue = unit();
        bins.push_back(bin);
    }
    // The duplicate checks that ties resolve the same way in the carried and the direct
    // computation.
    bins.push_back(bins[5]);  // an exact duplicate
    // The loop runs once with defaults and once with a changed value weight and changed exponents.
    for (const ExtractorParams& params : {ExtractorParams{}, [] {
                                              ExtractorParams p;
                                              p.diffValWeight = 0.4;
                                              p.diffSvExp = 1.7;
                                              p.diffHueExp = 1.3;
                                              return p;
                                          }()}) {
        testing::internal::CaptureStderr();
        const GreedyStage stage = RunGreedyStage(Ranked(bins), params, 16);
        ASSERT_EQ(stage.steps.size(), 16u);
        std::vector<Bin> picked;
        for (const PickStepDebug& step : stage.steps) {
            PickStepDebug direct;
            // Each direct call sees the picks made so far in the stage's order, so the two must
            // agree exactly, including every top candidate's difference terms.
            EXPECT_EQ(PickColorFromHistogram(bins, picked, params, step.pickNumber, &direct), step.bestIndex);
            EXPECT_EQ(direct.bestScore, step.bestScore);
            ASSERT_EQ(direct.topCandidates.size(), step.topCandidates.size());
            for (size_t k = 0; k < direct.topCandidates.size(); ++k) {
                const CandidateDebug& a = step.topCandidates[k];
                const CandidateDebug& b = direct.topCandidates[k];
                EXPECT_EQ(a.index, b.index);
                EXPECT_EQ(a.score, b.score);
                EXPECT_EQ(a.difference.closestPickIndex, b.difference.closestPickIndex);
                EXPECT_EQ(a.difference.hueTerm, b.difference.hueTerm);
                EXPECT_EQ(a.difference.satTerm, b.difference.satTerm);
                EXPECT_EQ(a.difference.valueDelta, b.difference.valueDelta);
            }
            picked.push_back(bins[static_cast<size_t>(step.bestIndex)]);
        }
        testing::internal::GetCapturedStderr();
    }

    // Smoothstep: 0 below x = 0, 1 above x = 1 and a cubic ramp between.
    const auto smooth = [](double x) {
        const double t = std::clamp(x, 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    std::vector<double> expected(bins.size(), 0.0);
    for (size_t i = 0; i < bins.size(); ++i) {
        for (size_t j = 0; j < bins.size(); ++j) {
            const double d = HueDistance(bins[i].lchHue, bins[j].lchHue);
            // A Gaussian in hue distance with 2σ² = 0.0072, weighted by the square root of the
            // neighbour's base score and a saturation factor rising from 0.72 at s 0.15 to 1.0 at
            // s 0.78.
            expected[i] += std::exp(-(d * d) / 0.0072) * std::sqrt(std::max(BaseBinScore(bins[j]), 0.0)) *
                           (0.72 + 0.28 * smooth((bins[j].s - 0.15) / 0.63));
        }
    }
    // Dividing by the largest sum mirrors the scaling that puts the top mass at 1.
    const double largest = *std::max_element(expected.begin(), expected.end());
    const std::vector<double> masses = FamilyMasses(bins);
    // The masses use an exponential of their own, within a few units in the
    // last place of std::exp.
    for (size_t i = 0; i < bins.size(); ++i) {
        EXPECT_NEAR(masses[i], std::clamp(expected[i] / largest, 0.0, 1.0), 1e-13) << i;
    }
    EXPECT_EQ(*std::max_element(masses.begin(), masses.end()), 1.0);
}

TEST(ReversePathSort, JoinIndices) {
    // Empty input gives an empty string and a single index needs no arrow.
    EXPECT_EQ(JoinIndices({2, 0, 1}), "2->0->1");
    EXPECT_EQ(JoinIndices({}), "");
    EXPECT_EQ(JoinIndices({7}), "7");
}

TEST(ReversePathSort, SmallAndLargePalettes) {
    const SorterConfig config;
    const SortExecutionDebug none = ComputeSortExecutionDebug({}, config);
    EXPECT_TRUE(none.path.empty());
    EXPECT_FALSE(none.directionReversed);
    EXPECT_EQ(none.minEdgeCost, 0.0);

    // A single colour yields path {0} with no pre-direction path and no cost, yet is reported as
    // reversed.
    const SortExecutionDebug one = ComputeSortExecutionDebug({{1, 0, 0, 1}}, config);
    EXPECT_EQ(one.path, std::vector<int32_t>{0});
    EXPECT_TRUE(one.pathBeforeDirection.empty());
    EXPECT_TRUE(one.directionReversed);
    EXPECT_EQ(one.totalCost, 0.0);
    EXPECT_EQ(one.minEdgeCost, 0.0);

    std::vector<Rgb> ten;
    // The path visits the colours by rising hue from 0.0 to 0.9.
    const double hues[10] = {0.9, 0.1, 0.5, 0.3, 0.7, 0.2, 0.0, 0.6, 0.8, 0.4};
    for (double h : hues) ten.push_back(HsvToRgb({h, 1.0, 1.0}));
    const SortExecutionDebug many = ComputeSortExecutionDebug(ten, config);
    EXPECT_EQ(many.path, (std::vector<int32_t>{6, 1, 5, 3, 9, 2, 7, 4, 8, 0}));
    // At ten colours no cost matrix, coordinates or cost are recorded.
    EXPECT_TRUE(many.costMatrix.empty());
    EXPECT_TRUE(many.xy.empty());
    EXPECT_TRUE(many.directionReversed);
    EXPECT_EQ(many.totalCost, 0.0);
}

TEST(ReversePathSort, TwoColoursCloseTheLoopAndTheHeavierLeads) {
    const SorterConfig config;
    // Fields are r, g, b and weight.
    const Rgb red{1, 0, 0, 0.2};
    const Rgb blue{0, 0, 1, 0.8};
    const PalettePathMetrics m = ComputePalettePathMetrics({red, blue}, config);
    EXPECT_EQ(m.pathBeforeDirection, (std::vector<int32_t>{0, 1}));
    // The direction scores equal the end weights, so the heavier blue (0.8) leads.
    EXPECT_EQ(m.path, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(m.directionForwardScore, 0.2);
    EXPECT_EQ(m.directionReverseScore, 0.8);
    // With two colours the path has a single edge, and the total and endpoint costs both equal it.
    EXPECT_EQ(m.totalCost, m.costMatrix[0][1]);
    EXPECT_EQ(m.endpointCost, m.costMatrix[0][1]);

    const PalettePathMetrics even = ComputePalettePathMetrics({{1, 0, 0, 0.5}, {0, 0, 1, 0.5}}, config);
    // Equal weights keep the forward order.
    EXPECT_EQ(even.path, (std::vector<int32_t>{0, 1}));

    // The position rule of direction mode 0 also puts the heavier end first.
    SorterConfig positional = config;
    positional.directionMode = 0;
    EXPECT_EQ(ComputePalettePathMetrics({red, blue}, positional).path, (std::vector<int32_t>{1, 0}));
}

TEST(ReversePathSort, WhiteRegionFactors) {
    // Region 0 has factor 1.2 and region 1 factor 1.1. Each expected value multiplies one factor
    // for every boundary of a region the segment crosses, so running through both from outside
    // squares each factor.
    const std::vector<double> factors = {1.2, 1.1};
    struct Case {
        Point p;
        Point q;
        double factor;
    };
    const Case cases[] = {
        {{0.4, 0.39}, {0.4, 0.39}, 1.0},                 // the same point
        {{0.4, 0.39}, {0.42, 0.385}, 1.0},               // both inside region 0
        {{0.4, 0.39}, {0.6, 0.3}, 1.2 * 1.1},            // region 0 to outside
        {{0.2, 0.37}, {0.6, 0.38}, 1.2 * 1.2 * 1.1 * 1.1},  // through both from outside
        {{0.26, 0.32}, {0.33, 0.28}, 1.1 * 1.1},         // cuts region 1 only
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(WhiteRegionPenalty(c.p, c.q, factors), c.factor, 1e-12) << c.p.x << "," << c.p.y;
    }
    // With no factors no penalty applies.
    EXPECT_EQ(WhiteRegionPenalty({0.4, 0.39}, {0.6, 0.3}, {}), 1.0);
}

// The pruned search against a plain one: the first strictly cheapest order
// in lexicographic order, ties included.
TEST(ReversePathSort, TheSearchFindsTheFirstCheapestOrder) {
    uint32_t seed = 7;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    const SorterConfig config;
    for (int n = 2; n <= 8; ++n) {
        for (int round = 0; round < 4; ++round) {
            std::vector<Rgb> colours;
            for (int i = 0; i < n; ++i) {
                // Some repeated colours make equal costs.
                if (round == 3 && i % 2 == 1) {
                    // In round 3 every odd slot repeats the previous colour, so different orders
                    // can tie on cost.
                    colours.push_back(colours.back());
                } else {
                    colours.push_back({next(), next(), next(), next()});
                }
            }
            const PalettePathMetrics m = ComputePalettePathMetrics(colours, config);
            std::vector<int32_t> order(n);
            std::iota(order.begin(), order.end(), 0);
            double best = std::numeric_limits<double>::infinity();
            std::vector<int32_t> expected;
            do {
                double c = 0.0;
                for (int k = 0; k + 1 < n; ++k) c += m.costMatrix[order[k]][order[k + 1]];
                // The closing edge back to the start counts at 0.99 of its cost.
                c += 0.99 * m.costMatrix[order[n - 1]][order[0]];
                // A strict comparison keeps the first order reached, and next_permutation starts
                // from the sorted order, so ties go to the lexicographically earliest order.
                if (c < best) {
                    best = c;
                    expected = order;
                }
            } while (std::next_permutation(order.begin(), order.end()));
            EXPECT_EQ(m.pathBeforeDirection, expected) << n << "/" << round;
        }
    }
}

}  // namespace reverse_pick_sort_test
}  // namespace hue_reverse
