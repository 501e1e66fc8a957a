/*
 * Derives inputs for the five-colour structured selection from histogram bins and a path ownership
 * record. These are a redistribution of base scores toward dense hue neighbourhoods, a damping
 * factor for pale, flat, mid-bright blues, and a test for a warm-to-violet arc that skips
 * structured selection. A null ownership record is read as an all-zero one. The redistribution
 * needs an environment flag and exactly one jump component; otherwise it returns the base scores
 * with zero deltas and energies.
 */
#include "palette/structured_inputs.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "palette/hue_measures.h"
#include "palette/tuning_environment.h"

namespace hue_recovered {

namespace {

// The zero record is a function-local static, so the returned reference stays valid after the
// call.
const PathOwnershipDebug& OrZero(const PathOwnershipDebug* ownership) {
    static const PathOwnershipDebug zero;
    return ownership != nullptr ? *ownership : zero;
}

}  // namespace

StructuredInputRedistribution BuildStructuredInputRedistribution(const std::vector<Bin>& bins,
                                                                 const PathOwnershipDebug* ownership) {
    const PathOwnershipDebug& p = OrZero(ownership);
    const size_t n = bins.size();
    StructuredInputRedistribution result;
    result.scores.reserve(n);
    double sumBase = 0.0;
    for (const Bin& bin : bins) {
        result.scores.push_back(bin.baseScore);
        sumBase += bin.baseScore;
    }
    result.deltas.assign(n, 0.0);
    result.peakEnergies.assign(n, 0.0);
    // Five bins are needed so each bin has two ring neighbours on either side. The negated
    // comparison also returns early when the base scores sum to NaN.
    if (!TuningFlag("HUE_RECOVERED_ENABLE_SPATIAL_WEIGHT_REDISTRIBUTION") || p.jumpComponentCount != 1 || n < 5 ||
        !(sumBase > 0.0)) {
        return result;
    }
    // A product of three gates. For example, a seam ratio of 0.002, a jump extent of 0.56 and
    // three components make each gate 1, so strength is 0.82. A single component makes the last
    // gate 0, and the scores stay unchanged.
    const double strength = 0.82 * Clamp01((0.0065 - p.ownedComponentSeamRatio) / 0.0045) *
                            Clamp01((0.84 - p.jumpOwnedComponentExtent) / 0.28) *
                            std::min(1.0, (std::max(1, p.componentCount) - 1) * 0.5);
    if (!(strength > 0.0)) return result;

    // The bins as a ring in hue order; equal hues keep their order.
    std::vector<size_t> ring(n);
    std::iota(ring.begin(), ring.end(), size_t{0});
    std::stable_sort(ring.begin(), ring.end(), [&](size_t a, size_t b) { return bins[a].h < bins[b].h; });
    // Wraps a ring offset. With n = 5, k = 0 and an offset of −2, the expression gives (0 − 2 + 5)
    // % 5 = 3, the second bin from the top of the hue order.
    const auto at = [&](size_t k, long offset) {
        return ring[static_cast<size_t>((static_cast<long>(k) + offset % static_cast<long>(n) + static_cast<long>(n)) %
                                        static_cast<long>(n))];
    };
    double total = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const size_t c = ring[k];
        const size_t p1 = at(k, -1), n1 = at(k, 1), p2 = at(k, -2), n2 = at(k, 2);
        const double dP1 = CircularHueDistance(bins[c].h, bins[p1].h);
        const double dN1 = CircularHueDistance(bins[c].h, bins[n1].h);
        const double dP2 = CircularHueDistance(bins[c].h, bins[p2].h);
        const double dN2 = CircularHueDistance(bins[c].h, bins[n2].h);
        // Neighbours closer than 0.18 on average raise the centre weight up to 2.45. For example,
        // gaps of 0.09 on both sides give tight 0.5 and a centre weight of 1.725.
        const double tight = (0.18 - (dP1 + dN1) / 2.0) / 0.18;
        const double centre = tight < 0.0 ? 1.0 : 1.0 + 1.45 * Clamp01(tight);
        // Each neighbour's base score counts at full weight only at zero hue distance. The weight
        // falls linearly to nothing at 0.16 for the first ring and 0.24 for the second.
        const double energy = centre * bins[c].baseScore + 0.85 * Clamp01((0.16 - dP1) / 0.16) * bins[p1].baseScore +
                              0.85 * Clamp01((0.16 - dN1) / 0.16) * bins[n1].baseScore +
                              0.35 * Clamp01((0.24 - dP2) / 0.24) * bins[p2].baseScore +
                              0.35 * Clamp01((0.24 - dN2) / 0.24) * bins[n2].baseScore;
        result.peakEnergies[c] = energy;
        total += energy;
    }
    if (!(total > 0.0)) return result;
    for (size_t i = 0; i < n; ++i) {
        const double base = bins[i].baseScore;
        // The targets are energy shares scaled to sum to sumBase. Moving each score the same
        // fraction toward its target keeps the total of the scores equal to sumBase.
        const double target = result.peakEnergies[i] / total * sumBase;
        result.scores[i] = base + (target - base) * strength;
        result.deltas[i] = result.scores[i] - base;
    }
    return result;
}

double SelectiveSaturationDampener(const Bin& bin, const PathOwnershipDebug* ownership) {
    const double H = HueDegreesOf(bin.h);
    if (H < 196.0 || H > 238.0) return 1.0;
    if (bin.s < 0.18 || bin.s > 0.52) return 1.0;
    if (bin.v < 0.72 || bin.v > 0.92) return 1.0;
    const double bridge = BridgeScore(bin);
    if (bridge < 1.02) return 1.0;
    const PathOwnershipDebug& p = OrZero(ownership);
    const double gradientThreshold =
        std::max(0.0, TuningNumberOr("HUE_RECOVERED_SELECTIVE_SAT_GRADIENT_THRESHOLD", 0.11));
    const double gradientSpan = std::max(0.01, TuningNumberOr("HUE_RECOVERED_SELECTIVE_SAT_GRADIENT_SPAN", 0.05));
    const double shareThreshold =
        std::clamp(TuningNumberOr("HUE_RECOVERED_SELECTIVE_SAT_SHARE_THRESHOLD", 0.58), 0.0, 1.0);
    const double shareSpan = std::max(0.01, TuningNumberOr("HUE_RECOVERED_SELECTIVE_SAT_SHARE_SPAN", 0.18));
    const double flatness = Clamp01((gradientThreshold - bin.gradientMean) / gradientSpan);
    const double share = Clamp01((bin.lowGradientShare - shareThreshold) / shareSpan);
    // Either a small seam ratio or a small component extent can open this gate, the extent at no
    // more than 0.65.
    const double ownershipTerm = std::max(Clamp01((0.01 - p.ownedComponentSeamRatio) / 0.01),
                                          0.65 * Clamp01((1.0 - p.ownedComponentExtent) / 0.42));
    const double pale = Clamp01((0.54 - bin.s) / 0.2);
    const double bright = Clamp01((bin.v - 0.72) / 0.1);
    const double notTooBright = Clamp01((0.92 - bin.v) / 0.16);
    const double bridgeExcess = Clamp01((bridge - 1.02) / 0.18);
    // Every factor is clamped to 0..1. When all are 1, for example, d is 1 and the result is 0.18.
    const double d =
        ownershipTerm * pale * bright * notTooBright * flatness * std::max(0.45 * flatness, share) * bridgeExcess;
    if (d < 0.0) return 1.0;
    return 1.0 - 0.82 * std::min(1.0, d);
}

// Applies only to at least five bins with a tiny owned component: at most 64 pixels, coverage of
// at most 0.0001 and extent of at most 0.22. It then needs two reds, one each of peach, pink,
// violet and magenta, and weak teal and blue.
bool ShouldBypassStructuredSelectionForWarmVioletArc(const std::vector<Bin>& bins,
                                                     const PathOwnershipDebug* ownership) {
    const PathOwnershipDebug& p = OrZero(ownership);
    if (bins.size() < 5 || p.ownedComponentPixels > 64 || p.ownedComponentCoverage > 0.0001 ||
        p.ownedComponentExtent > 0.22) {
        return false;
    }
    int red = 0, peach = 0, pink = 0, violet = 0, magenta = 0;
    double tealPeak = 0.0;
    double bluePeak = 0.0;
    for (const Bin& bin : bins) {
        const double H = HueDegreesOf(bin.h);
        const double s = bin.s;
        const double v = bin.v;
        // The windows overlap, so one bin can count twice. A bin at 348 degrees can be both red
        // and magenta, and one at 13 degrees both red and peach.
        if ((H >= 344.0 || H <= 14.0) && s >= 0.48 && v >= 0.75) ++red;
        if (H >= 12.0 && H <= 30.0 && s >= 0.32 && s <= 0.58 && v >= 0.9) ++peach;
        if (H >= 312.0 && H <= 338.0 && s >= 0.38 && s <= 0.58 && v >= 0.82) ++pink;
        if (H >= 250.0 && H <= 280.0 && s >= 0.45 && v >= 0.72) ++violet;
        if (H >= 336.0 && H <= 352.0 && s >= 0.62 && v >= 0.72 && v <= 0.86) ++magenta;
        if (H >= 176.0 && H <= 210.0) tealPeak = std::max(tealPeak, s * v);
        // The blue peak follows hue alone, so a pale or dark blue counts as much as a vivid one.
        bluePeak = std::max(bluePeak, HueBell(H, 216, 28));
    }
    return red >= 2 && peach >= 1 && pink >= 1 && violet >= 1 && magenta >= 1 && tealPeak < 0.44 && bluePeak < 0.18;
}

}  // namespace hue_recovered
