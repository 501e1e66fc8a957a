/*
 * Picks five histogram bins for a five-colour palette and gives each one a layout role.
 * SelectStructuredBins scores every five-bin combination from a bounded candidate list. The score
 * is the summed candidate scores plus spread measures, minus many hue-group bonuses and penalties;
 * the best combination goes to AssignStructuredRoles. SelectFamilyCoverageBins is a greedy
 * alternative: it seeds with one warm bin and one blue or violet bin, then fills by base score.
 * Both take their tuning from the environment, append to an optional trace, and return an empty
 * selection unless paletteSize is 5 and at least five bins are given.
 */
#include "palette/structured_selection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "palette/hue_measures.h"
#include "palette/structured_inputs.h"
#include "palette/tuning_environment.h"

namespace hue_recovered {

namespace {

// A key that is unset gives the fallback, while a key set to zero or below gives 0. Setting a key
// can therefore switch its term off, even where the fallback is positive.
double PositiveOr(const char* key, double fallback) {
    const auto value = TuningNumber(key);
    if (!value) return fallback;
    return *value <= 0.0 ? 0.0 : *value;
}

// Limits a seat count to 0..5, since a combination has exactly five seats.
int32_t SeatsOr(const char* key, int32_t fallback) {
    return std::clamp(TuningInteger(key).value_or(fallback), 0, 5);
}

// Every key of one search, read once.
struct SelectionSettings {
    // Each default here equals the fallback that ReadSelectionSettings passes for the same key.
    bool jumpBonus = false;
    double coverageScale = 1.0;
    double tailCompletionScale = 1.0;
    double warmRedundancyScale = 1.0;
    double duplicateScale = 1.0;
    double lowBaseWeight = 0.0;
    double preferCoolWeight = 0.0;
    double familyReplacementWeight = 0.0;
    double familyReplacementMargin = 0.05;
    double tailSubstituteWeight = 1.15;
    double tailSubstituteMargin = 0.04;
    double coolRetentionPenaltyWeight = 0.75;
    double coolRetentionMargin = 0.03;
    double coolRetentionBonusWeight = 0.24;
    // When set, combinations that break the seat limits or the minimum cool strength are skipped
    // outright rather than penalised.
    bool hardConstraints = false;
    double hardMinCool = 0.18;
    int32_t hardWarmMaxSeats = 3;
    int32_t hardCoolMinSeats = 2;
    double hardLowBaseThreshold = 0.12;
    int32_t hardLowBaseMaxSeats = 1;
    bool remapPredictive = false;
};

// Called once per search, so the environment is read once and not for each of the many
// combinations.
SelectionSettings ReadSelectionSettings() {
    SelectionSettings s;
    s.jumpBonus = TuningFlag("HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_STRUCTURED_BONUS");
    s.coverageScale = PositiveOr("HUE_RECOVERED_STRUCTURED_COVERAGE_BONUS_SCALE", 1.0);
    s.tailCompletionScale = PositiveOr("HUE_RECOVERED_STRUCTURED_TAIL_COMPLETION_BONUS_SCALE", 1.0);
    s.warmRedundancyScale = PositiveOr("HUE_RECOVERED_STRUCTURED_WARM_REDUNDANCY_PENALTY_SCALE", 1.0);
    s.duplicateScale = std::max(0.0, TuningNumberOr("HUE_RECOVERED_STRUCTURED_DUPLICATE_PENALTY_SCALE", 1.0));
    s.lowBaseWeight = PositiveOr("HUE_RECOVERED_STRUCTURED_LOW_BASE_TAIL_PENALTY_WEIGHT", 0.0);
    s.preferCoolWeight = PositiveOr("HUE_RECOVERED_STRUCTURED_PREFER_COOL_ANCHOR_BONUS_WEIGHT", 0.0);
    s.familyReplacementWeight = PositiveOr("HUE_RECOVERED_STRUCTURED_FAMILY_REPLACEMENT_PENALTY_WEIGHT", 0.0);
    s.familyReplacementMargin = PositiveOr("HUE_RECOVERED_STRUCTURED_FAMILY_REPLACEMENT_PENALTY_MARGIN", 0.05);
    s.tailSubstituteWeight = PositiveOr("HUE_RECOVERED_STRUCTURED_TAIL_SUBSTITUTE_PENALTY_WEIGHT", 1.15);
    s.tailSubstituteMargin = PositiveOr("HUE_RECOVERED_STRUCTURED_TAIL_SUBSTITUTE_GAP_MARGIN", 0.04);
    s.coolRetentionPenaltyWeight = PositiveOr("HUE_RECOVERED_STRUCTURED_COOL_ANCHOR_RETENTION_PENALTY_WEIGHT", 0.75);
    s.coolRetentionMargin = PositiveOr("HUE_RECOVERED_STRUCTURED_COOL_ANCHOR_RETENTION_GAP_MARGIN", 0.03);
    s.coolRetentionBonusWeight = PositiveOr("HUE_RECOVERED_STRUCTURED_COOL_ANCHOR_RETENTION_BONUS_WEIGHT", 0.24);
    s.hardConstraints = TuningFlag("HUE_RECOVERED_ENABLE_STRUCTURED_HARD_CONSTRAINTS");
    // Cool strengths are compared against this value, so it is kept within 0..1.
    s.hardMinCool = std::clamp(TuningNumberOr("HUE_RECOVERED_STRUCTURED_HARD_MIN_COOL_ANCHOR_STRENGTH", 0.18), 0.0, 1.0);
    s.hardWarmMaxSeats = SeatsOr("HUE_RECOVERED_STRUCTURED_HARD_WARM_FAMILY_MAX_SEATS", 3);
    s.hardCoolMinSeats = SeatsOr("HUE_RECOVERED_STRUCTURED_HARD_COOL_FAMILY_MIN_SEATS", 2);
    s.hardLowBaseThreshold = PositiveOr("HUE_RECOVERED_STRUCTURED_HARD_LOW_BASE_THRESHOLD", 0.12);
    s.hardLowBaseMaxSeats = SeatsOr("HUE_RECOVERED_STRUCTURED_HARD_LOW_BASE_MAX_SEATS", 1);
    s.remapPredictive = TuningFlag("HUE_RECOVERED_ENABLE_REMAP_PREDICTIVE_PICKING");
    return s;
}

// What a candidate brings to any combination; the same in all of them.
struct Member {
    // Hue in degrees, used by every fixed degree window in the scoring.
    double H = 0.0;
    // The candidate's score in all sums. It comes from the caller's score list when one covers
    // this position, otherwise from the bin's base score.
    double st = 0.0;
    HueFamily family = HueFamily::Other;
    double warm = 0.0;
    double cool = 0.0;
    double bridge = 0.0;
    double remapBlue = 0.0;
    double dampenedBlue = 0.0;
    double olive = 0.0;
    double violet = 0.0;
    double magenta = 0.0;
    // How far a low-scoring candidate falls below the best score of its own hue family, beyond the
    // tail substitute margin; 0 when it does not.
    double tailGap = 0.0;
    double blueBell = 0.0;    // G(216, 28)
    double violetBell = 0.0;  // G(262, 26)
};

}  // namespace

// Needs exactly five bins, otherwise it returns an empty result. The strongest cool bin becomes
// Last and the strongest warm bin First; the best bridge among the rest becomes Middle. Of the
// last two bins, the warmer is Second and the other is WarmAccent or Fill. Each maximum uses a
// strict comparison, so ties go to the lower index.
StructuredBinSelection AssignStructuredRoles(std::vector<Bin> bins) {
    StructuredBinSelection result;
    if (bins.size() != 5) return result;
    result.bins = std::move(bins);
    result.roles.assign(5, PaletteRole::None);
    const std::vector<Bin>& b = result.bins;
    int coolIdx = -1, warmIdx = -1, bridgeIdx = -1;
    double bestCool = 0, bestWarm = 0, bestBridge = 0;
    for (int i = 0; i < 5; ++i) {
        const double cool = CoolStrength(b[static_cast<size_t>(i)]);
        const double warm = WarmStrength(b[static_cast<size_t>(i)]);
        const double bridge = BridgeScore(b[static_cast<size_t>(i)]);
        // The index test takes bin 0 first whatever its strength, so each role has a bin even when
        // all strengths are zero or negative.
        if (coolIdx < 0 || cool > bestCool) {
            coolIdx = i;
            bestCool = cool;
        }
        if (warmIdx < 0 || warm > bestWarm) {
            warmIdx = i;
            bestWarm = warm;
        }
        if (bridgeIdx < 0 || bridge > bestBridge) {
            bridgeIdx = i;
            bestBridge = bridge;
        }
    }
    int firstIdx = warmIdx;
    // One bin is both warmest and coolest. First then goes to the bin farthest from it by
    // PairDistance, so the two ends of the palette are never the same bin.
    if (warmIdx == coolIdx) {
        firstIdx = -1;
        double farthest = 0.0;
        for (int i = 0; i < 5; ++i) {
            if (i == coolIdx) continue;
            const double d = PairDistance(b[static_cast<size_t>(coolIdx)], b[static_cast<size_t>(i)]);
            if (firstIdx < 0 || d > farthest) {
                firstIdx = i;
                farthest = d;
            }
        }
    }
    // The first eligible bin in this rescan is always taken and resets bestBridge, so the earlier
    // maximum, held by an excluded bin, does not block it.
    if (bridgeIdx == coolIdx || bridgeIdx == firstIdx) {
        bridgeIdx = -1;
        for (int i = 0; i < 5; ++i) {
            if (i == coolIdx || i == firstIdx) continue;
            const double bridge = BridgeScore(b[static_cast<size_t>(i)]);
            if (bridgeIdx < 0 || bridge > bestBridge) {
                bridgeIdx = i;
                bestBridge = bridge;
            }
        }
    }
    result.roles[static_cast<size_t>(firstIdx)] = PaletteRole::First;
    result.roles[static_cast<size_t>(coolIdx)] = PaletteRole::Last;
    result.roles[static_cast<size_t>(bridgeIdx)] = PaletteRole::Middle;
    // First, Last and Middle are three distinct bins by construction, so exactly two indices
    // remain for rest.
    int rest[2];
    int r = 0;
    for (int i = 0; i < 5; ++i) {
        if (i != firstIdx && i != coolIdx && i != bridgeIdx) rest[r++] = i;
    }
    // On equal warm strength the lower index becomes Second.
    const bool secondIsLater =
        WarmStrength(b[static_cast<size_t>(rest[1])]) > WarmStrength(b[static_cast<size_t>(rest[0])]);
    const int second = secondIsLater ? rest[1] : rest[0];
    const int other = secondIsLater ? rest[0] : rest[1];
    result.roles[static_cast<size_t>(second)] = PaletteRole::Second;
    const Bin& o = b[static_cast<size_t>(other)];
    const double H = HueDegreesOf(o.h);
    // The leftover bin is a WarmAccent only in the 14 to 40 degree band, with saturation at least
    // 0.58 and value at least 0.78. Any other bin is Fill.
    result.roles[static_cast<size_t>(other)] =
        H >= 14.0 && H <= 40.0 && o.s >= 0.58 && o.v >= 0.78 ? PaletteRole::WarmAccent : PaletteRole::Fill;
    return result;
}

// An exhaustive search over all five-element subsets. Each combination passes hard skips, then
// gets a weighted score, and the highest score wins. The trace receives the five best
// combinations, named by the caller's indices.
StructuredBinSelection SelectStructuredBins(const std::vector<Bin>& allBins, int paletteSize,
                                            const PathOwnershipDebug* ownership, const std::vector<double>* allScores,
                                            StructuredSelectionTrace* trace) {
    if (paletteSize != 5 || allBins.size() < 5) return {};
    // Beyond the bound the search runs on the strongest candidates alone, in
    // candidate order, as if they were all there were; the trace still names
    // the caller's indices.
    std::vector<size_t> source(allBins.size());
    std::iota(source.begin(), source.end(), size_t{0});
    // The strongest candidates are found with a stable sort, so equal base scores keep the lower
    // index. Sorting the kept indices back into order restores candidate order for the search.
    if (source.size() > kMaxStructuredCandidates) {
        std::stable_sort(source.begin(), source.end(),
                         [&](size_t a, size_t b) { return allBins[a].baseScore > allBins[b].baseScore; });
        source.resize(kMaxStructuredCandidates);
        std::sort(source.begin(), source.end());
    }
    std::vector<Bin> bins;
    std::vector<double> boundScores;
    for (size_t index : source) {
        bins.push_back(allBins[index]);
        // source is ascending, so indices beyond a short score list are all at the end. Positions
        // stay aligned, and the later ones fall back to baseScore when the members are built.
        if (allScores != nullptr && index < allScores->size()) boundScores.push_back((*allScores)[index]);
    }
    const std::vector<double>* scores = allScores != nullptr ? &boundScores : nullptr;
    const size_t n = bins.size();
    static const PathOwnershipDebug zero;
    const PathOwnershipDebug& p = ownership != nullptr ? *ownership : zero;
    // Read once here and reused for every combination.
    const SelectionSettings set = ReadSelectionSettings();

    // Per-candidate values.
    std::vector<Member> members(n);
    double allMaxCool = 0.0;
    double allMaxWarm = 0.0;
    double familyBestBase[kHueFamilyCount] = {0, 0, 0, 0, 0};
    double familyBestScore[kHueFamilyCount] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const Bin& bin = bins[i];
        Member& m = members[i];
        m.H = HueDegreesOf(bin.h);
        m.st = scores != nullptr && i < scores->size() ? (*scores)[i] : bin.baseScore;
        m.family = FamilyOf(bin.h);
        m.warm = WarmStrength(bin);
        m.cool = CoolStrength(bin);
        m.bridge = BridgeScore(bin);
        m.blueBell = HueBell(m.H, 216, 28);
        m.violetBell = HueBell(m.H, 262, 26);
        allMaxCool = std::max(allMaxCool, m.cool);
        allMaxWarm = std::max(allMaxWarm, m.warm);
        const int f = static_cast<int>(m.family);
        familyBestBase[f] = std::max(familyBestBase[f], bin.baseScore);
        familyBestScore[f] = std::max(familyBestScore[f], m.st);
    }
    // When no candidate anywhere reaches 0.18 warm or 0.18 cool, the anchor terms switch off. This
    // affects the warm and cool skip, the mixed bonus, the preferred-cool term and the cool
    // retention terms. Low-base seats then cost a factor of 1 instead of 1.2.
    const bool missingAnchor = allMaxCool < 0.18 || allMaxWarm < 0.18;
    const double anchorWeight = missingAnchor ? 0.0 : 1.0;
    const double lowBaseFactor = missingAnchor ? 1.0 : 1.2;
    // The best candidate score among cyan and blue bins. A combination is measured against it for
    // cool retention.
    const double coolBestScore = std::max(familyBestScore[static_cast<int>(HueFamily::Cyan)],
                                          familyBestScore[static_cast<int>(HueFamily::Blue)]);
    double reconnectGain = 0.0, extentGate = 0.0, seamGate = 0.0;
    const bool jumpActive = set.jumpBonus && p.jumpComponentCount == 1;
    if (jumpActive) {
        // For example, three components with one jump component give min(1, 2 × 0.5) = 1, and two
        // components give 0.5.
        reconnectGain = std::min(1.0, std::max(0, p.componentCount - p.jumpComponentCount) * 0.5);
        extentGate = Clamp01((0.82 - p.jumpOwnedComponentExtent) / 0.26);
        seamGate = Clamp01((0.0065 - p.ownedComponentSeamRatio) / 0.0045);
    }
    // At most 0.32. It stays 0 when the jump bonus flag is off or the jump component count is not
    // 1, because the three gates then keep their zero starting values.
    const double jumpBase = 0.32 * extentGate * reconnectGain * seamGate;
    for (size_t i = 0; i < n; ++i) {
        const Bin& bin = bins[i];
        Member& m = members[i];
        // Only with the predictive flag and a blue bell of at least 0.28. For example, s = 0.74, v
        // = 0.44 and a bell of 1 give sT = 1 and vRoom = 1. targetMax is then clamped from 1.03 to
        // 0.98. remapBlue = 0.95 × Clamp01(0.54 / 0.55), which is about 0.93.
        if (set.remapPredictive && m.blueBell >= 0.28) {
            const double sT = Clamp01((bin.s - 0.32) / 0.42);
            const double vRoom = Clamp01((0.86 - bin.v) / 0.42);
            const double targetMax = std::clamp(0.82 + 0.13 * m.blueBell + 0.05 * vRoom + 0.03 * sT, 0.82, 0.98);
            m.remapBlue = (0.35 + 0.65 * sT) * 0.95 * m.blueBell * Clamp01((targetMax - bin.v) / 0.55);
        }
        // The dampener is at least 0.18, so dampenedBlue keeps at least 18% of remapBlue; it is 0
        // wherever remapBlue is 0.
        m.dampenedBlue = SelectiveSaturationDampener(bin, ownership) * m.remapBlue;
        // Measures hues near 94 degrees that are moderately saturated and dark; the sum over a
        // combination is subtracted at weight 0.34.
        m.olive = HueBell(m.H, 94, 22) * Clamp01((bin.s - 0.26) / 0.28) * Clamp01((0.62 - bin.v) / 0.24);
        m.violet = bin.v * (0.65 * bin.s + 0.35) * m.violetBell;
        // Zero outside the 292 to 344 degree window, even though the bell centred at 320 would
        // still be positive there.
        m.magenta = m.H >= 292.0 && m.H < 344.0 ? HueBell(m.H, 320, 24) * (0.65 * bin.s + 0.35) * bin.v : 0.0;
        // For example, a family best of 0.3, a candidate score of 0.08 and a margin of 0.04 give a
        // gap of 0.18. The candidate is below the default threshold of 0.12, so the gap counts.
        if (set.tailSubstituteWeight > 0.0 && m.st < set.hardLowBaseThreshold) {
            const double gap = familyBestScore[static_cast<int>(m.family)] - m.st - set.tailSubstituteMargin;
            if (gap > 0.0) m.tailGap = gap;
        }
    }

    // searched is the identity order, so the pair tables, best and the trace all index the bounded
    // bins list directly.
    std::vector<size_t> searched(n);
    std::iota(searched.begin(), searched.end(), size_t{0});
    const size_t m = n;
    // The distances are computed once per ordered pair, so the combination loops only look them
    // up.
    std::vector<double> pairDist(m * m);
    std::vector<double> hueDist(m * m);
    for (size_t a = 0; a < m; ++a) {
        for (size_t b = 0; b < m; ++b) {
            pairDist[a * m + b] = PairDistance(bins[searched[a]], bins[searched[b]]);
            hueDist[a * m + b] = CircularHueDistance(bins[searched[a]].h, bins[searched[b]].h);
        }
    }

    std::vector<StructuredComboDebug> records;
    double bestScore = -std::numeric_limits<double>::infinity();
    size_t best[5] = {0, 0, 0, 0, 0};
    bool found = false;
    size_t c[5];
    // Each loop starts one past the previous index, so every five-element subset is visited
    // exactly once, in increasing index order.
    for (c[0] = 0; c[0] < m; ++c[0]) {
        for (c[1] = c[0] + 1; c[1] < m; ++c[1]) {
            for (c[2] = c[1] + 1; c[2] < m; ++c[2]) {
                for (c[3] = c[2] + 1; c[3] < m; ++c[3]) {
                    for (c[4] = c[3] + 1; c[4] < m; ++c[4]) {
                        const Member* mem[5];
                        const Bin* bin[5];
                        for (int k = 0; k < 5; ++k) {
                            mem[k] = &members[searched[c[k]]];
                            bin[k] = &bins[searched[c[k]]];
                        }
                        double sumBase = 0, remapBlueSum = 0, remapBlueMax = 0, dampenedSum = 0, dampenedMax = 0;
                        double oliveSum = 0, violetMax = 0, magentaMax = 0, maxBridge = 0, maxWarm = 0, maxCool = 0;
                        double tailGapSum = 0, coolBestInCombo = 0;
                        double familyBestBaseInCombo[kHueFamilyCount] = {0, 0, 0, 0, 0};
                        int lowBaseCount = 0, red = 0, coolCount = 0, other = 0, hardLow = 0;
                        for (int k = 0; k < 5; ++k) {
                            const Member& x = *mem[k];
                            sumBase += x.st;
                            // The low-base count uses a fixed 0.12, while the hard seat limit uses
                            // the configurable threshold.
                            if (x.st < 0.12) ++lowBaseCount;
                            if (x.st < set.hardLowBaseThreshold) ++hardLow;
                            const int f = static_cast<int>(x.family);
                            if (x.family == HueFamily::Red) ++red;
                            if (x.family == HueFamily::Cyan || x.family == HueFamily::Blue) {
                                ++coolCount;
                                coolBestInCombo = std::max(coolBestInCombo, x.st);
                            }
                            if (x.family == HueFamily::Other) ++other;
                            familyBestBaseInCombo[f] = std::max(familyBestBaseInCombo[f], bin[k]->baseScore);
                            maxBridge = std::max(maxBridge, x.bridge);
                            maxWarm = std::max(maxWarm, x.warm);
                            maxCool = std::max(maxCool, x.cool);
                            remapBlueSum += x.remapBlue;
                            remapBlueMax = std::max(remapBlueMax, x.remapBlue);
                            dampenedSum += x.dampenedBlue;
                            dampenedMax = std::max(dampenedMax, x.dampenedBlue);
                            oliveSum += x.olive;
                            violetMax = std::max(violetMax, x.violet);
                            magentaMax = std::max(magentaMax, x.magenta);
                            tailGapSum += x.tailGap;
                        }
                        // Skips that need no pair measure.
                        if (!missingAnchor && (maxWarm < 0.16 || maxCool < 0.16)) continue;
                        // With hard constraints on, a combination is dropped in four cases: its
                        // best cool strength is too low (anchors present), or it has too many red
                        // seats, too few cyan and blue seats, or too many low-score seats.
                        if (set.hardConstraints &&
                            ((maxCool < set.hardMinCool && !missingAnchor) || red > set.hardWarmMaxSeats ||
                             coolCount < set.hardCoolMinSeats || hardLow > set.hardLowBaseMaxSeats)) {
                            continue;
                        }
                        double maxPairDistance = 0.0;
                        double minNeighbourSum = 0.0;
                        int closePairs = 0;
                        int familyCrowding = 0;
                        // The maximum distance and each member's nearest neighbour span all
                        // ordered pairs. Close pairs and same-family crowding are counted once per
                        // unordered pair, through b > a.
                        for (int a = 0; a < 5; ++a) {
                            double nearest = std::numeric_limits<double>::infinity();
                            for (int b = 0; b < 5; ++b) {
                                if (a == b) continue;
                                const double d = pairDist[c[a] * m + c[b]];
                                maxPairDistance = std::max(maxPairDistance, d);
                                nearest = std::min(nearest, d);
                                if (b > a) {
                                    const double dh = hueDist[c[a] * m + c[b]];
                                    if (dh < 0.045) ++closePairs;
                                    if (mem[a]->family == mem[b]->family && dh < 0.065) ++familyCrowding;
                                }
                            }
                            minNeighbourSum += nearest;
                        }
                        // Three or more pairs within 0.045 in hue reject a combination. Fewer such
                        // pairs are penalised instead, at 0.58 each.
                        if (closePairs >= 3) continue;
                        const double avgMinNeighbor = minNeighbourSum / 5.0;

                        const double bridgeExcess = std::max(0.0, maxBridge - 1.0);
                        const double mixed = missingAnchor ? 0.0 : maxCool * maxWarm;
                        const bool anchored = maxWarm >= 0.22 && maxCool >= 0.2;
                        const double coverageBonus = anchored ? 0.22 : 0.0;
                        const double tailCompletionBonus =
                            anchored && (violetMax >= 0.18 || magentaMax >= 0.18) ? 0.26 : 0.0;
                        double comboAlignment = 0.0;
                        // For example, an average nearest distance of 0.30 gives 0.55 × 0.5, and a
                        // maximum pair distance of 1.16 gives 0.45 × 1. The alignment is then
                        // 0.725.
                        if (jumpActive) {
                            comboAlignment = Clamp01(0.55 * Clamp01((avgMinNeighbor - 0.24) / 0.12) +
                                                     0.45 * Clamp01((maxPairDistance - 1.0) / 0.16));
                        }
                        const double jumpContinuityBonus = jumpBase * comboAlignment;

                        double remapBonus = 0.0;
                        double saturationPenalty = 0.0;
                        if (set.remapPredictive) {
                            int hotOrange = 0, violets = 0;
                            double tealPeak = 0.0;
                            for (int k = 0; k < 5; ++k) {
                                const double H = mem[k]->H;
                                const double s = bin[k]->s;
                                const double v = bin[k]->v;
                                if (H >= 18 && H <= 34 && s >= 0.7 && v >= 0.8) ++hotOrange;
                                if (H >= 228 && H <= 266 && s >= 0.46) ++violets;
                                if (H >= 176 && H <= 198) {
                                    tealPeak = std::max(tealPeak, HueBell(H, 186, 16) * Clamp01((s - 0.52) / 0.3) *
                                                                      Clamp01((v - 0.38) / 0.3));
                                }
                            }
                            double factor = 1.0;
                            // The remap bonus is cut when a hot orange, three or more violets and
                            // a vivid teal meet in one combination. For example, three violets and
                            // a teal peak of 0.29 give a factor of 1 − 0.78 × 0.5 × 0.5 = 0.805.
                            if (hotOrange >= 1 && violets >= 3 && tealPeak >= 0.18) {
                                factor = 1.0 - 0.78 * std::min(1.0, (violets - 2) * 0.5) *
                                                   Clamp01((tealPeak - 0.18) / 0.22);
                            }
                            remapBonus = (0.72 * dampenedMax + 0.58 * dampenedSum) * factor;
                            // This is the part of the undampened remap gain that the dampener
                            // removes; it is 0 when every member's dampener is 1.
                            saturationPenalty = 0.58 * (remapBlueSum - dampenedSum) + 0.72 * (remapBlueMax - dampenedMax);
                        }

                        double coolLadder = 0.0;
                        {
                            int vivid = 0, pale = 0;
                            double minH = 360.0, maxH = 0.0;
                            for (int k = 0; k < 5; ++k) {
                                const double H = mem[k]->H;
                                const double s = bin[k]->s;
                                const double v = bin[k]->v;
                                if ((mem[k]->blueBell >= 0.3 || mem[k]->violetBell >= 0.3) && s >= 0.6 && v >= 0.88) {
                                    ++vivid;
                                    minH = std::min(minH, H);
                                    maxH = std::max(maxH, H);
                                }
                                if (H >= 204 && H <= 224 && s >= 0.28 && s <= 0.4 && v >= 0.78 && v <= 0.84) ++pale;
                            }
                            // Needs at least three vivid blue or violet seats and one pale blue
                            // seat. For example, vivid hues spanning 80 degrees make the spread
                            // term (80 − 40) / 40 = 1, so one pale seat costs 0.035.
                            if (vivid >= 3 && pale >= 1) {
                                const double spread = (maxH - minH - 40.0) / 40.0;
                                coolLadder = (0.65 + 0.35 * Clamp01(spread)) * 0.035 * pale;
                            }
                        }

                        double dustyBridge = 0.0;
                        // This penalty is possible only when some member's bridge score exceeds
                        // 1.04 and the seam ratio exceeds 0.00012. Both gates must also be
                        // positive.
                        if (maxBridge > 1.04) {
                            const double seamT = Clamp01((p.ownedComponentSeamRatio - 0.00012) / 0.0011);
                            const double gate0 = std::max(0.45 * Clamp01((maxPairDistance - 0.88) / 0.28),
                                                          Clamp01((1.22 - maxPairDistance) / 0.26));
                            const double gate1 = std::max(0.55 * Clamp01((avgMinNeighbor - 0.22) / 0.18),
                                                          Clamp01((0.44 - avgMinNeighbor) / 0.22));
                            if (seamT > 0.0 && gate0 > 0.0 && gate1 > 0.0) {
                                int dustyBlue = 0, dustyTeal = 0, vividCool = 0, magentaPink = 0, vividTeal = 0;
                                int violetish = 0, strongWarm = 0;
                                for (int k = 0; k < 5; ++k) {
                                    const Member& x = *mem[k];
                                    const double H = x.H;
                                    const double s = bin[k]->s;
                                    const double v = bin[k]->v;
                                    if (H >= 196 && H <= 228 && x.bridge >= 1.02 && s >= 0.18 && s <= 0.5 && v >= 0.72 &&
                                        v <= 0.9) {
                                        ++dustyBlue;
                                    }
                                    if (H >= 184 && H <= 210 && s >= 0.4 && s <= 0.58 && v >= 0.8 && v <= 0.89) ++dustyTeal;
                                    if (s >= 0.52 && v >= 0.76 && (x.blueBell >= 0.4 || x.violetBell >= 0.44)) ++vividCool;
                                    if (H >= 304 && H <= 356 && v >= 0.6 && s >= 0.34) ++magentaPink;
                                    if (H >= 176 && H <= 198 && v >= 0.8 && s >= 0.52) ++vividTeal;
                                    if (x.violetBell >= 0.34 || (H >= 292 && H <= 342 && s >= 0.34 && v >= 0.62)) {
                                        ++violetish;
                                    }
                                    if (x.warm >= 0.18) ++strongWarm;
                                }
                                // All of these hue groups must be present together, with at most
                                // one strong warm seat, for the penalty to apply.
                                if (dustyBlue + dustyTeal > 0 && vividCool > 0 && violetish > 0 && vividTeal > 0 &&
                                    magentaPink > 0 && strongWarm <= 1) {
                                    const double compact = Clamp01((1.1 - maxPairDistance) / 0.22) *
                                                           Clamp01((0.34 - avgMinNeighbor) / 0.12);
                                    dustyBridge = gate0 * gate1 * seamT * 1.34 * dustyBlue +
                                                  gate1 * 0.82 * dustyTeal * std::max(compact, seamT);
                                }
                            }
                        }

                        // The sum runs only over families present in both the full candidate list
                        // and the combination. It adds how far the combination's best base score
                        // in each family falls short of the overall best, beyond the margin.
                        double familyReplacementGap = 0.0;
                        if (set.familyReplacementWeight > 0.0) {
                            for (int f = 0; f < kHueFamilyCount; ++f) {
                                if (familyBestBase[f] > 0.0 && familyBestBaseInCombo[f] > 0.0) {
                                    familyReplacementGap += std::max(
                                        0.0, familyBestBase[f] - familyBestBaseInCombo[f] - set.familyReplacementMargin);
                                }
                            }
                        }
                        // A combination with no cyan or blue seat has coolBestInCombo 0, so it
                        // carries the whole cool best score minus the margin.
                        const double coolRetentionGap =
                            std::max(0.0, coolBestScore - coolBestInCombo - set.coolRetentionMargin);
                        const double coolRetentionBonus = Clamp01((coolBestInCombo - 0.16) / 0.18);

                        // Red seats cost linearly from the second one and quadratically from the
                        // third. For example, three reds cost 2 × 0.18 + 1 × 0.42 = 0.78 before
                        // the redundancy scale.
                        const double redExcess = std::max(1, red) - 1.0;
                        const double redCrowd = std::max(2, red) - 2.0;
                        const double otherExcess = std::max(1, other) - 1.0;
                        const double otherCrowd = std::max(2, other) - 2.0;
                        const double score =
                            sumBase + 0.6 * maxPairDistance + 0.42 * avgMinNeighbor + 0.36 * bridgeExcess +
                            0.85 * mixed + jumpContinuityBonus + remapBonus + coverageBonus * set.coverageScale +
                            tailCompletionBonus * set.tailCompletionScale + 0.16 * (std::max(1, coolCount) - 1.0) +
                            (missingAnchor ? 0.0 : maxCool * set.preferCoolWeight) +
                            coolRetentionBonus * set.coolRetentionBonusWeight * anchorWeight -
                            0.92 * saturationPenalty - coolLadder - dustyBridge -
                            (redExcess * 0.18 + redCrowd * redCrowd * 0.42) * set.warmRedundancyScale -
                            (otherExcess * 0.1 + otherCrowd * otherCrowd * 0.24) - 0.22 * familyCrowding -
                            0.58 * closePairs * set.duplicateScale - lowBaseCount * set.lowBaseWeight * lowBaseFactor -
                            tailGapSum * set.tailSubstituteWeight -
                            coolRetentionGap * set.coolRetentionPenaltyWeight * anchorWeight -
                            familyReplacementGap * set.familyReplacementWeight - 0.34 * oliveSum;

                        // Only when tracing. The duplicate field holds the raw close-pair count
                        // and the olive field the unweighted sum; indices are mapped back through
                        // source to the caller's numbering.
                        if (trace != nullptr) {
                            StructuredComboDebug record;
                            record.score = score;
                            record.sumBase = sumBase;
                            record.remapPredictiveBonus = remapBonus;
                            record.remapPredictiveBlueSum = dampenedSum;
                            record.remapPredictiveBestBlue = dampenedMax;
                            record.selectiveSaturationPenalty = saturationPenalty;
                            record.coolLadderRedundancyPenalty = coolLadder;
                            record.maxPairDistance = maxPairDistance;
                            record.avgMinNeighbor = avgMinNeighbor;
                            record.bridgeBonus = bridgeExcess;
                            record.mixedBonus = mixed;
                            record.jumpContinuityBonus = jumpContinuityBonus;
                            record.jumpContinuityReconnectGain = reconnectGain;
                            record.jumpContinuityExtentGate = extentGate;
                            record.jumpContinuitySeamGate = seamGate;
                            record.jumpContinuityComboAlignment = comboAlignment;
                            record.dustyBridgePenalty = dustyBridge;
                            record.duplicatePenalty = closePairs;
                            record.olivePenalty = oliveSum;
                            for (int k = 0; k < 5; ++k) {
                                record.candidateIndices.push_back(static_cast<int32_t>(source[c[k]]));
                            }
                            records.push_back(std::move(record));
                        }
                        // A strict comparison, so on equal scores the combination met first in
                        // enumeration order stays.
                        if (score > bestScore) {
                            bestScore = score;
                            for (int k = 0; k < 5; ++k) best[k] = searched[c[k]];
                            found = true;
                        }
                    }
                }
            }
        }
    }
    if (trace != nullptr) {
        // Keeps the five best combinations by score, stable on ties. They are appended to whatever
        // combos the trace already holds.
        if (records.size() > 5) {
            std::stable_sort(records.begin(), records.end(),
                             [](const StructuredComboDebug& a, const StructuredComboDebug& b) { return a.score > b.score; });
            records.resize(5);
        }
        for (StructuredComboDebug& record : records) trace->combos.push_back(std::move(record));
    }
    std::vector<Bin> chosen;
    // If every combination was skipped, chosen stays empty and AssignStructuredRoles returns an
    // empty selection.
    if (found) {
        for (size_t index : best) chosen.push_back(bins[index]);
    }
    return AssignStructuredRoles(std::move(chosen));
}

// Builds the palette greedily in three stages. Stage 0 takes one warm bin and one violet or blue
// bin. Stage 1 fills by rank, skipping hue near-duplicates. Stage 2 fills by rank with no
// duplicate test. Each pick or skip is recorded with its stage number.
StructuredBinSelection SelectFamilyCoverageBins(const std::vector<Bin>& bins, int paletteSize,
                                                StructuredSelectionTrace* trace) {
    const size_t n = bins.size();
    if (paletteSize != 5 || n < 5) return {};
    // Without a caller trace, the records go to a local that is discarded, so the recording code
    // needs no null checks.
    StructuredSelectionTrace unused;
    StructuredSelectionTrace& t = trace != nullptr ? *trace : unused;
    std::vector<size_t> rank(n);
    std::iota(rank.begin(), rank.end(), size_t{0});
    // Ranked by base score, then by occurrence, with equal pairs kept in index order.
    std::stable_sort(rank.begin(), rank.end(), [&](size_t a, size_t b) {
        if (bins[a].baseScore != bins[b].baseScore) return bins[a].baseScore > bins[b].baseScore;
        return bins[a].occurrenceNorm > bins[b].occurrenceNorm;
    });
    const auto blueWeight = [&](size_t i) { return HueBell(HueDegreesOf(bins[i].h), 216, 28); };
    const auto violetWeight = [&](size_t i) { return HueBell(HueDegreesOf(bins[i].h), 262, 26); };
    const auto warmWeight = [&](size_t i) { return WarmStrength(bins[i]); };
    double maxWarm = 0.0, maxBlue = 0.0, maxViolet = 0.0;
    for (size_t i = 0; i < n; ++i) {
        maxWarm = std::max(maxWarm, warmWeight(i));
        maxBlue = std::max(maxBlue, blueWeight(i));
        maxViolet = std::max(maxViolet, violetWeight(i));
    }
    std::vector<size_t> picked;
    const auto isPicked = [&](size_t i) { return std::find(picked.begin(), picked.end(), i) != picked.end(); };
    const auto record = [&](size_t index, double score, int32_t stage, bool skipped) {
        t.familyCoveragePicks.push_back({static_cast<int32_t>(index), score, stage, skipped});
    };
    // Takes the unpicked bin with the highest weight of at least 0.18. On equal weights the one
    // earlier in rank wins.
    const auto pickFamily = [&](const auto& weight) {
        bool found = false;
        size_t best = 0;
        double bestWeight = 0.0;
        for (size_t i : rank) {
            if (isPicked(i)) continue;
            const double w = weight(i);
            if (w >= 0.18 && (!found || w > bestWeight)) {
                found = true;
                best = i;
                bestWeight = w;
            }
        }
        if (found) {
            picked.push_back(best);
            record(best, bestWeight, 0, false);
        }
    };
    if (maxWarm >= 0.18) pickFamily(warmWeight);
    // Violet is preferred when it is strong and at least 0.82 of the blue peak. For example,
    // maxBlue 0.5 and maxViolet 0.42 pass, since 0.42 ≥ 0.41. Only one of the two families is
    // seeded.
    if (maxViolet >= 0.22 && maxViolet >= 0.82 * maxBlue) {
        pickFamily(violetWeight);
    } else if (maxBlue >= 0.18) {
        pickFamily(blueWeight);
    }
    // A bin within 0.045 in hue of any picked bin is recorded as skipped, with score 0, and left
    // for stage 2.
    for (size_t i : rank) {
        if (picked.size() >= 5) break;
        if (isPicked(i)) continue;
        const bool duplicate = std::any_of(picked.begin(), picked.end(), [&](size_t j) {
            return CircularHueDistance(bins[i].h, bins[j].h) < 0.045;
        });
        if (duplicate && !picked.empty()) {
            record(i, 0.0, 1, true);
            continue;
        }
        picked.push_back(i);
        record(i, bins[i].baseScore, 1, false);
    }
    // Stage 2 fills the remaining seats by rank even with near-duplicates, so five or more bins
    // always yield five picks.
    for (size_t i : rank) {
        if (picked.size() >= 5) break;
        if (isPicked(i)) continue;
        picked.push_back(i);
        record(i, bins[i].baseScore, 2, false);
    }
    if (picked.size() != 5) return {};
    std::vector<Bin> chosen;
    for (size_t i : picked) chosen.push_back(bins[i]);
    return AssignStructuredRoles(std::move(chosen));
}

}  // namespace hue_recovered
