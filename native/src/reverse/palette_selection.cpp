/*
 * Builds candidate palettes from the source bins and picks one of them. BuildCandidateIndexList
 * ranks source indices by base score and, for narrow sources, adds octant and brightness extremes.
 * PickPaletteGlobalPathAware grows palettes one bin at a time in a beam. PickPaletteStructured
 * searches layouts of two end pairs around a middle bin. SelectPalette builds these alternatives
 * when the source is varied enough and they pass the validity gate, scores them alongside the
 * greedy pick passed in, and lets ChooseFinalPalette decide.
 */
#include "reverse/palette_selection.h"

#include <algorithm>
#include <cmath>

#include "reverse/extraction_settings.h"
#include "reverse/greedy_pick.h"

namespace hue_reverse {

namespace {

// At most 12 partial palettes survive each beam step.
constexpr size_t kBeamWidth = 12;
// The path search considers only the first 14 candidate indices.
constexpr int32_t kPathCandidates = 14;

// NaN maps to minus infinity, so the comparisons stay a strict weak order.
double Key(double x) { return std::isnan(x) ? -INFINITY : x; }

// The first of equal values stays: a later one must be strictly greater.
struct BestOf {
    int32_t index = -1;
    double value = -INFINITY;
    // A NaN offer never wins because v > value fails, and neither does minus infinity. With only
    // such offers the index stays −1.
    void Offer(int32_t i, double v) {
        if (v > value) {
            value = v;
            index = i;
        }
    }
};

void Append(std::vector<int32_t>* list, int32_t index, int32_t limit) {
    // Skips negative indices, duplicates and any index once the list holds limit entries.
    if (index < 0 || static_cast<int32_t>(list->size()) >= limit) return;
    if (std::find(list->begin(), list->end(), index) != list->end()) return;
    list->push_back(index);
}

void LogBinLines(const char* name, const std::vector<Bin>& palette, const std::vector<Bin>& source) {
    for (const Bin& bin : palette) {
        for (size_t i = 0; i < source.size(); ++i) {
            const Bin& s = source[i];
            // A palette bin is logged under the index of the first source bin with the same count
            // and exactly the same h, s and v. A bin without such a match is not logged.
            if (s.count == bin.count && s.h == bin.h && s.s == bin.s && s.v == bin.v) {
                LogBinSummary(name, static_cast<int32_t>(i), s);
                break;
            }
        }
    }
}

void LogPalette(const char* name, const std::vector<Bin>& palette, const std::vector<Bin>& source,
                const ExtractorParams& params, int32_t paletteSize, double structure) {
    LogPaletteScore(name, ScorePickedPalette(palette, source, params, paletteSize, structure));
    LogSourceSupport(name, EvaluateSourceSupport(palette, source));
    LogBinLines(name, palette, source);
}

}  // namespace

bool BeamStateBefore(const BeamState& x, const BeamState& y) {
    const double xs = Key(x.score);
    const double ys = Key(y.score);
    // Higher score comes first, then higher dominance, then the lexicographically smaller index
    // list. Two equal states compare false both ways.
    if (xs != ys) return xs > ys;
    const double xd = Key(x.dominance);
    const double yd = Key(y.dominance);
    if (xd != yd) return xd > yd;
    return x.indices < y.indices;
}

std::vector<int32_t> BuildCandidateIndexList(const std::vector<Bin>& source, int32_t limit) {
    const int32_t n = static_cast<int32_t>(source.size());
    std::vector<double> base(source.size());
    for (size_t i = 0; i < source.size(); ++i) base[i] = Key(BaseBinScore(source[i]));
    std::vector<int32_t> order(source.size());
    for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    // Descending base score, with ties keeping source order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return base[a] > base[b]; });

    std::vector<int32_t> result;
    const SourceSignificance sig = MeasureSourceSignificance(source);
    const double threshold = sig.threshold;
    const double span = SignificantHueSpan(source, threshold);
    // Narrow means at most one significant octant and a hue span under 0.1.
    const bool narrow = sig.significantRegions <= 1 && span < 0.1;

    // Half the limit comes straight from the top scores, so a limit of 14 takes the top 7. A
    // negative limit yields an empty list.
    const int32_t head = std::min(std::max(limit, 0) / 2, n);
    for (int32_t k = 0; k < head; ++k) Append(&result, order[static_cast<size_t>(k)], limit);
    // For a narrow source, this adds the strongest bin of each octant reaching 55% of the
    // threshold. It also adds the brightest bin at 40%, the brightest pale bin (s ≤ 0.42) at 32%,
    // and the darkest and brightest bins at 24%.
    if (narrow) {
        int32_t octantPick[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int32_t bright = -1, pale = -1;
        double brightV = -1.0, paleV = -1.0;
        for (int32_t i : order) {
            const Bin& bin = source[static_cast<size_t>(i)];
            const double b = base[static_cast<size_t>(i)];
            int32_t& octant = octantPick[HueOctant(bin.h)];
            if (octant < 0 && b >= 0.55 * threshold) octant = i;
            if (b >= 0.4 * threshold && bin.v > brightV) brightV = bin.v, bright = i;
            if (bin.s <= 0.42 && b >= 0.32 * threshold && bin.v > paleV) paleV = bin.v, pale = i;
        }
        for (int32_t pick : octantPick) Append(&result, pick, limit);
        Append(&result, bright, limit);
        Append(&result, pale, limit);
        int32_t dark = -1, top = -1;
        double darkV = INFINITY, topV = -1.0;
        for (int32_t i : order) {
            const Bin& bin = source[static_cast<size_t>(i)];
            if (!(base[static_cast<size_t>(i)] >= 0.24 * threshold)) continue;
            if (bin.v < darkV) darkV = bin.v, dark = i;
            if (bin.v > topV) topV = bin.v, top = i;
        }
        Append(&result, dark, limit);
        Append(&result, top, limit);
    }
    // Remaining slots fill in base-score order until the list reaches limit.
    for (int32_t i : order) Append(&result, i, limit);
    return result;
}

std::vector<Bin> PickPaletteGlobalPathAware(const std::vector<Bin>& source, const ExtractorParams& params,
                                            int32_t paletteSize) {
    if (source.empty()) return {};
    const std::vector<int32_t> candidates = BuildCandidateIndexList(source, kPathCandidates);
    BestOf dominant;
    // dominant is the highest base score over the whole source, and the first of equal scores
    // wins.
    for (size_t i = 0; i < source.size(); ++i) dominant.Offer(static_cast<int32_t>(i), BaseBinScore(source[i]));
    const Bin* dom = dominant.index >= 0 ? &source[static_cast<size_t>(dominant.index)] : nullptr;
    const double maxBase = dominant.value;

    // The beam starts from one empty state. Each step extends every state with each unused
    // candidate and keeps the best 12.
    std::vector<BeamState> beam(1);
    for (int32_t step = 0; step < paletteSize; ++step) {
        std::vector<BeamState> next;
        for (const BeamState& S : beam) {
            const SourceSupportBreakdown parent = EvaluateSourceSupport(S.bins, source);
            const int32_t R = parent.significant_regions;
            const double P = parent.source_hue_span;
            for (int32_t c : candidates) {
                if (std::find(S.indices.begin(), S.indices.end(), c) != S.indices.end()) continue;
                const Bin& bin = source[static_cast<size_t>(c)];
                const double base = BaseBinScore(bin);
                // Drops a weak candidate (under 20% of the top base score) more than 0.045 in hue
                // from the dominant bin when it is much brighter or much less saturated. This
                // applies only to a single-region, very narrow parent, so it never applies on the
                // first step, whose empty parent reports zero regions.
                if (R == 1 && P < 0.04 && dom != nullptr && HueDistance(bin.h, dom->h) > 0.045 &&
                    base < 0.2 * maxBase && (bin.v >= dom->v + 0.18 || dom->s > bin.s + 0.22)) {
                    continue;
                }
                int32_t k = 0;
                double maxDs = 0.0, maxDv = 0.0;
                bool nearDup = false;
                // k counts picked bins within 0.06 in hue, and nearDup flags one of them that is
                // also within 0.1 in saturation and value.
                for (const Bin& p : S.bins) {
                    if (!(HueDistance(bin.h, p.h) <= 0.06)) continue;
                    ++k;
                    const double ds = std::fabs(bin.s - p.s);
                    const double dv = std::fabs(bin.v - p.v);
                    maxDs = std::max(maxDs, ds);
                    maxDv = std::max(maxDv, dv);
                    nearDup = nearDup || (ds < 0.1 && dv < 0.1);
                }
                // A candidate near two or more picked bins is dropped on wide sources when it
                // nearly duplicates one of them. On narrow sources it is dropped unless some
                // member differs from it by 0.26 in saturation or 0.16 in value.
                if (R > 2 && P >= 0.35 && k >= 2 && nearDup) continue;
                if ((R < 2 || P < 0.1) && k >= 2 && maxDs < 0.26 && maxDv < 0.16) continue;

                BeamState T;
                T.indices = S.indices;
                T.indices.push_back(c);
                T.bins = S.bins;
                T.bins.push_back(bin);
                // Dominance grows by the new bin's base score times its difference from the bins
                // already picked.
                T.dominance = S.dominance + base * ColorDifferenceDebugScore(bin, S.bins, params).diff;
                const double coverage = OctantCoverage(T.bins);
                const SourceSupportBreakdown support = EvaluateSourceSupport(T.bins, source);
                const double transition = TransitionScore(T.bins, support, params, paletteSize);
                const double endpoint = EndpointBridgeReward(T.bins);
                double sourceTerm = 0.0, missingTerm = 0.0;
                if (support.significant_total > 0.0) {
                    // The support terms scale by how full the palette is, so 2 of 5 bins get 40%
                    // of them.
                    const double f = static_cast<double>(T.bins.size()) / paletteSize;
                    sourceTerm = 0.24 * support.covered / support.significant_total * f;
                    missingTerm = 0.34 * support.missing / support.significant_total * f;
                }
                const double redundancy = SourceAwareRedundancyPenalty(T.bins, support);
                // A tiny tie-breaker favours lower indices, with earlier picks weighing most. For
                // example, indices 3 then 7 give −(3e-9 + 3.5e-9).
                double tie = 0.0;
                double weight = 1e-9;
                for (int32_t index : T.indices) {
                    tie -= index * weight;
                    weight *= 0.5;
                }
                T.score = T.dominance + coverage + transition + endpoint + sourceTerm - missingTerm - redundancy + tie;
                next.push_back(std::move(T));
            }
        }
        // Stops early when no state can grow, and returns the best state so far, which may be
        // shorter than paletteSize. A paletteSize of zero returns no bins.
        if (next.empty()) break;
        std::sort(next.begin(), next.end(), BeamStateBefore);
        if (next.size() > kBeamWidth) next.resize(kBeamWidth);
        beam = std::move(next);
    }
    return beam.front().bins;
}

std::vector<Bin> PickPaletteStructured(const std::vector<Bin>& source, const ExtractorParams& params) {
    // Every pair of the top 16 candidates at least 0.18 apart in hue is tried as the two ends, A
    // and B.
    const std::vector<int32_t> candidates = BuildCandidateIndexList(source, 16);
    if (candidates.size() < 5) return {};
    std::vector<Bin> best;
    double bestTotal = -INFINITY;
    const auto binAt = [&](int32_t c) -> const Bin& { return source[static_cast<size_t>(c)]; };
    for (size_t i = 0; i < candidates.size(); ++i) {
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            const int32_t a = candidates[i], b = candidates[j];
            const Bin& A = binAt(a);
            const Bin& B = binAt(b);
            const double D = HueDistance(A.h, B.h);
            if (!(D >= 0.18)) continue;
            BestOf mid;
            for (size_t k = 0; k < candidates.size(); ++k) {
                const int32_t c = candidates[k];
                if (c == a || c == b) continue;
                const double dA = HueDistance(binAt(c).h, A.h);
                const double dB = HueDistance(binAt(c).h, B.h);
                // The middle must lie more than 0.06 from both ends and closer to each end than
                // the ends are to each other. It is scored by base score times 0.7 to 1.3,
                // depending on how evenly it sits between them.
                if (dA > 0.06 && dB > 0.06 && dA < D && dB < D) {
                    mid.Offer(c, BaseBinScore(binAt(c)) * (0.7 + 0.6 * (1.0 - std::min(1.0, std::fabs(dA - dB) / 0.18))));
                }
            }
            if (mid.index < 0) continue;
            BestOf q1;
            for (int32_t c : candidates) {
                if (c == mid.index || c == a || c == b) continue;
                const double dA = HueDistance(binAt(c).h, A.h);
                const double dB = HueDistance(binAt(c).h, B.h);
                // q1 sits beside A: 0.015 to 0.2 from it and at least 0.035 farther from B. q2
                // mirrors it beside B. Each prefers a high base score and brightness.
                if (dA > 0.015 && dA < 0.2 && dB > dA + 0.035) {
                    q1.Offer(c, BaseBinScore(binAt(c)) + 0.08 * binAt(c).v + 0.03 * dA - 0.02 * dB);
                }
            }
            if (q1.index < 0) continue;
            BestOf q2;
            for (int32_t c : candidates) {
                if (c == q1.index || c == mid.index || c == a || c == b) continue;
                const double dA = HueDistance(binAt(c).h, A.h);
                const double dB = HueDistance(binAt(c).h, B.h);
                if (dB > 0.015 && dB < 0.2 && dA > dB + 0.035) {
                    q2.Offer(c, BaseBinScore(binAt(c)) + 0.08 * binAt(c).v + 0.03 * dB - 0.02 * dA);
                }
            }
            if (q2.index < 0) continue;
            // The layout order is A, q1, middle, q2, B.
            std::vector<Bin> palette = {A, binAt(q1.index), binAt(mid.index), binAt(q2.index), B};
            const SourceSupportBreakdown g = EvaluateSourceSupport(palette, source);
            const double ev = g.endpoint_validity;
            const double bv = g.bridge_validity;
            // The bonus factor weighs endpoint validity more than bridge validity. On wide, backed
            // sources it switches to favour the bridge, and a weak bridge also costs up to 0.1 as
            // the span grows from 0.28 to 0.44.
            double factor = 0.3 + 0.45 * ev + 0.25 * bv;
            double penalty = 0.0;
            if (g.significant_regions >= 3 && g.source_hue_span >= 0.28 && ev >= 0.6) {
                const double t = std::clamp((g.source_hue_span - 0.28) / 0.16, 0.0, 1.0);
                penalty = 0.1 * (1.0 - bv) * t;
                factor = 0.2 + 0.35 * ev + 0.45 * bv;
            }
            // Missing support costs up to 0.2 more. The bonus enters ScorePickedPalette as the
            // structure term, and the first layout with the highest total wins.
            const double bonus = (0.03 * mid.value + 0.06 + 0.05 * D) * factor - penalty -
                                 0.2 * std::clamp(g.missing / std::max(g.significant_total, 1e-12), 0.0, 1.0);
            const double total = ScorePickedPalette(palette, source, params, 5, bonus).total;
            if (total > bestTotal) {
                bestTotal = total;
                best = std::move(palette);
            }
        }
    }
    // Empty when there are fewer than five candidates or no pair yields all five parts.
    return best;
}

bool PassesValidityGate(const std::vector<Bin>& palette, const std::vector<Bin>& source) {
    const SourceSupportBreakdown g = EvaluateSourceSupport(palette, source);
    // A NaN endpoint validity fails here. On wide multi-region sources, a bridge validity under
    // 0.35 also fails.
    if (!(g.endpoint_validity >= 0.55)) return false;
    return !(g.significant_regions >= 3 && g.source_hue_span >= 0.28 && g.bridge_validity < 0.35);
}

bool SamePalette(const std::vector<Bin>& a, const std::vector<Bin>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Compares h, s and v within 1e-9 and count exactly, position by position.
        if (!(std::fabs(a[i].h - b[i].h) <= 1e-9 && std::fabs(a[i].s - b[i].s) <= 1e-9 &&
              std::fabs(a[i].v - b[i].v) <= 1e-9 && a[i].count == b[i].count)) {
            return false;
        }
    }
    return true;
}

SelectionResult ChooseFinalPalette(const std::vector<Bin>& greedy, double greedyTotal, const std::vector<Bin>& path,
                                   double pathTotal, const std::vector<Bin>& structured, double structuredTotal,
                                   int32_t size, bool strictLogic) {
    const std::vector<Bin>* chosen = &greedy;
    // Greedy is the default and counts only when its size matches. The path palette must beat it
    // strictly. The structured palette wins when it comes within 0.04 of the best, checked after
    // the path, so it can take over from either. Strict logic always keeps greedy.
    double best = static_cast<int32_t>(greedy.size()) == size ? greedyTotal : -INFINITY;
    double finalScore = best;
    if (!strictLogic) {
        if (static_cast<int32_t>(path.size()) == size && pathTotal > best) {
            chosen = &path;
            best = pathTotal;
            finalScore = pathTotal;
        }
        if (static_cast<int32_t>(structured.size()) == size && structuredTotal >= best - 0.04) {
            chosen = &structured;
            finalScore = structuredTotal;
        }
    }
    SelectionResult result;
    result.chosen = *chosen;
    result.score = finalScore;
    // The strategy is named by comparing contents, not by which branch chose. A greedy pick equal
    // to the structured one reports "structured".
    if (!structured.empty() && SamePalette(result.chosen, structured)) {
        result.strategy = "structured";
    } else if (!path.empty() && SamePalette(result.chosen, path)) {
        result.strategy = "path";
    } else {
        result.strategy = "greedy";
    }
    result.structured = result.strategy == "structured";
    return result;
}

SelectionResult SelectPalette(const SelectionInputs& in) {
    const std::vector<Bin>& greedy = *in.greedy;
    const std::vector<Bin>& source = *in.source;
    const ExtractorParams& params = in.params;
    const int32_t size = in.paletteSize;
    LogPalette("greedy", greedy, source, params, size, 0.0);

    std::vector<Bin> path;
    std::vector<Bin> structured;
    if (!in.strictLogic) {
        // The path search needs two regions and a span of 0.12. The structured search needs five
        // colours, three regions and a span of 0.18.
        if (!in.disablePathSelection && in.sourceRegionCount >= 2 && in.sourceHueSpan >= 0.12) {
            path = PickPaletteGlobalPathAware(source, params, size);
            if (!path.empty() && !PassesValidityGate(path, source)) path.clear();
            if (!path.empty()) LogPalette("path", path, source, params, size, 0.0);
        }
        if (size == 5 && !in.disableStructuredSelection && in.sourceRegionCount >= 3 && in.sourceHueSpan >= 0.18 &&
            !source.empty()) {
            structured = PickPaletteStructured(source, params);
            if (!structured.empty() && !PassesValidityGate(structured, source)) structured.clear();
            if (!structured.empty()) {
                LogPalette("structured", structured, source, params, 5, 0.1 * HueLikeStructureScore(structured));
            }
        }
    }

    // A palette of the wrong size, including an empty one, scores minus infinity.
    const auto totalOf = [&](const std::vector<Bin>& palette, double structure) {
        return static_cast<int32_t>(palette.size()) == size
                   ? ScorePickedPalette(palette, source, params, size, structure).total
                   : -INFINITY;
    };
    const double greedyTotal = totalOf(greedy, 0.0);
    // The path palette gets a flat 0.02 structure credit. The structured palette gets 0.03 plus a
    // tenth of its layout score, while the logged structured score omits the 0.03.
    const double pathTotal = in.strictLogic ? -INFINITY : totalOf(path, 0.02);
    const double structuredTotal =
        in.strictLogic ? -INFINITY : totalOf(structured, 0.1 * HueLikeStructureScore(structured) + 0.03);
    SelectionResult result =
        ChooseFinalPalette(greedy, greedyTotal, path, pathTotal, structured, structuredTotal, size, in.strictLogic);
    HueDebugLog("selection final_strategy=%s score=%.6f", result.strategy.c_str(), result.score);
    return result;
}

}  // namespace hue_reverse
