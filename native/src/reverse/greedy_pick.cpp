#include "reverse/greedy_pick.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

#include "reverse/color_conversions.h"
#include "reverse/extraction_settings.h"

namespace hue_reverse {

namespace {

// One row of the family-mass kernel, exp(-d^2 / 0.0072) for the hue
// distance d of hue `centre` to each of hues[0..n), into out[0..n).
void KernelRowPlain(double centre, const double* hues, size_t n, double* out) {
    for (size_t j = 0; j < n; ++j) {
        const double d = HueDistance(centre, hues[j]);
        out[j] = std::exp(-(d * d) / 0.0072);
    }
}

// The same four at a time where the processor has AVX2 and FMA: exp as
// 2^k exp(r) with |r| <= ln 2 / 2 and exp(r) by its Taylor series to the
// 13th power, within a few units in the last place of std::exp. The
// arguments lie in [-34.8, 0], so 2^k is a normal number.
__attribute__((target("avx2,fma"))) inline __m256d ExpAvx2(__m256d x) {
    static constexpr double kInverseFactorials[] = {1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0,
                                                    1.0 / 3628800.0,    1.0 / 362880.0,    1.0 / 40320.0,
                                                    1.0 / 5040.0,       1.0 / 720.0,       1.0 / 120.0,
                                                    1.0 / 24.0,         1.0 / 6.0,         0.5,
                                                    1.0,                1.0};
    const __m256d shifter = _mm256_set1_pd(6755399441055744.0);  // 1.5 * 2^52: adding it rounds to an integer
    const __m256d shifted = _mm256_fmadd_pd(x, _mm256_set1_pd(1.4426950408889634), shifter);
    const __m256d k = _mm256_sub_pd(shifted, shifter);
    const __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(1.90821492927058770002e-10),
                                       _mm256_fnmadd_pd(k, _mm256_set1_pd(6.93147180369123816490e-01), x));
    __m256d p = _mm256_set1_pd(kInverseFactorials[0]);
    for (int t = 1; t < 14; ++t) p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(kInverseFactorials[t]));
    // k sits in the low bits of `shifted`: 2^k is (k + 1023) << 52.
    const __m256i kBits = _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(shifter));
    const __m256i exponent = _mm256_slli_epi64(_mm256_add_epi64(kBits, _mm256_set1_epi64x(1023)), 52);
    return _mm256_mul_pd(p, _mm256_castsi256_pd(exponent));
}

__attribute__((target("avx2,fma"))) inline __m256d KernelAvx2(__m256d centre, const double* hues) {
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d d = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(centre, _mm256_loadu_pd(hues)));
    d = _mm256_blendv_pd(d, _mm256_sub_pd(one, d), _mm256_cmp_pd(d, _mm256_set1_pd(0.5), _CMP_GT_OQ));
    return ExpAvx2(_mm256_mul_pd(_mm256_mul_pd(d, d), _mm256_set1_pd(-1.0 / 0.0072)));
}

// The same where the processor has AVX2 and FMA, eight at a time in two
// independent chains: exp as 2^k exp(r) with |r| <= ln 2 / 2 and exp(r) by
// its Taylor series to the 13th power, within a few units in the last place
// of std::exp. The arguments lie in [-34.8, 0], so 2^k is a normal number.
__attribute__((target("avx2,fma"))) void KernelRowAvx2(double centre, const double* hues, size_t n, double* out) {
    const __m256d c = _mm256_set1_pd(centre);
    size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256d a = KernelAvx2(c, hues + j);
        const __m256d b = KernelAvx2(c, hues + j + 4);
        _mm256_storeu_pd(out + j, a);
        _mm256_storeu_pd(out + j + 4, b);
    }
    for (; j + 4 <= n; j += 4) _mm256_storeu_pd(out + j, KernelAvx2(c, hues + j));
    KernelRowPlain(centre, hues + j, n - j, out + j);
}

using KernelRow = void (*)(double, const double*, size_t, double*);

KernelRow ChooseKernelRow() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? KernelRowAvx2 : KernelRowPlain;
}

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

CandidateDebug Scored(const Bin& bin, int32_t index, const ColorDifferenceDebug& difference, double familyMass) {
    CandidateDebug c;
    c.index = index;
    c.difference = difference;
    c.diff = difference.diff;
    c.score = BaseBinScore(bin) * c.diff;
    c.familyMass = familyMass;
    return c;
}

void Consider(StepResult* step, const CandidateDebug& c) {
    KeepTopSix(&step->top, c);
    if (c.score > step->bestScore) {
        step->bestScore = c.score;
        step->bestIndex = c.index;
    }
}

StepResult ScoreCandidates(const std::vector<Bin>& candidates, const std::vector<Bin>& picked,
                           const ExtractorParams& params) {
    StepResult step;
    step.top.reserve(7);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int32_t index = static_cast<int32_t>(i);
        Consider(&step, Scored(candidates[i], index, ColorDifferenceDebugScore(candidates[i], picked, params), 0.0));
    }
    return step;
}

// The greedy loop's step: each candidate's difference record is carried from
// the step before and only compared with the newest pick.
StepResult ScoreCandidatesIncrementally(const std::vector<Bin>& candidates, const std::vector<Bin>& picked,
                                        const ExtractorParams& params, const std::vector<double>& masses,
                                        std::vector<ColorDifferenceState>* states) {
    StepResult step;
    step.top.reserve(7);
    const int32_t newest = static_cast<int32_t>(picked.size()) - 1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        ColorDifferenceState& state = (*states)[i];
        if (newest >= 0) AddPickToColorDifference(&state, candidates[i], picked.back(), newest, params);
        Consider(&step, Scored(candidates[i], static_cast<int32_t>(i), state.debug, masses[i]));
    }
    return step;
}

int32_t PickColorFromHistogramDetailed(const std::vector<Bin>& candidates, const std::vector<Bin>& picked,
                                       const ExtractorParams& params, int32_t pickNumber,
                                       const std::vector<double>& masses, std::vector<ColorDifferenceState>* states,
                                       PickStepDebug* debug) {
    StepResult step = ScoreCandidatesIncrementally(candidates, picked, params, masses, states);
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
        hue[j] = Wrap01(candidates[j].lchHue);
        contribution[j] = std::sqrt(std::max(BaseBinScore(candidates[j]), 0.0)) *
                          (0.72 + 0.28 * Smooth((candidates[j].s - 0.15) / 0.63));
    }
    // The kernel is wide (8e-16 at the largest distance), so every pair
    // counts; it is symmetric, so each pair is computed once.
    static const KernelRow kernelRow = ChooseKernelRow();
    std::vector<double> mass(m, 0.0);
    std::vector<double> kernel(m);
    for (size_t i = 0; i < m; ++i) {
        mass[i] += contribution[i];  // exp(0) = 1
        kernelRow(hue[i], hue.data() + i + 1, m - i - 1, kernel.data() + i + 1);
        // mass[i] already holds the terms of j < i: each sum runs in list order.
        double own = mass[i];
        const double ci = contribution[i];
        for (size_t j = i + 1; j < m; ++j) {
            own += kernel[j] * contribution[j];
            mass[j] += kernel[j] * ci;
        }
        mass[i] = own;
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
    StepResult step = ScoreCandidates(candidates, picked, params);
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
    std::vector<ColorDifferenceState> states(m, StartColorDifference(params));
    while (stage.steps.size() < k) {
        PickStepDebug step;
        const int32_t pickNumber = static_cast<int32_t>(stage.steps.size()) + 1;
        const int32_t best = PickColorFromHistogramDetailed(candidates, stage.palette, params, pickNumber, masses,
                                                            &states, &step);
        if (best < 0) break;
        stage.steps.push_back(std::move(step));
        stage.palette.push_back(candidates[static_cast<size_t>(best)]);
    }
    return stage;
}

}  // namespace hue_reverse
