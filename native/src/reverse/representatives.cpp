/*
 * Refines the RGB entries of a palette, and the source bins they came from, in place toward
 * representatives picked from the source bin list. Each public function returns untouched on a
 * size mismatch or when its gates fail. Otherwise it calls SearchSource with a list of indices to
 * leave out, a predicate and a score, and gets back a source index, or a negative value on a miss.
 * A missed pick either ends the branch or is replaced by a colour mixed in HSV from the picks that
 * were found, and such built colours carry weight 0.
 */
#include "reverse/representatives.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "reverse/bin_values.h"
#include "reverse/color_conversions.h"
#include "reverse/extraction_settings.h"
#include "reverse/palette_refinements.h"

namespace hue_reverse {

namespace {

using Predicate = std::function<bool(const Bin&)>;
using Score = std::function<double(const Bin&)>;

double Step(double a, double b) {
    const double d = Wrap01(b - a);
    return d > 0.5 ? d - 1.0 : d;
}

// Moves from a toward b along that shorter step by the fraction t and wraps the result. For
// example, a=0.9, b=0.1 and t=0.5 land on the zero hue.
double Mix(double a, double b, double t) { return Wrap01(a + t * Step(a, b)); }

// 1 at the target angle, falling to 0 at `window` degrees; plain angles, no
// wrap-around. A ratio that is not a number counts as 1.
double Near(double hueDeg, double targetDeg, double window) {
    // Example: hue 40°, target 32° and window 24° give a ratio of 1/3 and a weight of ≈ 0.667. Hue
    // 350° against target 10° counts as 340° apart and gives 0.
    const double ratio = std::fabs(hueDeg - targetDeg) / window;
    return 1.0 - (std::isnan(ratio) ? 1.0 : std::min(ratio, 1.0));
}

bool InDegrees(const Bin& b, double lo, double hi) {
    const double deg = HueDegrees(b.h);
    return deg >= lo && deg <= hi;
}

bool CoolBin(const Bin& b) {
    const double deg = HueDegrees(b.h);
    return deg >= 120.0 && deg < 330.0;
}

Rgb FromHsv(double h, double s, double v) {
    Rgb c = HsvToRgb({h, s, v});
    c.weight = 0.0;
    return c;
}

// Rebuilds positions 2 to 4 from three source picks: A, a bright pale bin at 20–58°; B, a bright
// pale bin at 55–110°; and C, a saturated bin at 58–102°. Each search leaves out the earlier
// finds. A and C are required, and nothing is written if either misses, while B is optional.
// Positions 0 and 1 are never touched, and bins[3] keeps its old bin when B misses.
bool BranchCoolLed(std::vector<Rgb>* palette, std::vector<Bin>* bins, const std::vector<Bin>& source) {
    std::vector<int32_t> found;
    const int32_t a = SearchSource(
        source, found, [](const Bin& b) { return InDegrees(b, 20, 58) && b.v >= 0.78 && b.s >= 0.04 && b.s <= 0.35; },
        [](const Bin& b) {
            return 0.2 * BaseBinScore(b) + 0.42 * b.v + 0.18 * (1.0 - b.s) + 0.2 * Near(HueDegrees(b.h), 32, 24);
        });
    if (a >= 0) found.push_back(a);
    const int32_t bIndex = SearchSource(
        source, found, [](const Bin& b) { return InDegrees(b, 55, 110) && b.v >= 0.78 && b.s >= 0.08 && b.s <= 0.42; },
        [](const Bin& b) {
            return 0.16 * BaseBinScore(b) + 0.4 * b.v + 0.16 * (1.0 - b.s) + 0.28 * Near(HueDegrees(b.h), 82, 26);
        });
    if (bIndex >= 0) found.push_back(bIndex);
    const int32_t c = SearchSource(
        source, found, [](const Bin& b) { return InDegrees(b, 58, 102) && b.v >= 0.55 && b.s >= 0.28; },
        [](const Bin& b) {
            return 0.18 * BaseBinScore(b) + 0.26 * b.v + 0.28 * b.s + 0.28 * Near(HueDegrees(b.h), 82, 24);
        });
    if (a < 0 || c < 0) return false;
    const Bin& A = source[static_cast<size_t>(a)];
    const Bin& C = source[static_cast<size_t>(c)];
    Rgb x;
    if (bIndex >= 0) {
        x = BinRepresentativeRgb(source[static_cast<size_t>(bIndex)]);
    } else {
        // Without B, position 3 is mixed 78% of the way from A's hue toward C's. Example: A.s=0.2
        // and C.s=0.5 give (0.11+0.225)*0.45+0.18 ≈ 0.331 saturation. The value is the largest of
        // C.v+0.1, A.v+0.04 and 0.88, capped at 0.97.
        x = FromHsv(Mix(A.h, C.h, 0.78), std::clamp((0.55 * A.s + 0.45 * C.s) * 0.45 + 0.18, 0.18, 0.38),
                    std::min(0.97, std::max({C.v + 0.1, A.v + 0.04, 0.88})));
    }
    (*bins)[2] = A;
    (*bins)[4] = C;
    if (bIndex >= 0) (*bins)[3] = source[static_cast<size_t>(bIndex)];
    (*palette)[2] = BinRepresentativeRgb(A);
    (*palette)[3] = x;
    (*palette)[4] = FromHsv(C.h, std::clamp(C.s, 0.4, 1.0), std::clamp(C.v, 0.78, 1.0));
    return true;
}

// Fires only when at least four palette bins lie at 40–115°, their hue spread is 12–34°, and one
// end looks weak. That means either the first bin is in range but more than 0.12 darker than the
// brightest, or the last bin is out of range or more than 0.22 darker. Five source picks inside
// the spread widened by 8° then follow, and any miss returns false before anything is written.
bool BranchYellowGreenRun(std::vector<Rgb>* palette, std::vector<Bin>* bins, const std::vector<Bin>& source) {
    int n = 0;
    double minH = 1.0, maxH = 0.0, maxV = 0.0;
    for (const Bin& b : *bins) {
        if (!InDegrees(b, 40, 115)) continue;
        ++n;
        minH = std::min(minH, b.h);
        maxH = std::max(maxH, b.h);
        maxV = std::max(maxV, b.v);
    }
    const double span = maxH - minH;
    const double spanDeg = std::max(360.0 * span, 0.0);
    const Bin& first = (*bins)[0];
    const Bin& last = (*bins)[4];
    const bool darkHead = InDegrees(first, 40, 115) && maxV > first.v + 0.12;
    const bool tailFlag = !InDegrees(last, 40, 115) || maxV > last.v + 0.22;
    if (!(n >= 4 && spanDeg >= 12.0 && spanDeg <= 34.0 && (darkHead || tailFlag))) return false;
    // Targets inside the spread: with minH at 60° and maxH at 80° (span 20°), T08 is 61.6°, T24 is
    // 64.8°, T32 is 66.4° and Thi is 83.6°. Thi lies past the spread by 18% of it and is capped at
    // a full turn.
    const double Thi = std::min(maxH + 0.18 * span, 1.0);
    const double T32 = minH + 0.32 * span;
    const double T24 = minH + 0.24 * span;
    const double T08 = minH + 0.08 * span;
    const auto run = [=](const Bin& b) { return b.h >= minH - 8.0 / 360.0 && b.h <= maxH + 8.0 / 360.0; };
    const auto near = [](const Bin& b, double target, double window) {
        return Near(HueDegrees(b.h), 360.0 * Wrap01(target), window);
    };
    std::vector<int32_t> set;
    const int32_t p1 = SearchSource(
        source, set, [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.16, 0.78) && b.s >= 0.26; },
        [](const Bin& b) { return 0.18 * BaseBinScore(b) + 0.34 * b.v + 0.24 * b.s; });
    if (p1 < 0) return false;
    set.push_back(p1);
    const int32_t p2 = SearchSource(
        source, set, [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.14, 0.8) && b.s >= 0.44; },
        [](const Bin& b) { return 0.22 * BaseBinScore(b) + 0.28 * b.v + 0.26 * b.s; });
    if (p2 < 0) return false;
    set.push_back(p2);
    const int32_t p3 = SearchSource(
        source, set, [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.1, 0.82) && b.s >= 0.58; },
        [](const Bin& b) { return 0.24 * BaseBinScore(b) + 0.24 * b.v + 0.28 * b.s; });
    if (p3 < 0) return false;
    set.push_back(p3);
    const int32_t p4 = SearchSource(
        source, set,
        [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.14, 0.8) && b.s >= 0.18 && b.s <= 0.62; },
        [&](const Bin& b) {
            return 0.16 * BaseBinScore(b) + 0.4 * b.v + 0.18 * (1.0 - b.s) + 0.26 * near(b, T24, 16);
        });
    if (p4 < 0) return false;
    set.push_back(p4);
    const int32_t p5 = SearchSource(
        source, set,
        [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.12, 0.8) && b.s >= 0.1 && b.s <= 0.44; },
        [&](const Bin& b) {
            return 0.12 * BaseBinScore(b) + 0.5 * b.v + 0.16 * (1.0 - b.s) + 0.22 * near(b, Thi, 18);
        });
    if (p5 < 0) return false;

    // In a second pass, q1 re-picks the head toward Thi, and q2 and q3 re-pick positions 1 and 2
    // toward T32 and T08. Each of these may miss and then falls back to its first-pass bin. q1
    // does not exclude p1, so p1 may win again.
    const int32_t q1 = SearchSource(
        source, {p2, p3, p4, p5},
        [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.1, 0.82) && b.s >= 0.38; },
        [&](const Bin& b) { return 0.18 * BaseBinScore(b) + 0.34 * b.v + 0.22 * b.s + 0.26 * near(b, Thi, 16); });
    const int32_t head = q1 >= 0 ? q1 : p1;
    const int32_t q2 = SearchSource(
        source, {head, p3, p4, p5},
        [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.12, 0.82) && b.s >= 0.44; },
        [&](const Bin& b) { return 0.22 * BaseBinScore(b) + 0.28 * b.v + 0.24 * b.s + 0.26 * near(b, T32, 14); });
    // The low pick excludes p2, not q2: positions 1 and 2 may then hold the
    // same bin.
    const int32_t q3 = SearchSource(
        source, {head, p2, p4, p5},
        [&](const Bin& b) { return run(b) && b.v >= std::max(maxV - 0.08, 0.84) && b.s >= 0.58; },
        [&](const Bin& b) { return 0.24 * BaseBinScore(b) + 0.26 * b.v + 0.24 * b.s + 0.26 * near(b, T08, 12); });
    const auto at = [&](int32_t i) { return source[static_cast<size_t>(i)]; };
    (*bins)[0] = at(head);
    (*bins)[1] = at(q2 >= 0 ? q2 : p2);
    (*bins)[2] = at(q3 >= 0 ? q3 : p3);
    (*bins)[3] = at(p4);
    (*bins)[4] = at(p5);
    for (size_t i = 0; i < 5; ++i) (*palette)[i] = BinRepresentativeRgb((*bins)[i]);
    return true;
}

// Acts only when the last palette bin's value is below 0.55. The search excludes nothing, so the
// new tail may repeat a bin already used at another position.
void BranchDimTail(std::vector<Rgb>* palette, std::vector<Bin>* bins, const std::vector<Bin>& source) {
    if (!((*bins)[4].v < 0.55)) return;
    const int32_t tail = SearchSource(
        source, {}, [](const Bin& b) { return InDegrees(b, 55, 110) && b.v >= 0.78 && b.s >= 0.08 && b.s <= 0.42; },
        [](const Bin& b) {
            return 0.16 * BaseBinScore(b) + 0.46 * b.v + 0.14 * (1.0 - b.s) + 0.24 * Near(HueDegrees(b.h), 84, 28);
        });
    if (tail < 0) return;
    (*bins)[4] = source[static_cast<size_t>(tail)];
    (*palette)[4] = BinRepresentativeRgb((*bins)[4]);
}

}  // namespace

Rgb BinRepresentativeRgb(const Bin& bin) { return FromHsv(bin.h, bin.s, bin.v); }

// Runs only for a five-entry palette whose 40–115° source bins hold at least 0.34 of the total
// base score; for example, 3.5 of 10 passes. The branches are tried in order, and the first that
// succeeds ends the call: the cool-led branch only when palette bins 0 and 1 are both at 120–330°,
// then the yellow-green run, then the dim tail. A failing branch writes nothing.
void ApplyDominantYellowGreenFamilyRepresentative(std::vector<Rgb>* palette, std::vector<Bin>* paletteBins,
                                                  const std::vector<Bin>& source) {
    if (palette->size() != 5 || paletteBins->size() != 5 || source.empty()) return;
    double total = 0.0, yg = 0.0;
    for (const Bin& b : source) {
        const double base = BaseBinScore(b);
        total += base;
        if (InDegrees(b, 40, 115)) yg += base;
    }
    if (!(total > 1e-12 && yg / total >= 0.34)) return;
    if (CoolBin((*paletteBins)[0]) && CoolBin((*paletteBins)[1]) && BranchCoolLed(palette, paletteBins, source)) return;
    if (BranchYellowGreenRun(palette, paletteBins, source)) return;
    BranchDimTail(palette, paletteBins, source);
}

// A kWarmStrong bin already at 16–34° with saturation ≥ 0.68 and value ≥ 0.9 keeps its own colour.
// Otherwise a qualifying peak (14–32°, at least 0.03 more saturated, at most 0.01 darker) wins
// over any source candidate. A candidate must lie at 14–34°, within 0.05 by HueDistance, be at
// most 0.01 less saturated and at most 0.03 darker, and carry at least 0.18 of the bin's base
// score. That base score is floored at 1e-12 to avoid a zero divisor.
void ApplyRoleSourceRepresentative(std::vector<Rgb>* palette, const std::vector<Bin>& paletteBins,
                                   const std::vector<PaletteRole>& roles, const std::vector<Bin>& source) {
    if (palette->empty() || paletteBins.size() != palette->size() || roles.size() != palette->size()) return;
    for (size_t i = 0; i < palette->size(); ++i) {
        if (roles[i] != PaletteRole::kWarmStrong) continue;
        const Bin& b = paletteBins[i];
        const double h = b.h, s = b.s, v = b.v;
        if (InDegrees(b, 16, 34) && s >= 0.68 && v >= 0.9) {
            (*palette)[i] = BinRepresentativeRgb(b);
            continue;
        }
        const double peakDeg = HueDegrees(b.peakH);
        const bool peak = peakDeg >= 14.0 && peakDeg <= 32.0 && b.peakS >= s + 0.03 && b.peakV >= v - 0.01;
        const double ownBase = std::max(BaseBinScore(b), 1e-12);
        const Bin* candidate = nullptr;
        double candidateScore = -INFINITY;
        for (const Bin& c : source) {
            const double d = HueDistance(c.h, h);
            if (!(InDegrees(c, 14, 34) && d <= 0.05 && c.s >= s - 0.01 && c.v >= v - 0.03 &&
                  BaseBinScore(c) / ownBase >= 0.18)) {
                continue;
            }
            const double score = 0.55 * BaseBinScore(c) + 0.26 * c.s + 0.14 * c.v - 0.6 * d;
            if (score > candidateScore) {
                candidateScore = score;
                candidate = &c;
            }
        }
        if (peak) {
            // Example: a peak 0.1 more saturated and 0.05 brighter gives t = 0.08+0.42+0.0225 ≈
            // 0.52, inside the 0.38–0.72 clamp. Hue, saturation and value therefore move about
            // halfway toward the peak.
            const double t = std::clamp((b.peakS - s) * 0.8 + 0.42 + 0.45 * std::max(b.peakV - v, 0.0), 0.38, 0.72);
            (*palette)[i] = FromHsv(Mix(h, b.peakH, t), s * (1.0 - t) + b.peakS * t, v * (1.0 - t) + b.peakV * t);
        } else if (candidate != nullptr) {
            const Bin& c = *candidate;
            // Example: a candidate 0.1 more saturated and no brighter gives t = 0.055+0.3 = 0.355,
            // inside the 0.28–0.58 clamp.
            const double t =
                std::clamp(0.55 * std::max(c.s - s, 0.0) + 0.3 + 0.3 * std::max(c.v - v, 0.0), 0.28, 0.58);
            (*palette)[i] = FromHsv(Mix(h, c.h, t), s * (1.0 - t) + c.s * t, v * (1.0 - t) + c.v * t);
        } else {
            (*palette)[i] = BinRepresentativeRgb(b);
        }
    }
}

// Finds the largest family of palette hues within 24° of one entry, and gates on a bright,
// saturated corridor with weak entries. It then rebuilds the palette along that corridor from
// source picks: head, mid and core are required, while bridge and tail are optional. On success,
// positions 1 and 2 take the mid and core bins, and positions 0, 3 and 4 are mixed in HSV from the
// picks.
void ApplyPickedCorridorCompletion(std::vector<Rgb>* palette, std::vector<Bin>* picked,
                                   const std::vector<Bin>& sourceBins) {
    if (palette->size() != 5 || picked->size() != 5) return;
    Hsv c[5];
    for (size_t k = 0; k < 5; ++k) c[k] = RgbToHsv((*palette)[k]);

    int family = 0;
    double minH = 1.0, maxH = 0.0, maxV = 0.0, span = 0.0, avgS = 0.0, avgV = 0.0;
    for (int i = 0; i < 5; ++i) {
        int count = 0;
        double lo = 1.0, hi = -1.0, topV = 0.0, sumS = 0.0, sumV = 0.0;
        for (int j = 0; j < 5; ++j) {
            const double step = Step(c[i].h, c[j].h);
            if (!(std::fabs(step) <= 24.0 / 360.0)) continue;
            ++count;
            lo = std::min(lo, step);
            hi = std::max(hi, step);
            topV = std::max(topV, c[j].v);
            sumS += c[j].s;
            sumV += c[j].v;
        }
        const double extent = std::max((hi - lo) * 360.0, 0.0);
        // Each entry's family counts every entry, itself included, within 24° of it. A later entry
        // replaces the best only with more members, then with an extent narrower by more than
        // 1e-6, then with a brighter top value. Example: hues 60, 70, 75, 80 and 200 give four
        // members and a 20° extent at both 60 and 70, and the tie keeps entry 0.
        const bool better = i == 0 || count > family ||
                            (count == family && extent < span - 1e-6) ||
                            (count == family && std::fabs(extent - span) <= 1e-6 && topV > maxV);
        if (!better) continue;
        family = count;
        minH = Wrap01(c[i].h + lo);
        maxH = Wrap01(c[i].h + hi);
        maxV = topV;
        span = extent;
        avgS = count > 0 ? sumS / count : 0.0;
        avgV = count > 0 ? sumV / count : 0.0;
    }
    // Besides these gates, the trigger needs either entry 3 to be more than 0.08 below the top
    // value while its saturation is above 0.55, or both entries 0 and 4 to be more than 0.1 below
    // the top value.
    if (!(family >= 4 && span >= 10.0 && span <= 48.0 && avgS >= 0.24 && avgV >= 0.58)) return;
    const bool weakHead = maxV > c[0].v + 0.1;
    const bool weakBridge = maxV > c[3].v + 0.08 && c[3].s > 0.55;
    const bool weakTail = maxV > c[4].v + 0.1;
    if (!(weakBridge || (weakHead && weakTail))) return;
    HueDebugLog(
        "picked-corridor trigger family=%d weak_head=%d weak_bridge=%d weak_tail=%d structural_gap=%d min_h=%.1f "
        "max_h=%.1f max_v=%.3f span=%.1f avg_s=%.3f avg_v=%.3f",
        family, weakHead ? 1 : 0, weakBridge ? 1 : 0, weakTail ? 1 : 0, 1, minH * 360.0, maxH * 360.0, maxV, span,
        avgS, avgV);

    // pos(f) is the point at fraction f along the corridor. The width is floored at 4° so that the
    // targets stay apart when minH and maxH nearly meet. Example: a corridor from 60° to 80° puts
    // pos(0.44) at 68.8° and pos(0.24) at 64.8°.
    const double w = std::max(maxH - minH, 4.0 / 360.0);
    const auto pos = [&](double f) { return minH + f * w; };
    const auto inCorridor = [&](const Bin& b) { return b.h >= minH - 8.0 / 360.0 && b.h <= maxH + 8.0 / 360.0; };
    struct Role {
        double target, window, a, bv, cs;
        bool invertS;
        double dh;
    };
    // A role's score weighs base score, value, saturation (or its complement when invertS is set)
    // and hue nearness. delta is a plain difference of wrapped degrees, so targets near 0° and
    // 360° are not treated as close.
    const auto score = [](const Role& r) {
        return [r](const Bin& b) {
            const double delta = std::fabs(Wrap01(b.h) * 360.0 - Wrap01(r.target) * 360.0);
            return r.a * BaseBinScore(b) + r.bv * b.v + r.cs * (r.invertS ? 1.0 - b.s : b.s) +
                   r.dh * Near(delta, 0.0, r.window);
        };
    };
    std::vector<int32_t> used;
    // The head comes from the upper part of the corridor (from pos(0.34)), must be bright, and
    // needs saturation of 0.34–0.72. A looser retry drops the hue floor and the saturation
    // ceiling.
    int32_t head = SearchSource(
        sourceBins, used,
        [&](const Bin& b) {
            return inCorridor(b) && b.h >= pos(0.34) && b.v >= std::max(maxV - 0.14, 0.8) && b.s >= 0.34 && b.s <= 0.72;
        },
        score({pos(0.44), 14, 0.1, 0.28, 0.28, false, 0.34}));
    if (head < 0) {
        head = SearchSource(
            sourceBins, used,
            [&](const Bin& b) { return inCorridor(b) && b.v >= std::max(maxV - 0.14, 0.8) && b.s >= 0.26; },
            score({pos(0.44), 18, 0.16, 0.34, 0.22, false, 0.28}));
    }
    // With no head, positions 0, 3 and 4 are built from the HSV of entries 1, 2 and 4, and the
    // call ends. The picked bins and positions 1 and 2 are left as they were.
    if (head < 0) {
        HueDebugLog("picked-corridor head-miss corridor min_h=%.1f max_h=%.1f high_h=%.1f", minH * 360.0, maxH * 360.0,
                    Wrap01(pos(0.44)) * 360.0);
        Hsv hd, br, tl;
        hd.h = Mix(c[4].h, c[2].h, 0.1);
        hd.s = std::clamp(std::max(c[4].s + 0.3, c[2].s - 0.1), 0.58, 0.78);
        hd.v = std::clamp(std::max(c[4].v + 0.12, c[2].v + 0.02), 0.92, 0.98);
        br.h = Mix(c[2].h, c[4].h, 0.56);
        br.s = std::clamp(0.58 * c[4].s + (1.0 - 0.58) * c[2].s - 0.06, 0.34, 0.62);
        br.v = std::clamp(std::max(c[4].v + 0.08, c[1].v + 0.05), 0.88, 0.98);
        tl.h = Mix(br.h, hd.h, 0.72);
        tl.s = std::clamp(0.24 * hd.s + 0.76 * br.s - 0.1, 0.22, 0.42);
        tl.v = std::clamp(std::max(hd.v + 0.01, br.v + 0.06), 0.92, 0.98);
        (*palette)[0] = FromHsv(hd.h, hd.s, hd.v);
        (*palette)[3] = FromHsv(br.h, br.s, br.v);
        (*palette)[4] = FromHsv(tl.h, tl.s, tl.v);
        HueDebugLog("picked-corridor palette-fallback synthetic_head=1 synthetic_bridge=1 synthetic_tail=1");
        return;
    }
    used.push_back(head);
    // Mid and core come from the lower part of the corridor and must be very bright and saturated.
    // A miss on either ends the call with only a log line written.
    const int32_t mid = SearchSource(
        sourceBins, used,
        [&](const Bin& b) { return inCorridor(b) && b.h <= pos(0.24) && b.v >= std::max(maxV - 0.08, 0.84) && b.s >= 0.58; },
        score({pos(0.1), 12, 0.16, 0.34, 0.22, false, 0.28}));
    if (mid < 0) {
        HueDebugLog("picked-corridor mid-miss head=%d mid_h=%.1f", head, Wrap01(pos(0.1)) * 360.0);
        return;
    }
    used.push_back(mid);
    const int32_t core = SearchSource(
        sourceBins, used,
        [&](const Bin& b) { return inCorridor(b) && b.h <= pos(0.3) && b.v >= std::max(maxV - 0.12, 0.78) && b.s >= 0.46; },
        score({pos(0.02), 12, 0.16, 0.2, 0.28, false, 0.36}));
    if (core < 0) {
        HueDebugLog("picked-corridor core-miss head=%d mid=%d core_h=%.1f", head, mid, Wrap01(pos(0.02)) * 360.0);
        return;
    }
    used.push_back(core);
    const int32_t bridge = SearchSource(
        sourceBins, used,
        [&](const Bin& b) {
            return inCorridor(b) && b.h >= pos(0.1) && b.h <= pos(0.42) && b.v >= std::max(maxV - 0.12, 0.82) &&
                   b.s >= 0.18 && b.s <= 0.58;
        },
        score({pos(0.22), 14, 0.14, 0.42, 0.18, true, 0.26}));
    if (bridge < 0) {
        HueDebugLog("picked-corridor bridge-miss head=%d mid=%d core=%d pale_h=%.1f", head, mid, core,
                    Wrap01(pos(0.22)) * 360.0);
    } else {
        used.push_back(bridge);
    }
    const int32_t tail = SearchSource(
        sourceBins, used,
        [&](const Bin& b) {
            return inCorridor(b) && b.h >= pos(0.52) && b.v >= std::max(maxV - 0.12, 0.8) && b.s >= 0.1 && b.s <= 0.4;
        },
        score({maxH, 16, 0.1, 0.38, 0.22, true, 0.3}));
    if (tail < 0) {
        HueDebugLog("picked-corridor tail-miss head=%d mid=%d core=%d bridge=%d high_h=%.1f", head, mid, core, bridge,
                    Wrap01(maxH) * 360.0);
    }
    const auto at = [&](int32_t i) -> const Bin& { return sourceBins[static_cast<size_t>(i)]; };
    const Bin& H = at(head);
    const Bin& M = at(mid);
    const Bin& C = at(core);
    double hB, sB, vB;
    if (bridge >= 0) {
        hB = at(bridge).h, sB = at(bridge).s, vB = at(bridge).v;
    } else {
        hB = Mix(C.h, H.h, 0.52);
        sB = std::clamp(0.52 * M.s + 0.48 * C.s - 0.16, 0.24, 0.58);
        vB = std::min(0.98, std::max({0.88, C.v + 0.02, M.v + 0.05}));
    }
    double hT, sT, vT;
    if (tail >= 0) {
        hT = at(tail).h, sT = at(tail).s, vT = at(tail).v;
    } else {
        hT = Mix(hB, H.h, 0.82);
        sT = std::clamp(0.3 * H.s + 0.7 * sB - 0.1, 0.18, 0.42);
        vT = std::min(0.98, std::max({0.92, H.v + 0.02, vB + 0.1}));
    }
    // P, Q and R become positions 0, 3 and 4 and are built even when bridge and tail bins were
    // found. Their saturations and values are clamped into fixed bands.
    const Rgb P = FromHsv(Mix(H.h, hT, 0.34), std::clamp(std::max({sT + 0.18, M.s - 0.06, H.s + 0.1}), 0.46, 0.74),
                          std::clamp(std::max({vB + 0.03, M.v, H.v + 0.07}), 0.87, 0.96));
    const Rgb Q = FromHsv(Mix(hB, C.h, 0.26),
                          std::clamp(std::max(0.3 * (0.35 * sT + 0.65 * C.s) + 0.34, sB + 0.12), 0.34, 0.52),
                          std::clamp(std::max(vT + 0.03, vB + 0.09), 0.89, 0.97));
    const Rgb R = FromHsv(Mix(hT, H.h, 0.22), std::clamp(std::max(sB - 0.02, sT + 0.1), 0.28, 0.42),
                          std::clamp(std::max({H.v + 0.05, vB + 0.08, vT + 0.11}), 0.9, 0.98));
    HueDebugLog(
        "picked-corridor picks head=%d mid=%d core=%d bridge=%d tail=%d synthetic_bridge=%d synthetic_tail=%d", head,
        mid, core, bridge, tail, bridge < 0 ? 1 : 0, tail < 0 ? 1 : 0);
    const Bin headBin = H, midBin = M, coreBin = C;
    (*picked)[0] = headBin;
    (*picked)[1] = midBin;
    (*picked)[2] = coreBin;
    // When the bridge or tail was synthesized, picked keeps the old bin at that position, while
    // the palette entry there is still replaced.
    if (bridge >= 0) (*picked)[3] = at(bridge);
    if (tail >= 0) (*picked)[4] = at(tail);
    (*palette)[0] = P;
    (*palette)[1] = BinRepresentativeRgb((*picked)[1]);
    (*palette)[2] = BinRepresentativeRgb((*picked)[2]);
    (*palette)[3] = Q;
    (*palette)[4] = R;
}

}  // namespace hue_reverse
