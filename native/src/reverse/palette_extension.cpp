/*
 * Grows a short palette to an exact length. Each input becomes an ExtColor carrying CIELUV,
 * LCh(uv) with hue in turns, xy, max-channel brightness and a Robertson temperature; colours
 * within ΔE 10 are merged, then those off the black-body locus go through HuePath, or all colours
 * go through LocusPath when none are off it. Both paths fill interior gaps as FitItemsInGaps
 * allots, then step outward from the ends, and every result is finally set to the inputs' mean
 * brightness.
 */
#include "reverse/palette_extension.h"

#include <algorithm>
#include <cmath>

#include "picker/color_temperature.h"
#include "reverse/color_conversions.h"

namespace hue_reverse {

namespace {

// u′ and v′ of the reference white in the CIELUV formulas used by both conversions below.
constexpr double kRefU = 0.19783982482140777;
constexpr double kRefV = 0.4683363029324097;

using hue_recovered::RobertsonTable;

// Clamping to [1666.67, 100000] K keeps mired in [10, 600]; e.g. 2500 K is 400 mired, and KelvinOf
// sends anything under 10 mired to 100000 K.
double MiredOf(double kelvin) { return 1e6 / std::clamp(kelvin, 1666.6666666666667, 100000.0); }
double KelvinOf(double mired) { return mired < 10.0 ? 100000.0 : 1e6 / std::min(mired, 600.0); }

// A zero or NaN denominator gives (0, 0), as the negated test also fails on NaN.
Point Uv1960(const Point& xy) {
    const double d = 12.0 * xy.y - 2.0 * xy.x + 3.0;
    if (!(std::fabs(d) > 1e-12)) return {0.0, 0.0};
    return {4.0 * xy.x / d, 6.0 * xy.y / d};
}

struct Bracket {
    size_t lo;
    size_t hi;
    double mired;
};

// Robertson's estimate between the first line the point is not above and the
// one before it.
Bracket RobertsonBracket(double u, double v, const RobertsonTable& lines) {
    // With the point above every line, both indices stay on the last one.
    size_t hi = lines.size() - 1;
    size_t lo = hi;
    for (size_t i = 0; i < lines.size(); ++i) {
        if ((v - lines[i].v) - (u - lines[i].u) * lines[i].t <= 0.0) {
            hi = i;
            lo = i == 0 ? 0 : i - 1;
            break;
        }
    }
    // a and b are normalised signed distances to the two lines, and f is where the zero crossing
    // lies: a = 0.003, b = -0.001 gives f = 0.75. When lo equals hi, a equals b, so f = 0.5
    // returns that line's own mired.
    const double a = ((v - lines[lo].v) - (u - lines[lo].u) * lines[lo].t) / std::sqrt(1.0 + lines[lo].t * lines[lo].t);
    const double b = ((v - lines[hi].v) - (u - lines[hi].u) * lines[hi].t) / std::sqrt(1.0 + lines[hi].t * lines[hi].t);
    const double f = std::fabs(a - b) <= 1e-12 ? 0.5 : a / (a - b);
    return {lo, hi, (1.0 - f) * lines[lo].mired + f * lines[hi].mired};
}

double KelvinOfXy(const Point& xy) {
    // Outside the triangle x, y ≥ 0, x + y ≤ 1 the temperature is 0.
    if (xy.x < 0.0 || xy.y < 0.0 || xy.x + xy.y > 1.0) return 0.0;
    const Point uv = Uv1960(xy);
    const RobertsonTable& lines = hue_recovered::RobertsonIsotemperatureLines();
    const Bracket b = RobertsonBracket(uv.x, uv.y, lines);
    double m = b.mired;
    const double mlo = lines[b.lo].mired, mhi = lines[b.hi].mired;
    const double g = mhi > mlo && mlo <= m && m <= mhi ? (m - mlo) / (mhi - mlo) : 0.0;
    const double uL = (1.0 - g) * lines[b.lo].u + g * lines[b.hi].u;
    const double vL = (1.0 - g) * lines[b.lo].v + g * lines[b.hi].v;
    // For colours below the locus point (uL, vL) at that temperature, the estimate leans toward
    // the one from RobertsonBlendLines by w, linear from 0 at distance 0.001 to 1 at 0.01;
    // distance 0.0055 gives w = 0.5.
    if (vL > uv.y) {
        const double dist = std::sqrt((uv.x - uL) * (uv.x - uL) + (uv.y - vL) * (uv.y - vL));
        const double m2 = RobertsonBracket(uv.x, uv.y, hue_recovered::RobertsonBlendLines()).mired;
        const double w = dist <= 0.001 ? 0.0 : dist >= 0.01 ? 1.0 : (dist - 0.001) / 0.009;
        m = (1.0 - w) * m + w * m2;
    }
    return KelvinOf(m);
}

double DeltaE(const ExtColor& a, const ExtColor& b) {
    return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.u - b.u) * (a.u - b.u) + (a.v - b.v) * (a.v - b.v));
}

Rgb WithWeight(Rgb c, double weight) {
    c.weight = weight;
    return c;
}

void HuePath(std::vector<ExtColor>* list, int target) {
    const int n = static_cast<int>(list->size());
    if (n >= 2 && target > n) {
        // Interior fill needs two colours; a gap takes an item only if its ΔE pieces stay at least
        // 10.
        std::vector<double> gaps;
        for (int i = 0; i + 1 < n; ++i) gaps.push_back(DeltaE((*list)[i], (*list)[i + 1]));
        std::vector<int> counts;
        FitItemsInGaps(gaps, &counts, target - n, 10.0);
        // Pairs go from the end so insertions never shift the pairs still to visit.
        for (int i = n - 2; i >= 0; --i) {
            const int k = counts[static_cast<size_t>(i)];
            if (k <= 0) continue;
            const ExtColor a = (*list)[static_cast<size_t>(i)];
            const ExtColor b = (*list)[static_cast<size_t>(i) + 1];
            // Taken the shorter way round: 0.9 to 0.1 steps +0.2, not -0.8.
            double dh = Wrap01(b.lch.h - a.lch.h);
            if (dh > 0.5) dh -= 1.0;
            const double cMax = std::max(a.lch.C, b.lch.C);
            // s weights hue-swept polar interpolation against a straight line in the uv plane; it
            // is 0 when either end is grey, so no hue sweep starts from a colourless end, and
            // chroma 20 against 80 gives 0.25^0.8 ≈ 0.33.
            const double s = cMax > 0.0 ? std::pow(std::min(a.lch.C, b.lch.C) / cMax, 0.8) : 0.0;
            for (int j = 1; j <= k; ++j) {
                const double t = static_cast<double>(j) / (k + 1);
                const double L = (1.0 - t) * a.lch.L + t * b.lch.L;
                const double C = (1.0 - t) * a.lch.C + t * b.lch.C;
                const double h = Wrap01(a.lch.h + t * dh);
                const double sx = (1.0 - t) * a.lch.C * std::cos(kTwoPi * a.lch.h) + t * b.lch.C * std::cos(kTwoPi * b.lch.h);
                const double sy = (1.0 - t) * a.lch.C * std::sin(kTwoPi * a.lch.h) + t * b.lch.C * std::sin(kTwoPi * b.lch.h);
                const double p = s * C * std::cos(kTwoPi * h) + (1.0 - s) * sx;
                const double q = s * C * std::sin(kTwoPi * h) + (1.0 - s) * sy;
                const Rgb colour = LChuvToRgbSoft({L, std::sqrt(p * p + q * q), Wrap01(std::atan2(q, p) / kTwoPi)});
                InsertExtColor(list, i + j, colour, (1.0 - t) * a.weight + t * b.weight);
            }
        }
    }
    // Colours the interior fill could not place, or all of them for a single colour, go at the
    // ends with that end's L, C and weight, hue stepping 0.0375 turn each.
    const int size = static_cast<int>(list->size());
    if (size == 0 || target - size <= 0) return;
    const int r = target - size;
    const ExtColor first = list->front();
    const ExtColor last = list->back();
    // Each end steps away from its neighbour: forward in hue if it lies ahead the short way round,
    // else backward; a lone colour steps up at the front and down at the back.
    const auto stepFor = [&](double d) { return d < -0.5 || (d >= 0.0 && d <= 0.5) ? 0.0375 : -0.0375; };
    double front = 0.0375, back = -0.0375;
    if (size > 1) {
        front = stepFor(first.lch.h - (*list)[1].lch.h);
        back = stepFor(last.lch.h - (*list)[static_cast<size_t>(size) - 2].lch.h);
    }
    // The front takes the larger half: r = 3 puts two before and one after, with the largest step
    // first.
    const int frontCount = (r + 1) / 2;
    for (int j = 1; j <= frontCount && static_cast<int>(list->size()) < target; ++j) {
        InsertExtColor(list, 0, LChuvToRgbSoft({first.lch.L, first.lch.C, Wrap01(first.lch.h + j * front)}), first.weight);
    }
    for (int j = 1; static_cast<int>(list->size()) < target; ++j) {
        InsertExtColor(list, static_cast<int>(list->size()),
                       LChuvToRgbSoft({last.lch.L, last.lch.C, Wrap01(last.lch.h + j * back)}), last.weight);
    }
}

Rgb LocusColour(double mired, double brightness) {
    return ConvertWarpXyToRgb2021(PlankianLocusFromTemperature(KelvinOf(mired), 0.0), brightness);
}

// Expects a list sorted by decreasing kelvin so mired gaps are positive; a gap below 40 mired gets
// no colour, as each piece must reach 20.
void LocusPath(std::vector<ExtColor>* list, int target) {
    const int n = static_cast<int>(list->size());
    if (n >= 2 && target > n) {
        std::vector<double> gaps;
        for (int i = 0; i + 1 < n; ++i) gaps.push_back(MiredOf((*list)[i + 1].kelvin) - MiredOf((*list)[i].kelvin));
        std::vector<int> counts;
        FitItemsInGaps(gaps, &counts, target - n, 20.0);
        for (int i = n - 2; i >= 0; --i) {
            const int k = counts[static_cast<size_t>(i)];
            if (k <= 0) continue;
            const ExtColor a = (*list)[static_cast<size_t>(i)];
            const ExtColor b = (*list)[static_cast<size_t>(i) + 1];
            const double ma = MiredOf(a.kelvin), mb = MiredOf(b.kelvin);
            for (int j = 1; j <= k; ++j) {
                const double t = static_cast<double>(j) / (k + 1);
                InsertExtColor(list, i + j, LocusColour((1.0 - t) * ma + t * mb, (1.0 - t) * a.brightness + t * b.brightness),
                               (1.0 - t) * a.weight + t * b.weight);
            }
        }
    }
    const int size = static_cast<int>(list->size());
    if (size == 0 || target - size <= 0) return;
    const int r = target - size;
    // Ends grow 27 mired per colour, lower at the front and higher at the back, with that end's
    // brightness and the mean of the original end weights.
    double mFront = MiredOf(list->front().kelvin);
    double mBack = MiredOf(list->back().kelvin);
    const double weight = (list->front().weight + list->back().weight) / 2.0;
    const double frontBrightness = list->front().brightness;
    const double backBrightness = list->back().brightness;
    for (int j = 0; j < r; ++j) {
        const double lo = mFront - 27.0;
        const double hi = mBack + 27.0;
        bool cool;
        // A front step below 153.85 mired goes to the back instead, one up to 370.37 goes to the
        // front, and beyond that the sides alternate starting at the front; front 250 inserts 223
        // in front, while front 170 grows the back.
        if (lo < 153.84615384615384) {
            cool = false;
        } else if (lo < 370.3703703703704) {
            cool = true;
        } else {
            cool = j % 2 == 0;
        }
        if (cool) {
            mFront = lo;
            InsertExtColor(list, 0, LocusColour(lo, frontBrightness), weight);
        } else {
            mBack = hi;
            InsertExtColor(list, static_cast<int>(list->size()), LocusColour(hi, backBrightness), weight);
        }
    }
}

}  // namespace

// sRGB to XYZ to CIELUV with the CIE ε and κ constants; black keeps u = v = 0 and hue 0, and
// kelvin is 0 for xy outside the triangle.
ExtColor ConvertToExtColor(const Rgb& rgb) {
    ExtColor e;
    const double R = DecodeSrgb(rgb.r), G = DecodeSrgb(rgb.g), B = DecodeSrgb(rgb.b);
    const double X = 0.4124564 * R + 0.3575761 * G + 0.1804375 * B;
    const double Y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
    const double Z = 0.0193339 * R + 0.119192 * G + 0.9503041 * B;
    const double f = Y > 0.008856451679035631 ? std::cbrt(Y) : (903.2962962962963 * Y + 16.0) / 116.0;
    double L = 116.0 * f - 16.0, u = 0.0, v = 0.0;
    if (L <= 1e-12) {
        L = 0.0;
    } else {
        const double D = X + 15.0 * Y + 3.0 * Z;
        const double up = D > 1e-12 ? 4.0 * X / D : 0.0;
        const double vp = D > 1e-12 ? 9.0 * Y / D : 0.0;
        u = 13.0 * L * (up - kRefU);
        v = 13.0 * L * (vp - kRefV);
    }
    e.rgb = rgb;
    e.weight = rgb.weight;
    e.L = L, e.u = u, e.v = v;
    e.lch = {L, std::sqrt(u * u + v * v), Wrap01(std::atan2(v, u) / kTwoPi)};
    e.xy = ConvertRgbToWarpXy2021(rgb);
    e.brightness = std::max({rgb.r, rgb.g, rgb.b});
    e.kelvin = KelvinOfXy(e.xy);
    return e;
}

// Mired is clamped into [10, 600]; u, v and slope t are interpolated from the first table line at
// or above it and the previous one, and offset moves the point along (-1, -t) before it returns to
// xy, or to (0, 0) if degenerate.
Point PlankianLocusFromTemperature(double kelvin, double offset) {
    const RobertsonTable& lines = hue_recovered::RobertsonIsotemperatureLines();
    const double m = kelvin < 1666.6666666666667 ? 600.0 : 1e6 / std::min(kelvin, 100000.0);
    size_t hi = lines.size() - 1, lo = hi;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].mired >= m) {
            hi = i;
            lo = i == 0 ? 0 : i - 1;
            break;
        }
    }
    const double g = lines[hi].mired > lines[lo].mired ? (m - lines[lo].mired) / (lines[hi].mired - lines[lo].mired) : 0.0;
    double u = (1.0 - g) * lines[lo].u + g * lines[hi].u;
    double v = (1.0 - g) * lines[lo].v + g * lines[hi].v;
    const double t = (1.0 - g) * lines[lo].t + g * lines[hi].t;
    const double norm = std::sqrt(1.0 + t * t);
    u += offset * -1.0 / norm;
    v += offset * -t / norm;
    const double D = 2.0 * u - 8.0 * v + 4.0;
    if (!(std::fabs(D) > 1e-12)) return {0.0, 0.0};
    return {3.0 * u / D, 2.0 * v / D};
}

void SortDecreasingByTemperature(std::vector<ExtColor>* list) {
    // A temperature that is not a number sorts last (a strict weak order).
    const auto key = [](const ExtColor& c) { return std::isnan(c.kelvin) ? -INFINITY : c.kelvin; };
    std::sort(list->begin(), list->end(), [&](const ExtColor& a, const ExtColor& b) { return key(a) > key(b); });
}

// Each item goes to the gap with the largest current piece, gap / (count + 1), among those whose
// next piece, gap / (count + 2), still reaches minGap; ties go to the lower index, and the loop
// stops early when none qualifies. Gaps {30, 12}, minGap 10 and three items give {2, 0}: gap 0
// takes two, then nothing qualifies.
void FitItemsInGaps(const std::vector<double>& gaps, std::vector<int>* counts, int items, double minGap) {
    counts->assign(gaps.size(), 0);
    if (items < 1 || gaps.empty()) return;
    std::vector<double> cur = gaps;
    std::vector<double> next(gaps.size());
    for (size_t i = 0; i < gaps.size(); ++i) next[i] = gaps[i] / 2.0;
    for (int item = 0; item < items; ++item) {
        int best = -1;
        double bestCur = -1.0;
        for (size_t i = 0; i < gaps.size(); ++i) {
            if (next[i] >= minGap && cur[i] > bestCur) {
                bestCur = cur[i];
                best = static_cast<int>(i);
            }
        }
        if (best < 0) return;
        const size_t b = static_cast<size_t>(best);
        ++(*counts)[b];
        cur[b] = gaps[b] / ((*counts)[b] + 1);
        next[b] = gaps[b] / ((*counts)[b] + 2);
    }
}

void InsertExtColor(std::vector<ExtColor>* list, int index, const Rgb& rgb, double weight) {
    ExtColor e = ConvertToExtColor(WithWeight(rgb, weight));
    e.weight = weight;
    // index is clamped into [0, size].
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), list->size());
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), e);
}

// Inverse of the CIELUV step above, then soft gamut fitting: negative channels clip to 0 and, if
// any channel exceeds 1, all three divide by the largest to keep their ratios. Weight comes back
// as 1.
Rgb LChuvToRgbSoft(const LChuv& lch) {
    double X = 0.0, Y = 0.0, Z = 0.0;
    if (lch.L > 1e-12) {
        const double us = lch.C * std::cos(kTwoPi * lch.h);
        const double vs = lch.C * std::sin(kTwoPi * lch.h);
        const double vp = vs / (13.0 * lch.L) + kRefV;
        Y = lch.L > 8.0 ? std::pow((lch.L + 16.0) / 116.0, 3.0) : lch.L / 903.2962962962963;
        if (std::fabs(vp) > 1e-12) {
            const double up = us / (13.0 * lch.L) + kRefU;
            X = 9.0 * Y * up / (4.0 * vp);
            Z = Y * (12.0 - 3.0 * up - 20.0 * vp) / (4.0 * vp);
        }
    }
    double R = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    double G = -0.969266 * X + 1.8760108 * Y + 0.041556 * Z;
    double B = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
    R = std::max(R, 0.0), G = std::max(G, 0.0), B = std::max(B, 0.0);
    const double m = std::max({R, G, B});
    if (m > 1.0) R /= m, G /= m, B /= m;
    return {EncodeSrgb(R), EncodeSrgb(G), EncodeSrgb(B), 1.0};
}

std::vector<Rgb> ExtendHueLikePalette(const std::vector<Rgb>& colors, int targetCount) {
    if (targetCount < 1 || colors.empty()) return {};
    std::vector<ExtColor> converted;
    double meanBrightness = 0.0;
    for (const Rgb& c : colors) {
        converted.push_back(ConvertToExtColor(c));
        meanBrightness += converted.back().brightness;
    }
    meanBrightness /= static_cast<double>(converted.size());

    std::vector<ExtColor> merged;
    for (const ExtColor& c : converted) {
        // Each colour joins the first kept one within ΔE 10, which keeps its own colour and gains
        // the weight.
        auto near = std::find_if(merged.begin(), merged.end(), [&](const ExtColor& m) { return DeltaE(m, c) < 10.0; });
        if (near != merged.end()) {
            near->weight += c.weight;
        } else {
            merged.push_back(c);
        }
    }
    std::vector<ExtColor> chromatic;
    for (const ExtColor& c : merged) {
        const Point locus = PlankianLocusFromTemperature(std::clamp(c.kelvin, 2848.0, 6500.0), 0.0);
        const Point a = Uv1960(c.xy);
        const Point b = Uv1960(locus);
        const double du = a.x - b.x, dv = a.y - b.y;
        // Chromatic means at least 0.007 in 1960 uv from the locus at the colour's temperature
        // clamped to [2848, 6500] K; if any colour is chromatic, the neutrals are dropped.
        if (std::sqrt(du * du + dv * dv) >= 0.007) chromatic.push_back(c);
    }
    std::vector<ExtColor> list;
    if (!chromatic.empty()) {
        list = std::move(chromatic);
        HuePath(&list, targetCount);
    } else {
        list = std::move(merged);
        SortDecreasingByTemperature(&list);
        LocusPath(&list, targetCount);
    }
    if (list.size() > static_cast<size_t>(targetCount)) list.resize(static_cast<size_t>(targetCount));
    std::vector<Rgb> out;
    for (const ExtColor& e : list) {
        Rgb c = e.rgb;
        c.weight = e.weight;
        out.push_back(SetRgbMaxExact(c, meanBrightness));
    }
    return out;
}

}  // namespace hue_reverse
