/*
 * Scores a picked palette of bins against the source bins. MeasureSourceSignificance sets the base
 * score a source bin must reach to count, and the number of hue octants holding significant mass.
 * EvaluateSourceSupport uses that threshold and SupportMatch to measure how much significant
 * source weight the palette covers. For five or more bins it also measures how well the hue-sorted
 * ends and middle are backed. ScorePickedPalette adds dominance, octant coverage, transition,
 * endpoint reward, source support and a caller-supplied structure term, then subtracts missing
 * support and redundancy.
 */
#include "reverse/palette_scoring.h"

#include <algorithm>
#include <cmath>

#include "reverse/extraction_settings.h"
#include "reverse/greedy_pick.h"
#include "reverse/path_sort.h"

namespace hue_reverse {

namespace {

// A NaN input gives 1.0, because std::min returns its first argument when the comparison fails.
double Clamp01(double x) { return x < 0.0 ? 0.0 : std::min(1.0, x); }

// Bins by ascending hue; equal hues keep their palette order, a hue that is
// not a number goes first (a strict weak order).
std::vector<Bin> SortedByHue(const std::vector<Bin>& picked) {
    std::vector<Bin> sorted = picked;
    const auto key = [](const Bin& b) { return std::isnan(b.h) ? -INFINITY : b.h; };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Bin& a, const Bin& b) { return key(a) < key(b); });
    return sorted;
}

const SorterConfig& TransitionSorterConfig() {
    // Built once on first use with default members, so every call sees the same configuration.
    static const SorterConfig config;  // the final sort's configuration
    return config;
}

}  // namespace

int32_t HueOctant(double h) {
    // Maps a hue fraction to one of eight octants. For example, 0.3 gives floor(2.4) = 2, and hues
    // at or above 1 fall in octant 7.
    const double octant = std::floor(8.0 * h);
    // A hue that is not a number or lies below 0 counts in the first octant.
    if (!(octant >= 0.0)) return 0;
    return octant > 7.0 ? 7 : static_cast<int32_t>(octant);
}

SourceSignificance MeasureSourceSignificance(const std::vector<Bin>& source) {
    SourceSignificance sig;
    double octants[8] = {};
    for (const Bin& bin : source) {
        // Each bin's base score adds to the total, to the maximum and to its octant's mass.
        const double base = BaseBinScore(bin);
        sig.sumBase += base;
        sig.maxBase = std::max(sig.maxBase, base);
        octants[HueOctant(bin.h)] += base;
    }
    // A bin is significant at 14% of the top base score or 4.5% of the total, whichever is larger.
    // For example, a maximum of 0.5 and a sum of 4 give max(0.07, 0.18) = 0.18. An empty source
    // keeps a zero threshold.
    sig.threshold = source.empty() ? 0.0 : std::max(0.14 * sig.maxBase, 0.045 * sig.sumBase);
    double largest = 0.0;
    for (double mass : octants) largest = std::max(largest, mass);
    // An octant counts as significant when its mass reaches 18% of the heaviest octant or 9% of
    // the total, whichever bound is larger.
    const double octantThreshold = std::max(0.18 * largest, 0.09 * sig.sumBase);
    for (double mass : octants) sig.significantRegions += mass >= octantThreshold ? 1 : 0;
    return sig;
}

double SupportMatch(const Bin& s, const Bin& p) {
    const double dh = HueDistance(s.h, p.h);
    // Returns zero beyond a hue gap of 0.085. Otherwise it uses a weighted distance in which a hue
    // gap of 0.055 alone counts as 1.
    if (dh > 0.085) return 0.0;
    // Worked example: dh 0.0275, ds 0.15 and dv 0.056 give 0.5 + 0.2 + 0.15 = 0.85, so the match
    // is 1 − 0.85 / 1.35 ≈ 0.37.
    const double dist = dh / 0.055 + 0.6 * std::fabs(s.s - p.s) / 0.45 + 0.75 * std::fabs(s.v - p.v) / 0.28;
    if (dist >= 1.35) return 0.0;
    double m = 1.0 - dist / 1.35;
    // A bright source bin matched by a clearly darker palette bin keeps a quarter of its match. A
    // soft source bin matched by a much more saturated one keeps 35%. Both reductions can apply
    // together.
    if (s.v >= 0.8 && s.v > p.v + 0.12) m *= 0.25;
    if (s.s <= 0.45 && p.s > s.s + 0.28) m *= 0.35;
    return Clamp01(m);
}

SourceSupportBreakdown EvaluateSourceSupport(const std::vector<Bin>& picked, const std::vector<Bin>& source) {
    SourceSupportBreakdown out;
    // Empty input, or a source without a positive base score, returns all zeros.
    if (picked.empty() || source.empty()) return out;
    const SourceSignificance sig = MeasureSourceSignificance(source);
    if (sig.maxBase <= 0.0 || sig.sumBase <= 0.0) return out;
    out.significant_regions = sig.significantRegions;
    out.source_hue_span = SignificantHueSpan(source, sig.threshold);

    // The endpoint and bridge terms need five or more bins. They read the first five entries of
    // the hue-sorted copy: two low ends, a middle and two high ends.
    const bool layered = picked.size() >= 5;
    const std::vector<Bin> ends = layered ? SortedByHue(picked) : std::vector<Bin>{};
    for (const Bin& s : source) {
        const double b = BaseBinScore(s);
        // Skips bins below the threshold and bins whose base score is NaN.
        if (!(b >= sig.threshold)) continue;
        double best = 0.0;
        // Each significant bin counts by its best match with any palette bin. Its base score is
        // split between covered and missing, so the two add up to significant_total.
        for (const Bin& p : picked) best = std::max(best, SupportMatch(s, p));
        out.significant_total += b;
        out.covered += best * b;
        out.missing += (1.0 - best) * b;
        if (!layered) continue;
        double m[5];
        double d[5];
        for (int k = 0; k < 5; ++k) {
            m[k] = SupportMatch(s, ends[k]);
            d[k] = HueDistance(s.h, ends[k].h);
        }
        // A source bin backs the low end when it lies within 0.065 of either low bin, weighted by
        // the better match, and the high end works the same way. It backs the bridge when the
        // middle bin matches it and it lies more than 0.05 from all four end bins.
        if (std::min(d[0], d[1]) <= 0.065) out.left_endpoint += b * std::max(m[0], m[1]);
        if (std::min(d[3], d[4]) <= 0.065) out.right_endpoint += b * std::max(m[3], m[4]);
        if (m[2] > 0.0 && std::min({d[0], d[1], d[3], d[4]}) > 0.05) out.bridge += b * m[2];
    }
    // Validity is measured in units of the threshold, floored at 1e-12 to avoid dividing by zero.
    // Endpoint validity reaches 1 when the weaker end has 1.35 thresholds of backed mass, and
    // bridge validity reaches 1 at 1.2. Each stays zero unless the source has enough regions and
    // hue span.
    const double norm = std::max(sig.threshold, 1e-12);
    if (out.significant_regions >= 2 && out.source_hue_span >= 0.18) {
        out.endpoint_validity = Clamp01(std::min(out.left_endpoint, out.right_endpoint) / (1.35 * norm));
    }
    if (out.significant_regions >= 3 && out.source_hue_span >= 0.28) {
        out.bridge_validity = Clamp01(out.bridge / (1.2 * norm));
    }
    return out;
}

double OctantCoverage(const std::vector<Bin>& picked) {
    double octants[8] = {};
    double coverage = 0.0;
    for (const Bin& bin : picked) {
        // The first bin in an octant earns 0.11 + 0.12w, and each later bin in that octant earns
        // only 0.01w. For example, two bins of weight 0.5 in one octant give 0.17 + 0.005 = 0.175.
        const double w = bin.importance * bin.occurrence * bin.penalty;
        double& acc = octants[HueOctant(bin.h)];
        coverage += acc > 0.0 ? 0.01 * w : 0.11 + 0.12 * w;
        acc += w;
    }
    return coverage;
}

double TransitionScore(const std::vector<Bin>& picked, const SourceSupportBreakdown& support,
                       const ExtractorParams& params, int32_t paletteSize) {
    const size_t n = picked.size();
    double r = 0.0;
    if (n >= 2) {
        const std::vector<Rgb> colours = BinsToPaletteRgb(picked, params);
        const PalettePathMetrics metrics = ComputePalettePathMetrics(colours, TransitionSorterConfig());
        // The term compares the cost of the palette's two ends with its largest and mean edges. It
        // needs at least two bins, so n − 1 is never zero.
        const double meanEdge = metrics.totalCost / static_cast<double>(n - 1);
        const double ratio =
            (metrics.endpointCost + 0.015) / (0.55 * metrics.maxEdgeCost + 0.45 * meanEdge + 0.03);
        // The fill factor grows with how full the palette is: 5 of 5 gives 0.07. Taking the
        // maximum with 1 keeps a zero palette size from dividing by zero.
        const double fill = 0.025 + 0.045 * static_cast<double>(n) / std::max(1, paletteSize);
        r = fill * ratio;
    }
    // For each pair at least 0.18 apart, every other bin closer to both of them adds up to 0.03,
    // most when it sits equally far from each. A difference of 0.12 or more between its two
    // distances adds nothing.
    if (n >= 3) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                const double D = HueDistance(picked[i].h, picked[j].h);
                if (!(D >= 0.18)) continue;
                for (size_t k = 0; k < n; ++k) {
                    if (k == i || k == j) continue;
                    const double a = HueDistance(picked[i].h, picked[k].h);
                    const double b = HueDistance(picked[j].h, picked[k].h);
                    if (a < D && b < D) {
                        const double t = 1.0 - std::min(1.0, std::fabs(a - b) / 0.12);
                        if (t > 0.0) r += 0.03 * t;
                    }
                }
            }
        }
    }
    // On wide, multi-region sources with backed ends, a backed middle adds up to 0.04. An unbacked
    // middle subtracts up to 0.14 × (0.3 + 0.7 × endpoint validity), so endpoint 1 with bridge 0
    // gives −0.14.
    if (support.significant_regions >= 3 && support.source_hue_span >= 0.28 && support.endpoint_validity >= 0.6) {
        r = r + 0.04 * support.bridge_validity -
            (0.3 + 0.7 * support.endpoint_validity) * 0.14 * Clamp01(1.0 - support.bridge_validity);
    }
    return r;
}

double SourceAwareRedundancyPenalty(const std::vector<Bin>& picked, const SourceSupportBreakdown& support) {
    const size_t n = picked.size();
    double crowding = 0.0;
    if (n >= 3) {
        int counts[8] = {};
        for (const Bin& bin : picked) ++counts[HueOctant(bin.h)];
        for (int c : counts) {
            // An octant holding c ≥ 3 bins costs 0.16(c − 2)², so three bins cost 0.16 and four
            // cost 0.64.
            if (c >= 3) crowding += 0.16 * (c - 2) * (c - 2);
        }
    }
    double pairs = 0.0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const double d = HueDistance(picked[i].h, picked[j].h);
            if (!(d < 0.12)) continue;
            // Each pair closer than 0.12 in hue costs the falloff (1 − d / 0.12)^1.8 times a base
            // of 0.05, plus up to 0.08 each for similar saturation and similar value. Two
            // identical bins cost 0.21.
            const double w = std::pow(std::max(0.0, 1.0 - d / 0.12), 1.8);
            const double ds = std::fabs(picked[i].s - picked[j].s);
            const double dv = std::fabs(picked[i].v - picked[j].v);
            pairs += w * (0.05 + 0.08 * (ds >= 1.0 ? 0.0 : 1.0 - ds) + 0.08 * (dv >= 1.0 ? 0.0 : 1.0 - dv));
        }
    }
    double multiplier = 1.0;
    // Narrow sources multiply the penalty. Fewer than two regions or a span under 0.1 gives 1.85.
    // Exactly two regions or a span under 0.18 gives 1.3.
    if (support.significant_regions < 2 || support.source_hue_span < 0.1) {
        multiplier = 1.85;
    } else if (support.significant_regions == 2 || support.source_hue_span < 0.18) {
        multiplier = 1.3;
    }
    return (crowding + pairs) * multiplier;
}

// The gate as the original words it counts only the endpoint itself and so
// admits no bin; here an endpoint rewards its one neighbour: the endpoint
// counts when exactly one other bin lies within 0.14 of it, and that bin
// earns 0.055 x (1 - d / 0.14) when 0.035 < d < 0.14 and it is bright
// (v >= 0.55). At most 0.055 per bin and endpoint, never negative.
double EndpointBridgeReward(const std::vector<Bin>& picked) {
    if (picked.size() < 3) return 0.0;
    // The ends are the plain minimum and maximum hue, and all distances here are plain absolute
    // differences.
    double low = picked[0].h;
    double high = picked[0].h;
    for (const Bin& bin : picked) {
        low = std::min(low, bin.h);
        high = std::max(high, bin.h);
    }
    double reward = 0.0;
    for (const double endpoint : {low, high}) {
        int within = 0;
        for (const Bin& bin : picked) within += std::fabs(bin.h - endpoint) <= 0.14 ? 1 : 0;
        if (within != 2) continue;
        for (const Bin& bin : picked) {
            const double d = std::fabs(bin.h - endpoint);
            if (d > 0.035 && d < 0.14 && bin.v >= 0.55) reward += 0.055 * (1.0 - d / 0.14);
        }
    }
    return reward;
}

double HueLikeStructureScore(const std::vector<Bin>& picked) {
    if (picked.size() != 5) return 0.0;
    const std::vector<Bin> e = SortedByHue(picked);
    double B[5];
    for (int k = 0; k < 5; ++k) B[k] = BaseBinScore(e[k]);
    // Works on the hue-sorted bins. Each end pair earns 0.12 when its gap lies strictly between
    // 0.02 and 0.16, and costs 0.1 otherwise.
    const auto pairTerm = [](double gap) { return gap > 0.02 && gap < 0.16 ? 0.12 : -0.1; };
    const double leftTerm = pairTerm(std::fabs(e[1].h - e[0].h));
    const double rightTerm = pairTerm(std::fabs(e[4].h - e[3].h));
    const double gapLow = e[2].h - e[1].h;
    const double gapHigh = e[3].h - e[2].h;
    // A middle bin more than 0.08 from both neighbours earns 0.14, plus up to 0.1 as the two gaps
    // approach equal; any other layout costs 0.14.
    const double bridgeTerm = gapLow > 0.08 && gapHigh > 0.08
                                  ? 0.14 + 0.1 * (1.0 - std::min(1.0, std::fabs(gapLow - gapHigh) / 0.14))
                                  : -0.14;
    // Up to 0.08 is added when the two end pairs carry similar base scores, falling to nothing at
    // a difference of 0.35. Up to 0.05 is added for a middle bin whose base score is at least
    // 0.18.
    const double x = std::fabs((B[0] + B[1]) - (B[3] + B[4])) / 0.35;
    const double balanceTerm = x < 1.0 ? 0.08 * (1.0 - x) : 0.0;
    const double midTerm = 0.05 * std::min(1.0, B[2] / 0.18);
    return leftTerm + rightTerm + bridgeTerm + balanceTerm + midTerm;
}

PaletteScoreBreakdown ScorePickedPalette(const std::vector<Bin>& picked, const std::vector<Bin>& source,
                                         const ExtractorParams& params, int32_t paletteSize, double structure) {
    PaletteScoreBreakdown out;
    // An empty pick scores minus infinity, so it never wins a comparison.
    if (picked.empty()) {
        out.total = -INFINITY;
        return out;
    }
    const SourceSupportBreakdown support = EvaluateSourceSupport(picked, source);
    ColorDifferenceState state;
    for (size_t i = 0; i < picked.size(); ++i) {
        // Each bin against the bins before it, one pick added per step.
        state = StartColorDifference(params);
        for (size_t k = 0; k < i; ++k) AddPickToColorDifference(&state, picked[i], picked[k], static_cast<int32_t>(k), params);
        // Each bin's base score is weighted by 0.75 plus 0.55 times its difference from the bins
        // before it, so dominance depends on the order of the picks.
        out.dominance += BaseBinScore(picked[i]) * (0.75 + 0.55 * state.debug.diff);
    }
    out.coverage = OctantCoverage(picked);
    out.transition = TransitionScore(picked, support, params, paletteSize);
    out.endpoint_layer = (0.35 + 0.65 * support.endpoint_validity) * EndpointBridgeReward(picked);
    // The support terms stay zero when no source bin is significant.
    if (support.significant_total > 0.0) {
        out.source_support = 0.24 * Clamp01(support.covered / support.significant_total);
        out.missing_support = 0.34 * Clamp01(support.missing / support.significant_total);
    }
    out.redundancy = SourceAwareRedundancyPenalty(picked, support);
    out.structure = structure;
    out.total = out.dominance + out.coverage + out.transition + out.endpoint_layer + out.source_support -
                out.missing_support - out.redundancy + out.structure;
    return out;
}

void LogPaletteScore(const char* name, const PaletteScoreBreakdown& s) {
    HueDebugLog(
        "%s score dominance=%.6f coverage=%.6f transition=%.6f endpoint_layer=%.6f source_support=%.6f "
        "missing_support=%.6f redundancy=%.6f structure=%.6f total=%.6f",
        name, s.dominance, s.coverage, s.transition, s.endpoint_layer, s.source_support, s.missing_support,
        s.redundancy, s.structure, s.total);
}

void LogSourceSupport(const char* name, const SourceSupportBreakdown& s) {
    HueDebugLog(
        "%s support significant_total=%.6f covered=%.6f missing=%.6f left_endpoint=%.6f right_endpoint=%.6f "
        "bridge=%.6f endpoint_validity=%.6f bridge_validity=%.6f source_hue_span=%.6f significant_regions=%d",
        name, s.significant_total, s.covered, s.missing, s.left_endpoint, s.right_endpoint, s.bridge,
        s.endpoint_validity, s.bridge_validity, s.source_hue_span, s.significant_regions);
}

}  // namespace hue_reverse
