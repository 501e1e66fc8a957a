/*
 * Reworks a five-bin palette picked from source bins, using hue windows in degrees plus saturation
 * and value bounds. SubstituteMissingYellowGreen swaps one reddish pick for a strong yellow-green
 * source bin; RefineObservedWarmBridge replaces the picks with two cool blues, a soft warm-orange
 * bridge from source and two yellow-greens; SelectSplitPaletteFromSource builds a fresh cool, warm
 * and yellow palette through SearchSource. Each leaves picked unchanged unless it holds exactly
 * five bins and every guard condition holds; bin hues are in turns.
 */
#include "reverse/palette_refinements.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "reverse/bin_values.h"
#include "reverse/extraction_settings.h"
#include "reverse/palette_scoring.h"

namespace hue_reverse {

namespace {

// Degree windows on h in turns; WarmRed's window wraps through 0°.
bool BrightYellowGreen(const Bin& b) {
    const double deg = HueDegrees(b.h);
    return deg >= 45.0 && deg <= 95.0 && b.s >= 0.25 && b.v >= 0.4;
}
bool Cool(const Bin& b) {
    const double deg = HueDegrees(b.h);
    return deg >= 120.0 && deg < 330.0;
}
bool WarmRed(const Bin& b) {
    const double deg = HueDegrees(b.h);
    return deg >= 340.0 || deg <= 35.0;
}

// 0 for an empty source or when no base score is positive.
double LargestBase(const std::vector<Bin>& source) {
    double largest = 0.0;
    for (const Bin& b : source) largest = std::max(largest, BaseBinScore(b));
    return largest;
}

// An insertion sort: the orders below treat values within a tolerance as
// equal and so are not strict weak orders; std::sort must not see them.
template <typename Before>
void InsertionSort(std::vector<Bin>* list, Before before) {
    for (size_t i = 1; i < list->size(); ++i) {
        Bin item = (*list)[i];
        size_t j = i;
        while (j > 0 && before(item, (*list)[j - 1])) {
            (*list)[j] = (*list)[j - 1];
            --j;
        }
        (*list)[j] = item;
    }
}

}  // namespace

bool SoftWarmOrange(const Bin& b) {
    const double deg = HueDegrees(b.h);
    return deg >= 22.0 && deg <= 52.0 && b.v >= 0.6 && b.s >= 0.16 && b.s <= 0.46;
}
bool CoolBlue(const Bin& b) {
    const double deg = HueDegrees(b.h);
    return deg >= 190.0 && deg <= 230.0 && b.v >= 0.48 && b.s >= 0.24;
}
bool YellowGreen(const Bin& b) {
    const double deg = HueDegrees(b.h);
    return deg >= 62.0 && deg <= 108.0 && b.s >= 0.24 && b.v >= 0.4;
}

// Index of the highest-scoring bin not in excluded that passes predicate; ties keep the lower
// index, a NaN score never wins, and no match gives -1.
int32_t SearchSource(const std::vector<Bin>& source, const std::vector<int32_t>& excluded,
                     const std::function<bool(const Bin&)>& predicate, const std::function<double(const Bin&)>& score) {
    const int32_t n = static_cast<int32_t>(source.size());
    int32_t best = -1;
    double bestScore = -INFINITY;
    for (int32_t i = 0; i < n; ++i) {
        if (std::find(excluded.begin(), excluded.end(), i) != excluded.end()) continue;
        const Bin& b = source[static_cast<size_t>(i)];
        if (!predicate(b)) continue;
        const double value = score(b);
        if (value > bestScore) {
            bestScore = value;
            best = i;
        }
    }
    return best;
}

// Any real turn maps into [0, 360), e.g. -0.25 gives 270.
double HueDegrees(double h) { return 360.0 * (h - std::floor(h)); }

void SubstituteMissingYellowGreen(std::vector<Bin>* picked, const std::vector<Bin>& source) {
    // Needs two cool and two warm-red picks and none already bright yellow-green.
    if (picked->size() != 5) return;
    int cool = 0, warm = 0;
    for (const Bin& b : *picked) {
        if (BrightYellowGreen(b)) return;
        cool += Cool(b) ? 1 : 0;
        warm += WarmRed(b) ? 1 : 0;
    }
    if (cool < 2 || warm < 2 || source.empty()) return;
    const double threshold = 0.14 * LargestBase(source);
    const Bin* donor = nullptr;
    // The donor must reach 14% of the largest base score; starting from 0 also rules out a
    // non-positive score.
    double donorScore = 0.0;  // must end above 0
    for (const Bin& b : source) {
        const double base = BaseBinScore(b);
        if (BrightYellowGreen(b) && base >= threshold && base > donorScore) {
            donorScore = base;
            donor = &b;
        }
    }
    if (donor == nullptr) return;
    int32_t victim = -1;
    double victimScore = -INFINITY;
    // Victims are only picks near red (≤ 18° or ≥ 340°), sparing soft bright pinks; the score
    // favours mainly saturation and value.
    for (size_t i = 0; i < picked->size(); ++i) {
        const Bin& b = (*picked)[i];
        const double deg = HueDegrees(b.h);
        if (!(deg <= 18.0 || deg >= 340.0)) continue;
        if (deg <= 18.0 && b.s >= 0.28 && b.s <= 0.62 && b.v >= 0.65) continue;
        if (deg >= 18.0 && deg <= 38.0 && b.s >= 0.45) continue;
        const double score = 0.3 * std::max(0.0, 1.0 - b.h) + 0.75 * b.s + 0.45 * b.v;
        if (score > victimScore) {
            victimScore = score;
            victim = static_cast<int32_t>(i);
        }
    }
    if (victim < 0) return;
    (*picked)[static_cast<size_t>(victim)] = *donor;
}

void RefineObservedWarmBridge(std::vector<Bin>* picked, const std::vector<Bin>& source) {
    if (picked->size() != 5) return;
    for (const Bin& b : *picked) {
        if (SoftWarmOrange(b)) return;
    }
    // Any support pattern other than the one tested below leaves picked unchanged.
    const SourceSupportBreakdown support = EvaluateSourceSupport(*picked, source);
    if (!(support.significant_regions == 2 && support.source_hue_span >= 0.28 && support.endpoint_validity >= 0.75 &&
          support.bridge_validity < 0.1)) {
        return;
    }
    std::vector<Bin> A, B;
    for (const Bin& b : *picked) {
        if (CoolBlue(b)) {
            A.push_back(b);
        } else if (YellowGreen(b)) {
            B.push_back(b);
        }
    }
    // The two hue windows do not overlap, so with five picks these counts mean exactly two blues
    // and three yellow-greens.
    if (A.size() < 2 || B.size() < 3 || source.empty()) return;
    const double maxBase = LargestBase(source);
    if (!(maxBase > 1e-12)) return;
    const double threshold = 0.035 * maxBase;
    int32_t bridge = -1;
    double bridgeScore = -INFINITY;
    for (size_t i = 0; i < source.size(); ++i) {
        const Bin& c = source[i];
        const double base = BaseBinScore(c);
        // Bridge candidates are soft warm orange, have a base of at least 3.5% of the largest and
        // a count of at least 8, and sit at least 0.18 turn from every blue and 0.04 from every
        // yellow-green; the score adds small bonuses for value, saturation near 0.28 and capped
        // distances.
        if (!SoftWarmOrange(c) || !(base >= threshold) || c.count < 8) continue;
        double dA = 1.0, dB = 1.0;
        for (const Bin& a : A) dA = std::min(dA, HueDistance(c.h, a.h));
        for (const Bin& b : B) dB = std::min(dB, HueDistance(c.h, b.h));
        if (!(dA >= 0.18 && dB >= 0.04)) continue;
        const double score = base + 0.03 * c.v + 0.02 * (1.0 - std::fabs(c.s - 0.28)) + 0.06 * std::min(0.3, dA) +
                             0.04 * std::min(0.1, dB);
        if (score > bridgeScore) {
            bridgeScore = score;
            bridge = static_cast<int32_t>(i);
        }
    }
    if (bridge < 0) return;
    const Bin& bridgeBin = source[static_cast<size_t>(bridge)];
    // Blues darker first; values within 0.02 are ordered by higher saturation.
    InsertionSort(&A, [](const Bin& a, const Bin& b) {
        if (std::fabs(a.v - b.v) > 0.02) return a.v < b.v;
        return a.s > b.s;
    });
    // Yellow-greens farthest from the bridge first; the result runs blue, blue, bridge, then the
    // second and first of them, so the one nearest the bridge is dropped.
    InsertionSort(&B, [&](const Bin& a, const Bin& b) {
        const double da = HueDistance(a.h, bridgeBin.h);
        const double db = HueDistance(b.h, bridgeBin.h);
        if (std::fabs(da - db) > 0.01) return da > db;
        return BaseBinScore(a) > BaseBinScore(b);
    });
    HueDebugLog("observed-bridge chosen index=%d hsv=(%.1f, %.3f, %.3f) base=%.6f endpoint=%.6f bridge=%.6f", bridge,
                HueDegrees(bridgeBin.h), bridgeBin.s, bridgeBin.v, BaseBinScore(bridgeBin), support.endpoint_validity,
                support.bridge_validity);
    *picked = {A[0], A[1], bridgeBin, B[1], B[0]};
}

bool SelectSplitPaletteFromSource(std::vector<Bin>* picked, const std::vector<Bin>& source) {
    if (picked->size() != 5) return false;
    const auto coolTest = [](const Bin& b) {
        const double deg = HueDegrees(b.h);
        return deg >= 195.0 && deg <= 230.0 && b.v >= 0.68 && b.s >= 0.42;
    };
    const auto softTest = [](const Bin& b) {
        const double deg = HueDegrees(b.h);
        return (deg <= 14.0 || deg >= 346.0) && b.v >= 0.84 && b.s >= 0.38 && b.s <= 0.62;
    };
    const auto strongTest = [](const Bin& b) {
        const double deg = HueDegrees(b.h);
        return deg >= 8.0 && deg <= 28.0 && b.v >= 0.88 && b.s >= 0.78;
    };
    const auto yellowTest = [](const Bin& b) {
        const double deg = HueDegrees(b.h);
        return deg >= 44.0 && deg <= 66.0 && b.v >= 0.68 && b.s >= 0.55;
    };
    int cool = 0, soft = 0, strong = 0, yellow = 0;
    for (const Bin& b : source) {
        cool += coolTest(b) ? 1 : 0;
        soft += softTest(b) ? 1 : 0;
        strong += strongTest(b) ? 1 : 0;
        yellow += yellowTest(b) ? 1 : 0;
    }
    HueDebugLog("split-select source cool=%d warm_soft=%d warm_strong=%d yellow_tail=%d", cool, soft, strong, yellow);
    // Counting only checks presence; the pairing constraints below can still fail and return false
    // with picked untouched.
    if (yellow < 1 || strong < 1 || soft < 1 || cool < 2) return false;

    std::vector<int32_t> chosen;
    // a is the cool bin favouring high saturation and low value; b is another cool bin within 0.04
    // turn of a and at most 0.02 darker, favouring value and lower saturation.
    const int32_t a = SearchSource(source, chosen, coolTest, [](const Bin& b) {
        return 0.42 * BaseBinScore(b) + 0.38 * b.s + 0.34 * (1.0 - b.v);
    });
    if (a < 0) return false;
    chosen.push_back(a);
    const Bin refA = source[static_cast<size_t>(a)];
    const int32_t b = SearchSource(
        source, chosen,
        [&](const Bin& x) { return coolTest(x) && x.v >= refA.v - 0.02 && HueDistance(x.h, refA.h) <= 0.04; },
        [](const Bin& x) { return BaseBinScore(x) + 0.22 * x.v + 0.08 * (1.0 - x.s); });
    if (b < 0) return false;
    chosen.push_back(b);
    // c is the strong warm bin with the best base, saturation and value.
    const int32_t c = SearchSource(source, chosen, strongTest,
                                   [](const Bin& x) { return BaseBinScore(x) + 0.22 * x.s + 0.12 * x.v; });
    if (c < 0) return false;
    chosen.push_back(c);
    const Bin refC = source[static_cast<size_t>(c)];
    // d is a soft warm bin at least 0.015 turn from c, favouring brighter, less saturated and
    // farther ones.
    const int32_t d = SearchSource(
        source, chosen, [&](const Bin& x) { return softTest(x) && HueDistance(x.h, refC.h) >= 0.015; },
        [&](const Bin& x) { return BaseBinScore(x) + 0.18 * x.v - 0.2 * x.s + 0.22 * HueDistance(x.h, refC.h); });
    if (d < 0) return false;
    chosen.push_back(d);
    const int32_t e = SearchSource(source, chosen, yellowTest,
                                   [](const Bin& x) { return BaseBinScore(x) + 0.18 * x.v + 0.1 * x.s; });
    if (e < 0) return false;
    // Output order is dark cool, light cool, soft warm, strong warm, yellow.
    const auto at = [&](int32_t i) { return source[static_cast<size_t>(i)]; };
    *picked = {at(a), at(b), at(d), at(c), at(e)};
    HueDebugLog("split-select chosen cool_dark=%d cool_light=%d warm_soft=%d warm_strong=%d yellow_tail=%d", a, b, d,
                c, e);
    return true;
}

}  // namespace hue_reverse
