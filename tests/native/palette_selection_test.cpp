/*
 * Exercises the palette selection stages on hand-built bins: hue measures, candidate pool
 * building, structured input scoring and bypass checks, role assignment, and the structured and
 * family-coverage selectors. Every bin comes from MakeBin, which fixes hue, saturation, value and
 * score so each expected value can be traced by hand. Pool tests first clear four tuning variables
 * so the environment cannot switch pool features on. Diagnostics and trace objects are passed in
 * so the tests can check the chosen bins and also which candidates were considered, rejected or
 * recorded. Refused calls must leave a trace untouched, while successful calls append to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "palette/candidate_pool.h"
#include "palette/histogram_bins.h"
#include "palette/hue_measures.h"
#include "palette/structured_inputs.h"
#include "palette/structured_selection.h"
#include "palette_images.h"

namespace hue_recovered {
namespace {

using palette_test::ScopedTuning;

// Hue is stored as a fraction of a turn, so 216 degrees becomes 0.6. The count is fixed at 1, and
// tests that need distinct counts overwrite it afterwards.
Bin MakeBin(double degrees, double s, double v, double baseScore = 0.5, double occurrenceNorm = 0.5) {
    Bin bin;
    bin.h = degrees / 360.0;
    bin.s = s;
    bin.v = v;
    bin.baseScore = baseScore;
    bin.occurrenceNorm = occurrenceNorm;
    bin.count = 1;
    return bin;
}

TEST(PaletteHueMeasures, WorkedValues) {
    // Pinned worked values: a 28-degree bin at s 1, v 0.8 gives warm strength 0.8; a 216-degree
    // bin at s 0.5, v 0.9 gives cool strength 0.6075; a pale 28-degree bin gives bridge score
    // 1.62. A change to any of these curves moves the numbers.
    EXPECT_NEAR(WarmStrength(MakeBin(28, 1.0, 0.8)), 0.8, 1e-12);
    EXPECT_NEAR(CoolStrength(MakeBin(216, 0.5, 0.9)), 0.6075, 1e-12);
    EXPECT_NEAR(BridgeScore(MakeBin(28, 0.46, 0.92)), 1.62, 1e-12);
    // The warm bells do not wrap around 360 degrees; the coverage anchors do.
    const Bin red355 = MakeBin(355, 1.0, 1.0);
    EXPECT_LT(WarmStrength(red355), 1e-9);
    // exp(-(21/24)^2) is about 0.465, a Gaussian of 21 over 24. A nonzero anchor score for a hue
    // at 355 degrees is what shows the anchor distance wraps past 360.
    EXPECT_NEAR(CoverageAnchorScore(red355, 2), std::exp(-std::pow(21.0 / 24.0, 2)), 1e-12);
    // 355 degrees still counts as Red, while 100 and 300 degrees fall in no named family and 236
    // is Blue.
    EXPECT_EQ(FamilyOf(red355.h), HueFamily::Red);
    EXPECT_EQ(FamilyOf(MakeBin(100, 1, 1).h), HueFamily::Other);
    EXPECT_EQ(FamilyOf(MakeBin(300, 1, 1).h), HueFamily::Other);
    EXPECT_EQ(FamilyOf(MakeBin(236, 1, 1).h), HueFamily::Blue);
    // A 150-degree bin lies outside the teal measure, so its score is exactly zero.
    EXPECT_EQ(TealScore(MakeBin(150, 1, 1)), 0.0);
}

class CandidatePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null value means unset, so these four keys are cleared and pool features stay at their
        // defaults whatever the test environment exports.
        for (const char* key : {"HUE_RECOVERED_USE_COVERAGE_PRESERVING_CANDIDATE_POOL",
                                "HUE_RECOVERED_ENABLE_BASE_KEEP_STRUCTURE_RESERVE",
                                "HUE_RECOVERED_ENABLE_HEAD_REPLACEABLE_FILTER",
                                "HUE_RECOVERED_ENABLE_WARM_OVERDENSE_COOL_INJECTION"}) {
            tuning.Set(key, nullptr);
        }
    }
    // Owns the key settings for the fixture's lifetime. Tests can set further keys through it.
    ScopedTuning tuning;
};

TEST_F(CandidatePoolTest, LimitsAndTheBaseKeep) {
    // Twenty bins of falling strength, 7 degrees apart in hue.
    std::vector<Bin> bins;
    // Bin i sits at 7i degrees with score 1.0 - 0.04i, so scores run from 1.0 down to 0.24 and no
    // two tie.
    for (int i = 0; i < 20; ++i) bins.push_back(MakeBin(7.0 * i, 0.8, 0.8, 1.0 - 0.04 * i));
    // After the reverse, the strongest bin is at index 19. The expected order 19, 18, and so on
    // shows that the pool sorts by score rather than keeping input order.
    std::reverse(bins.begin(), bins.end());  // the strongest last
    PickDiagnosticsDebug diag;
    const std::vector<CandidatePoolEntry> pool = BuildCandidatePool(bins, 5, ExtractorParams{}, &diag);
    EXPECT_EQ(diag.candidatePoolInputSize, 20);
    // For a palette of five, the pool limit is 12 and the base keep target is 6. With twenty bins
    // available, all six are retained.
    EXPECT_EQ(diag.candidatePoolLimit, 12);
    EXPECT_EQ(diag.baseKeepTarget, 6);
    EXPECT_EQ(diag.baseKeepRetained, 6);
    ASSERT_GE(pool.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(pool[i].baseKeep) << i;
        EXPECT_EQ(pool[i].sourceIndex, static_cast<int32_t>(19 - i)) << i;
    }
    for (size_t i = 6; i < pool.size(); ++i) EXPECT_FALSE(pool[i].baseKeep) << i;
    // Up to three seeds can push the pool past its limit of 12, so it holds at most 15 entries.
    EXPECT_LE(pool.size(), 12u + 3u);  // seeds may go past the limit

    // A palette larger than the bins: every bin through the base keep.
    diag = {};
    // The diagnostics were reset just above so that counts from the first call do not carry over.
    // The first four reversed bins are the weakest (scores 0.24 to 0.36). With palette size 6 the
    // limit becomes 6, and the base keep is capped by the four bins available.
    const std::vector<Bin> few(bins.begin(), bins.begin() + 4);
    const std::vector<CandidatePoolEntry> all = BuildCandidatePool(few, 6, ExtractorParams{}, &diag);
    EXPECT_EQ(diag.candidatePoolLimit, 6);
    EXPECT_EQ(diag.baseKeepTarget, 4);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const CandidatePoolEntry& e) { return e.baseKeep; }));

    // An empty bin list yields an empty pool rather than an error.
    EXPECT_TRUE(BuildCandidatePool({}, 5, ExtractorParams{}, &diag).empty());
}

TEST_F(CandidatePoolTest, SameColourTwiceMergesItsFlags) {
    // The strong warm bin appears twice (within 1e-6); the copy never becomes
    // an entry.
    std::vector<Bin> bins = {MakeBin(28, 1.0, 0.8, 0.9), MakeBin(216, 0.5, 0.9, 0.8), MakeBin(120, 0.5, 0.5, 0.1),
                             MakeBin(28 + 1e-7, 1.0, 0.8 + 5e-7, 0.85)};
    // Bin 3 differs from bin 0 by 1e-7 degree in hue and 5e-7 in value, which is inside the 1e-6
    // match, so it counts as the same colour.
    PickDiagnosticsDebug diag;
    const std::vector<CandidatePoolEntry> pool = BuildCandidatePool(bins, 5, ExtractorParams{}, &diag);
    // Four bins give three entries. The copy's lower score (0.85 against 0.9) leaves bin 0 as the
    // one kept.
    ASSERT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool[0].sourceIndex, 0);
    EXPECT_TRUE(pool[0].baseKeep);
    EXPECT_TRUE(pool[0].warmSeed);  // the warm seed merged into it too
    EXPECT_TRUE(pool[1].coolSeed);
    // The copy, and the warm, cool and bridge seeds, each already in the pool.
    EXPECT_EQ(diag.candidatePoolDuplicateRejects, 4);
    // No entry may point back at the copy, index 3.
    for (const CandidatePoolEntry& e : pool) EXPECT_NE(e.sourceIndex, 3);
}

TEST_F(CandidatePoolTest, DiversityFillKeepsDistantHuesAndStructuralColours) {
    // Five strong bins take the base keep; of the rest, a hue far from them
    // enters for diversity, close dull colours are rejected, and a close pale
    // colour (a bridge seed already) takes the structure flag.
    std::vector<Bin> bins;
    // Bins 0 to 5 sit at 60, 72, up to 120 degrees with scores 0.9 down to 0.85. The five
    // strongest, from 60 to 108 degrees, fill the base keep of five.
    for (int i = 0; i < 6; ++i) bins.push_back(MakeBin(60.0 + 12.0 * i, 0.8, 0.8, 0.9 - 0.01 * i));
    bins.push_back(MakeBin(150, 0.8, 0.8, 0.5));  // far from all: diversity
    bins.push_back(MakeBin(105, 0.8, 0.5, 0.4));  // close, not structural: rejected
    bins.push_back(MakeBin(62, 0.3, 0.9, 0.3));   // close but low saturation: structure
    PickDiagnosticsDebug diag;
    const std::vector<CandidatePoolEntry> pool = BuildCandidatePool(bins, 5, ExtractorParams{}, &diag);
    EXPECT_EQ(diag.baseKeepTarget, 5);
    const auto find = [&](int source) {
        return std::find_if(pool.begin(), pool.end(),
                            [source](const CandidatePoolEntry& e) { return e.sourceIndex == source; });
    };
    ASSERT_NE(find(6), pool.end());
    // At 150 degrees this bin is 42 degrees from the nearest kept hue, 108, which is far enough to
    // enter for diversity.
    EXPECT_TRUE(find(6)->diversityKeep);
    // Bin 5 at 120 degrees is only 12 degrees from the kept 108, and bin 7 at 105 is closer still.
    // Both are rejected on hue distance, and they are the two rejects counted below.
    EXPECT_EQ(find(5), pool.end());
    EXPECT_EQ(find(7), pool.end());
    ASSERT_NE(find(8), pool.end());
    EXPECT_TRUE(find(8)->bridgeSeed);
    // Bin 8 enters through its structure flag rather than through diversity, so the diversity
    // count stays at one.
    EXPECT_TRUE(find(8)->structureKeep);
    EXPECT_FALSE(find(8)->diversityKeep);
    EXPECT_EQ(diag.candidatePoolDiversityKept, 1);
    EXPECT_EQ(diag.candidatePoolHueDistanceRejects, 2);
}

TEST(PaletteStructuredInputs, DampenerRange) {
    // Flatness 0 (gradient above the threshold): exactly 1.
    Bin rough = MakeBin(220, 0.3, 0.85);
    rough.gradientMean = 0.5;
    EXPECT_EQ(SelectiveSaturationDampener(rough, nullptr), 1.0);
    // A flat pale blue is dampened; outside the gates nothing is.
    Bin flat = rough;
    flat.gradientMean = 0.0;
    flat.lowGradientShare = 1.0;
    // With zero gradient and the whole low-gradient share, the bin is fully flat. At 220 degrees,
    // s 0.3 and v 0.85 it falls inside the gates, so the dampener drops below 0.9.
    const double dampened = SelectiveSaturationDampener(flat, nullptr);
    EXPECT_LT(dampened, 0.9);
    // The same colour at 180 degrees lies outside the hue gate, so it is left at 1.0.
    EXPECT_EQ(SelectiveSaturationDampener(MakeBin(180, 0.3, 0.85), nullptr), 1.0);
    // Never below 0.18, over a sweep of the gated region.
    double lowest = 1.0;
    // The sweep spans hue 196 to 238, saturation 0.18 to 0.52 and value 0.72 to 0.92, with every
    // sample fully flat, to find the strongest dampening.
    for (double H = 196; H <= 238; H += 2) {
        for (double s = 0.18; s <= 0.52; s += 0.02) {
            for (double v = 0.72; v <= 0.92; v += 0.02) {
                Bin bin = MakeBin(H, s, v);
                bin.gradientMean = 0.0;
                bin.lowGradientShare = 1.0;
                lowest = std::min(lowest, SelectiveSaturationDampener(bin, nullptr));
            }
        }
    }
    // The floor is 0.18. The minimum must also fall below 0.55, so the sweep is shown to reach
    // deep into the dampened range.
    EXPECT_GE(lowest, 0.18);
    EXPECT_LT(lowest, 0.55);
}

TEST(PaletteStructuredInputs, RedistributionNeedsOneJumpComponent) {
    // The switch is on for the whole test, so only the ownership data decides whether scores move.
    ScopedTuning tuning("HUE_RECOVERED_ENABLE_SPATIAL_WEIGHT_REDISTRIBUTION", "1");
    std::vector<Bin> bins;
    // The hues are 0, 10, 20 and 30, then 190 and 200, because 150 is added for i above 3. Scores
    // run from 0.1 to 0.6.
    for (int i = 0; i < 6; ++i) bins.push_back(MakeBin(10.0 * i + (i > 3 ? 150 : 0), 0.7, 0.8, 0.1 + 0.1 * i));
    PathOwnershipDebug ownership;
    ownership.componentCount = 3;
    ownership.jumpOwnedComponentExtent = 0.3;
    // With zero or two jump-owned components, scores pass through unchanged and every delta and
    // peak energy is zero.
    for (int jumps : {0, 2}) {
        ownership.jumpComponentCount = jumps;
        const StructuredInputRedistribution r = BuildStructuredInputRedistribution(bins, &ownership);
        for (size_t i = 0; i < bins.size(); ++i) {
            EXPECT_EQ(r.scores[i], bins[i].baseScore) << jumps;
            EXPECT_EQ(r.deltas[i], 0.0) << jumps;
            EXPECT_EQ(r.peakEnergies[i], 0.0) << jumps;
        }
    }
    // Exactly one jump component, out of three components in all, triggers the redistribution.
    ownership.jumpComponentCount = 1;
    const StructuredInputRedistribution r = BuildStructuredInputRedistribution(bins, &ownership);
    double before = 0.0, after = 0.0;
    for (size_t i = 0; i < bins.size(); ++i) {
        before += bins[i].baseScore;
        after += r.scores[i];
        EXPECT_GT(r.peakEnergies[i], 0.0);
    }
    EXPECT_NEAR(after, before, 1e-12);  // redistributed, not created
    // The first bin's score must actually move, so a plain pass-through would fail here.
    EXPECT_NE(r.deltas[0], 0.0);
    ownership.componentCount = 1;  // strength 0
    // With a single component, the first score is back to its input value.
    EXPECT_EQ(BuildStructuredInputRedistribution(bins, &ownership).scores[0], bins[0].baseScore);
}

TEST(PaletteStructuredInputs, WarmVioletArcBypass) {
    // Five bins spread over the arc from 265 degrees through 360 to 20 degrees, at varied
    // saturation and value.
    std::vector<Bin> arc = {MakeBin(2, 0.8, 0.9),   MakeBin(350, 0.7, 0.8), MakeBin(20, 0.45, 0.95),
                            MakeBin(325, 0.5, 0.9), MakeBin(265, 0.6, 0.8)};
    EXPECT_TRUE(ShouldBypassStructuredSelectionForWarmVioletArc(arc, nullptr));
    std::vector<Bin> dullTeal = arc;
    dullTeal.push_back(MakeBin(177, 0.5, 0.8));  // s x v 0.4
    // The teal at 177 degrees is too dull to block the bypass, but the one below, at 0.48, does
    // block it.
    EXPECT_TRUE(ShouldBypassStructuredSelectionForWarmVioletArc(dullTeal, nullptr));
    std::vector<Bin> teal = arc;
    teal.push_back(MakeBin(177, 0.6, 0.8));  // s x v 0.48
    EXPECT_FALSE(ShouldBypassStructuredSelectionForWarmVioletArc(teal, nullptr));
    PathOwnershipDebug path;
    // An owned component of 65 pixels is enough to refuse the bypass, even for the plain arc.
    path.ownedComponentPixels = 65;
    EXPECT_FALSE(ShouldBypassStructuredSelectionForWarmVioletArc(arc, &path));
    // Dropping the last bin, at 265 degrees, also refuses the bypass.
    arc.pop_back();
    EXPECT_FALSE(ShouldBypassStructuredSelectionForWarmVioletArc(arc, nullptr));
}

TEST(PaletteStructuredRoles, Layout) {
    // Only the roles are compared, in input order.
    const auto roles = [](std::vector<Bin> bins) { return AssignStructuredRoles(std::move(bins)).roles; };
    using R = PaletteRole;
    const std::vector<Bin> layout = {MakeBin(20, 1, 1), MakeBin(216, 1, 1), MakeBin(212, 0.46, 0.92),
                                     MakeBin(30, 0.6, 0.8), MakeBin(10, 0.9, 0.9)};
    // One role per input bin: 20 degrees First, the saturated 216 Last, the pale 212 Middle, 30
    // degrees at s 0.6 and v 0.8 WarmAccent, and 10 degrees Second.
    EXPECT_EQ(roles(layout), (std::vector<R>{R::First, R::Last, R::Middle, R::WarmAccent, R::Second}));
    std::vector<Bin> dim = layout;
    // Lowering that bin's value from 0.8 to 0.77 costs it the WarmAccent role, so it becomes Fill
    // while the others keep their roles.
    dim[3].v = 0.77;
    EXPECT_EQ(roles(dim), (std::vector<R>{R::First, R::Last, R::Middle, R::Fill, R::Second}));

    // One red beside four greys: it is both the warmest and the coolest
    // (every cool strength is 0, the first bin keeps it), so it is Last and
    // the grey farthest from it First.
    const std::vector<Bin> lonely = {MakeBin(0, 1, 1), MakeBin(0, 0, 0.9), MakeBin(0, 0, 0.2), MakeBin(0, 0, 0.5),
                                     MakeBin(0, 0, 0.6)};
    const std::vector<R> r = roles(lonely);
    EXPECT_EQ(r[0], R::Last);
    // Bin 2, the grey at v 0.2, is the one expected to be First.
    EXPECT_EQ(r[2], R::First);

    // A single bin gives no bins back, and six bins give no roles.
    EXPECT_TRUE(AssignStructuredRoles({MakeBin(0, 1, 1)}).bins.empty());
    EXPECT_TRUE(AssignStructuredRoles(std::vector<Bin>(6, MakeBin(0, 1, 1))).roles.empty());
}

// Five colours with a warm and a cool anchor, each its own hue family.
std::vector<Bin> BalancedCandidates() {
    // Hues 20, 216, 60, 130 and 300 degrees, with scores falling from 0.6 to 0.4 in input order.
    return {MakeBin(20, 0.9, 0.9, 0.6), MakeBin(216, 0.8, 0.9, 0.55), MakeBin(60, 0.7, 0.9, 0.5),
            MakeBin(130, 0.6, 0.7, 0.45), MakeBin(300, 0.6, 0.8, 0.4)};
}

TEST(PaletteStructuredSelection, EntryTestsLeaveTheTraceAlone) {
    StructuredSelectionTrace trace;
    // The trace is pre-seeded with one combo, so any write by a refused call would change its
    // size.
    trace.combos.resize(1);
    const std::vector<Bin> bins = BalancedCandidates();
    // Palette sizes 4 and 6 are refused, and so is size 5 with only four candidates.
    for (int size : {4, 6}) EXPECT_TRUE(SelectStructuredBins(bins, size, nullptr, nullptr, &trace).bins.empty());
    const std::vector<Bin> four(bins.begin(), bins.begin() + 4);
    EXPECT_TRUE(SelectStructuredBins(four, 5, nullptr, nullptr, &trace).bins.empty());
    EXPECT_EQ(trace.combos.size(), 1u);

    const StructuredBinSelection chosen = SelectStructuredBins(bins, 5, nullptr, nullptr, &trace);
    ASSERT_EQ(chosen.bins.size(), 5u);
    // A successful call appends its combo after the existing one rather than clearing the trace.
    EXPECT_EQ(trace.combos.size(), 2u);
    // With exactly five candidates, the only combination is all of them in index order, with no
    // duplicate penalty.
    EXPECT_EQ(trace.combos[1].candidateIndices, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(trace.combos[1].duplicatePenalty, 0.0);
}

TEST(PaletteStructuredSelection, ThreeClosePairsAreSkipped) {
    // Hues 0, 10, 20, 200 and 210 form three close pairs: 0-10, 10-20 and 200-210. The selector
    // refuses this set without recording any combo.
    std::vector<Bin> bins = {MakeBin(0, 0.9, 0.9), MakeBin(10, 0.9, 0.9), MakeBin(20, 0.9, 0.9),
                             MakeBin(200, 0.8, 0.9), MakeBin(210, 0.8, 0.9)};
    StructuredSelectionTrace trace;
    EXPECT_TRUE(SelectStructuredBins(bins, 5, nullptr, nullptr, &trace).bins.empty());
    EXPECT_TRUE(trace.combos.empty());
    bins[4] = MakeBin(230, 0.8, 0.9);  // two close pairs: scored, with their penalty
    const StructuredBinSelection chosen = SelectStructuredBins(bins, 5, nullptr, nullptr, &trace);
    EXPECT_EQ(chosen.bins.size(), 5u);
    ASSERT_EQ(trace.combos.size(), 1u);
    // Moving the last bin to 230 degrees leaves two pairs, 0-10 and 10-20, and a penalty of 2.0.
    // The 0-20 and 200-230 gaps are not counted as close.
    EXPECT_EQ(trace.combos[0].duplicatePenalty, 2.0);
}

TEST(PaletteStructuredSelection, EqualTopScoresKeepTheFirstCombination) {
    std::vector<Bin> bins = BalancedCandidates();
    // Bin 5 is an exact copy of bin 4, so combinations using either one score the same. Counts 11
    // and 22 tell them apart.
    bins.push_back(bins[4]);  // the same colour again
    bins[4].count = 11;
    bins[5].count = 22;
    StructuredSelectionTrace trace;
    const StructuredBinSelection chosen = SelectStructuredBins(bins, 5, nullptr, nullptr, &trace);
    ASSERT_EQ(chosen.bins.size(), 5u);
    // The tie goes to the first combination found, which is the one using bin 4.
    EXPECT_EQ(chosen.bins[4].count, 11);
    ASSERT_GE(trace.combos.size(), 2u);
    // The first two recorded combos tie on score.
    EXPECT_EQ(trace.combos[0].score, trace.combos[1].score);
    EXPECT_EQ(trace.combos[0].candidateIndices, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(PaletteStructuredSelection, ManyCandidatesAreBoundToTheTwentyStrongest) {
    // Forty candidates around the wheel, strengths in a scrambled order.
    std::vector<Bin> bins;
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 share no factor, so rank runs through 0 to 39 exactly once and the scores 0.2
        // to 0.59 never tie.
        const int rank = (i * 17) % 40;
        bins.push_back(MakeBin(9.0 * i, 0.5 + 0.01 * (i % 40), 0.85, 0.2 + 0.01 * rank));
    }
    std::vector<size_t> strongest(40);
    std::iota(strongest.begin(), strongest.end(), size_t{0});
    // A stable sort by falling score, cut to twenty and then sorted by index, gives the strongest
    // indices in the order binary_search needs.
    std::stable_sort(strongest.begin(), strongest.end(),
                     [&](size_t a, size_t b) { return bins[a].baseScore > bins[b].baseScore; });
    strongest.resize(20);
    std::sort(strongest.begin(), strongest.end());

    StructuredSelectionTrace trace;
    const StructuredBinSelection chosen = SelectStructuredBins(bins, 5, nullptr, nullptr, &trace);
    ASSERT_EQ(chosen.bins.size(), 5u);
    // Every combo index refers to a position in the full input and must be among the twenty
    // strongest.
    for (const StructuredComboDebug& combo : trace.combos) {
        for (int32_t index : combo.candidateIndices) {
            EXPECT_TRUE(std::binary_search(strongest.begin(), strongest.end(), static_cast<size_t>(index))) << index;
        }
    }
    // The same choice as a search over those twenty alone.
    std::vector<Bin> twenty;
    for (size_t index : strongest) twenty.push_back(bins[index]);
    // Searching the twenty directly must give the same hues in the same order and the same roles.
    // So the bound only drops weaker candidates and changes nothing else.
    const StructuredBinSelection direct = SelectStructuredBins(twenty, 5, nullptr, nullptr, nullptr);
    ASSERT_EQ(direct.bins.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(direct.bins[i].h, chosen.bins[i].h);
    EXPECT_EQ(direct.roles, chosen.roles);
}

TEST(PaletteFamilyCoverage, PicksFamiliesThenSpreadThenRank) {
    StructuredSelectionTrace trace;
    // Each trace entry records the candidate taken or skipped, its score and the selector stage.
    const std::vector<Bin> bins = {
        MakeBin(232.7, 0.8, 0.8, 0.5),   // blue weight 0.7
        MakeBin(283.65, 0.8, 0.8, 0.6),  // violet weight 0.5
        MakeBin(28, 0.9, 0.9, 0.4),      // warm
        MakeBin(120, 0.7, 0.7, 0.9),     // the strongest
        MakeBin(130.8, 0.7, 0.7, 0.8),   // 0.03 turns from it
        MakeBin(125, 0.7, 0.7, 0.3),     // close to the strongest too
    };
    const StructuredBinSelection chosen = SelectFamilyCoverageBins(bins, 5, &trace);
    ASSERT_EQ(chosen.bins.size(), 5u);
    ASSERT_GE(trace.familyCoveragePicks.size(), 5u);
    const auto& picks = trace.familyCoveragePicks;
    EXPECT_EQ(picks[0].pickedIndex, 2);  // warm
    EXPECT_EQ(picks[0].selectorStage, 0);
    // Blue's family weight of 0.7 wins because violet's 0.5 is below 0.82 x 0.7 = 0.574, and that
    // weight becomes the pick score.
    EXPECT_EQ(picks[1].pickedIndex, 0);  // 0.5 < 0.82 x 0.7: the blue family
    EXPECT_NEAR(picks[1].pickedScore, 0.7, 1e-3);
    // Next comes the strongest bin, 120 degrees with score 0.9.
    EXPECT_EQ(picks[2].pickedIndex, 3);
    // Bin 4 at 130.8 degrees is 10.8 degrees, or 0.03 turns, from bin 3. It is logged as skipped
    // for a duplicate hue.
    EXPECT_EQ(picks[3].pickedIndex, 4);  // too close to the strongest
    EXPECT_TRUE(picks[3].skippedForDuplicateHue);
    // Bin 1 is taken next. Then bin 5 at 125 degrees is skipped for being close to bin 3 as well.
    EXPECT_EQ(picks[4].pickedIndex, 1);
    EXPECT_EQ(picks[5].pickedIndex, 5);
    EXPECT_TRUE(picks[5].skippedForDuplicateHue);
    // There are seven entries for five choices, because the two skips are logged too. The rank
    // fill at stage 2 takes bin 4 (score 0.8) over bin 5 (score 0.3).
    ASSERT_EQ(picks.size(), 7u);
    EXPECT_EQ(picks.back().pickedIndex, 4);  // back in the rank fill
    EXPECT_EQ(picks.back().selectorStage, 2);

    StructuredSelectionTrace untouched;
    // Palette size 4 and a four-bin input are both refused without adding any pick to the trace.
    EXPECT_TRUE(SelectFamilyCoverageBins(bins, 4, &untouched).bins.empty());
    EXPECT_TRUE(SelectFamilyCoverageBins({bins.begin(), bins.begin() + 4}, 5, &untouched).bins.empty());
    EXPECT_TRUE(untouched.familyCoveragePicks.empty());
}

}  // namespace
}  // namespace hue_recovered
