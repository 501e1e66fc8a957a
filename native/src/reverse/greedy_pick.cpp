#include "reverse/greedy_pick.h"

#include <algorithm>
#include <cmath>

#include "reverse/color_conversions.h"
#include "reverse/extraction_settings.h"

namespace hue_reverse {

namespace {

double Smooth(double x) {
    const double t = std::clamp(x, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double Wrap(double x) { return x - std::floor(x); }

// Ranking of scored candidates: higher first, a score that is not a number
// last, so that the order is a strict weak one.
double RankKey(double score) { return std::isnan(score) ? -INFINITY : score; }

// Inserts into a list kept best first and at most six long; equal scores keep
// the earlier candidate first.
void KeepTopSix(std::vector<CandidateDebug>* top, const CandidateDebug& candidate) {
    const double key = RankKey(candidate.score);
    auto at = std::find_if(top->begin(), top->end(), [&](const CandidateDebug& c) { return RankKey(c.score) < key; });
    if (at == top->end() && top->size() >= 6) return;
    top->insert(at, candidate);
    if (top->size() > 6) top->pop_back();
}

struct StepResult {
    int32_t bestIndex = -1;
    double bestScore = 0.0;
    std::vector<CandidateDebug> top;
};

StepResult ScoreCandidates(const std::vector<Bin>& candidates, const std::vector<Bin>& picked,
                           const ExtractorParams& params, const std::vector<double>* masses) {
    StepResult step;
    step.top.reserve(7);
    for (size_t i = 0; i < candidates.size(); ++i) {
        CandidateDebug c;
        c.index = static_cast<int32_t>(i);
        c.difference = ColorDifferenceDebugScore(candidates[i], picked, params);
        c.diff = c.difference.diff;
        c.score = BaseBinScore(candidates[i]) * c.diff;
        c.familyMass = masses != nullptr ? (*masses)[i] : 0.0;
        KeepTopSix(&step.top, c);
        if (c.score > step.bestScore) {
            step.bestScore = c.score;
            step.bestIndex = c.index;
        }
    }
    return step;
}

int32_t PickColorFromHistogramDetailed(const std::vector<Bin>& candidates, const std::vector<Bin>& picked,
                                       const ExtractorParams& params, int32_t pickNumber,
                                       const std::vector<double>& masses, PickStepDebug* debug) {
    StepResult step = ScoreCandidates(candidates, picked, params, &masses);
    HueDebugLog("pick[%d] picked_so_far=%zu best_index=%d best_score=%.6f", pickNumber, picked.size(),
                step.bestIndex, step.bestScore);
    for (const CandidateDebug& c : step.top) {
        const Bin& bin = candidates[static_cast<size_t>(c.index)];
        const ColorDifferenceDebug& d = c.difference;
        HueDebugLog(
            "pick[%d] candidate bin[%d] score=%.6f base=%.6f diff=%.6f family_mass=%.3f family_boost=%.3f "
            "warm_chain_penalty=%.3f count=%u occ=%.6f penalty=%.6f hsv=(%.1f, %.3f, %.3f) closest_pick=%d "
            "hue_dist=%.3f sat_delta=%.3f val_delta=%.3f hue_term=%.3f sat_term=%.3f dup_factor=%.3f",
            pickNumber, c.index, c.score, BaseBinScore(bin), c.diff, c.familyMass, c.familyBoost, c.warmChainPenalty,
            bin.count, bin.occurrence, bin.penalty, bin.h * 360.0, bin.s, bin.v, d.closestPickIndex, d.hueDistance,
            d.satDelta, d.valueDelta, d.hueTerm, d.satTerm, d.dupFactor);
    }
    if (debug != nullptr) {
        debug->pickNumber = pickNumber;
        debug->bestIndex = step.bestIndex;
        debug->bestScore = step.bestScore;
        debug->topCandidates = std::move(step.top);
    }
    return step.bestIndex;
}

}  // namespace

double SignificantHueSpan(const std::vector<Bin>& bins, double minScore) {
    std::vector<double> hues;
    for (const Bin& bin : bins) {
        if (BaseBinScore(bin) >= minScore) hues.push_back(bin.h);
    }
    if (hues.size() < 2) return 0.0;
    std::sort(hues.begin(), hues.end());
    double largestGap = hues.front() + 1.0 - hues.back();
    for (size_t i = 1; i < hues.size(); ++i) largestGap = std::max(largestGap, hues[i] - hues[i - 1]);
    return 1.0 - largestGap;
}

std::vector<double> FamilyMasses(const std::vector<Bin>& candidates) {
    const size_t m = candidates.size();
    std::vector<double> hue(m);
    std::vector<double> contribution(m);
    for (size_t j = 0; j < m; ++j) {
        hue[j] = Wrap(candidates[j].lchHue);
        contribution[j] = std::sqrt(std::max(BaseBinScore(candidates[j]), 0.0)) *
                          (0.72 + 0.28 * Smooth((candidates[j].s - 0.15) / 0.63));
    }
    // The kernel is symmetric: each pair's term is computed once.
    std::vector<double> mass(m, 0.0);
    for (size_t i = 0; i < m; ++i) {
        mass[i] += contribution[i];  // exp(0) = 1
        for (size_t j = i + 1; j < m; ++j) {
            const double d = HueDistance(hue[i], hue[j]);
            const double kernel = std::exp(-(d * d) / 0.0072);
            mass[i] += kernel * contribution[j];
            mass[j] += kernel * contribution[i];
        }
    }
    double largest = 0.0;
    for (double v : mass) largest = std::max(largest, v);
    if (largest > 1e-12) {
        for (double& v : mass) v = std::clamp(v / largest, 0.0, 1.0);
    }
    return mass;
}

int32_t PickColorFromHistogram(const std::vector<Bin>& candidates, const std::vector<Bin>& picked,
                               const ExtractorParams& params, int32_t pickNumber, PickStepDebug* debug) {
    StepResult step = ScoreCandidates(candidates, picked, params, nullptr);
    HueDebugLog("pick[%d] picked_so_far=%zu best_index=%d best_score=%.6f", pickNumber, picked.size(),
                step.bestIndex, step.bestScore);
    if (debug != nullptr) {
        debug->pickNumber = pickNumber;
        debug->bestIndex = step.bestIndex;
        debug->bestScore = step.bestScore;
        debug->topCandidates = std::move(step.top);
    }
    return step.bestIndex;
}

GreedyStage RunGreedyStage(const CandidateBins& source, const ExtractorParams& params, int32_t paletteSize) {
    const std::vector<Bin>& candidates = source.candidates;
    const size_t m = candidates.size();
    const size_t limit = std::min<size_t>({12, m, source.ranking.size()});
    GreedyStage stage;

    struct Corridor {
        int count = 0;
        double mass = 0.0;
        double vMax = 0.0;
        double vMin = 1.0;
    };
    Corridor corridors[10];
    double totalMass = 0.0;
    int outOfGamut = 0;
    for (size_t r = 0; r < limit; ++r) {
        const int32_t index = source.ranking[r];
        LogBinSummary("base", index, candidates[static_cast<size_t>(index)]);
    }
    for (size_t r = 0; r < limit; ++r) {
        const Bin& bin = candidates[static_cast<size_t>(source.ranking[r])];
        const double base = BaseBinScore(bin);
        Corridor& c = corridors[std::clamp(static_cast<int>(std::floor(bin.h * 10.0)), 0, 9)];
        ++c.count;
        c.mass += base;
        c.vMax = std::max(c.vMax, bin.v);
        c.vMin = std::min(c.vMin, bin.v);
        totalMass += base;
        if (!IsInsideHueWarpTriangle(ConvertRgbToWarpXy2021(HsvToRgb({bin.h, bin.s, bin.v})))) ++outOfGamut;
    }
    HueDebugLog("base top_summary limit=%d total_mass=%.6f out_of_gamut=%d", static_cast<int>(limit), totalMass,
                outOfGamut);
    for (int k = 0; k < 10; ++k) {
        if (corridors[k].count == 0) continue;
        HueDebugLog("base top_corridor[%d] count=%d mass=%.6f v_range=%.3f..%.3f", k, corridors[k].count,
                    corridors[k].mass, corridors[k].vMin, corridors[k].vMax);
    }
    double regions[8] = {};
    for (const Bin& bin : candidates) {
        regions[std::clamp(static_cast<int>(std::floor(bin.h * 8.0)), 0, 7)] += BaseBinScore(bin);
    }
    HueDebugLog("%s hue_region_mass r0=%.6f r1=%.6f r2=%.6f r3=%.6f r4=%.6f r5=%.6f r6=%.6f r7=%.6f", "source",
                regions[0], regions[1], regions[2], regions[3], regions[4], regions[5], regions[6], regions[7]);

    for (double mass : regions) stage.sourceRegionCount += mass >= 0.18 ? 1 : 0;
    double largest = 0.0;
    for (const Bin& bin : candidates) largest = std::max(largest, BaseBinScore(bin));
    stage.sourceHueSpan = SignificantHueSpan(candidates, m == 0 ? 0.0 : 0.22 * largest);

    const size_t k = std::min<size_t>(static_cast<size_t>(std::max(paletteSize, 0)), m);
    if (k == 0) return stage;
    const std::vector<double> masses = FamilyMasses(candidates);
    while (stage.steps.size() < k) {
        PickStepDebug step;
        const int32_t pickNumber = static_cast<int32_t>(stage.steps.size()) + 1;
        const int32_t best = PickColorFromHistogramDetailed(candidates, stage.palette, params, pickNumber, masses, &step);
        if (best < 0) break;
        stage.steps.push_back(std::move(step));
        stage.palette.push_back(candidates[static_cast<size_t>(best)]);
    }
    return stage;
}

}  // namespace hue_reverse
