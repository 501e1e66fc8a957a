/*
 * Derives the scoring values of colour bins for palette extraction. CalcBinValues fills each bin's
 * importance terms from saturation and value, its weighted occurrence, a black-body penalty from
 * the distance between its chromaticity and the Planckian locus, and its L*, chroma and hue.
 * PrepareCandidates first turns counts into occurrences, then runs CalcBinValues, keeps bins above
 * the occurrence threshold and ranks them by BaseBinScore. The colour-difference functions track
 * which already picked bin lies closest. An environment variable selects the Robertson or the
 * polynomial locus for all bins of one call.
 */
#include "reverse/bin_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "picker/color_temperature.h"
#include "reverse/color_conversions.h"
#include "reverse/extraction_settings.h"

namespace hue_reverse {

namespace {

using hue_recovered::RobertsonTable;

struct Term {
    double sat;
    double value;
};

// Each term rescales pow(x, exp) to run from bias to 1 over [0, 1]: s = 0.5, exponent 2 and bias
// 0.2 give 0.25 * 0.8 + 0.2 = 0.4.
Term ImportanceTerms(double s, double v, const ExtractorParams& p) {
    return {std::pow(s, p.importanceSatExp) * (1.0 - p.importanceSatBias) + p.importanceSatBias,
            std::pow(v, p.importanceValExp) * (1.0 - p.importanceValBias) + p.importanceValBias};
}

// The hexcone rule, channels clamped to [0, 1].
Rgb HexconeRgb(double h, double s, double v) {
    // h is a fraction of a turn and h6 its sector; with s = v = 1, h = 0.5 gives h6 = 3, x = c and
    // cyan (0, 1, 1).
    const double c = s * v;
    const double h6 = 6.0 * h;
    const double x = c * (1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0));
    const double m = v - c;
    double r, g, b;
    if (h6 >= 0.0 && h6 < 1.0) {
        r = c, g = x, b = 0.0;
    } else if (h6 < 2.0) {
        r = x, g = c, b = 0.0;
    } else if (h6 < 3.0) {
        r = 0.0, g = c, b = x;
    } else if (h6 < 4.0) {
        r = 0.0, g = x, b = c;
    } else if (h6 < 5.0) {
        r = x, g = 0.0, b = c;
    } else {
        r = c, g = 0.0, b = x;
    }
    return {std::clamp(r + m, 0.0, 1.0), std::clamp(g + m, 0.0, 1.0), std::clamp(b + m, 0.0, 1.0), 0.0};
}

struct Bracket {
    size_t lo;
    size_t hi;
    double mired;
};

Bracket RobertsonBracket(double u, double v, const RobertsonTable& lines) {
    size_t lo = lines.size() - 1;
    size_t hi = lo;
    double d[std::tuple_size_v<RobertsonTable>];
    for (size_t i = 0; i < lines.size(); ++i) {
        d[i] = ((v - lines[i].v) - lines[i].t * (u - lines[i].u)) / std::sqrt(1.0 + lines[i].t * lines[i].t);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (d[i] <= 0.0) {
            lo = i == 0 ? 0 : i - 1;
            hi = i;
            break;
        }
    }
    // Interpolates to where the distance crosses zero: distances 0.02 and -0.01 put the mired 2/3
    // of the way from lo to hi.
    const double r = d[lo] == d[hi] ? 0.5 : d[lo] / (d[lo] - d[hi]);
    return {lo, hi, lines[lo].mired + r * (lines[hi].mired - lines[lo].mired)};
}

double LocusFraction(const RobertsonTable& lines, size_t lo, size_t hi, double mired) {
    const double mlo = lines[lo].mired;
    const double mhi = lines[hi].mired;
    // Zero when lo equals hi, when the mireds do not increase, or when mired lies outside them.
    return mlo < mhi && mlo <= mired && mired <= mhi ? (mired - mlo) / (mhi - mlo) : 0.0;
}

double RobertsonKelvin(double x, double y) {
    const RobertsonTable& lines = hue_recovered::RobertsonIsotemperatureLines();
    const double den = 12.0 * y - 2.0 * x + 3.0;
    // CIE 1960 u and v from x and y; a near-zero denominator gives the origin instead of a
    // division.
    const double u = std::fabs(den) > 1e-12 ? 4.0 * x / den : 0.0;
    const double v = std::fabs(den) > 1e-12 ? 6.0 * y / den : 0.0;
    const Bracket bracket = RobertsonBracket(u, v, lines);
    double mired = bracket.mired;
    const double p = LocusFraction(lines, bracket.lo, bracket.hi, mired);
    const double uL = lines[bracket.lo].u + p * (lines[bracket.hi].u - lines[bracket.lo].u);
    const double vL = lines[bracket.lo].v + p * (lines[bracket.hi].v - lines[bracket.lo].v);
    // Below the locus in v, the mired is blended toward the one from the second table by distance
    // from the locus point: no blend up to 0.001, full blend from 0.01, half at 0.0055.
    if (vL > v) {
        const double dist = std::hypot(u - uL, v - vL);
        const double blended = RobertsonBracket(u, v, hue_recovered::RobertsonBlendLines()).mired;
        const double b = dist <= 0.001 ? 0.0 : dist >= 0.01 ? 1.0 : (dist - 0.001) / (0.01 - 0.001);
        mired = (1.0 - b) * mired + b * blended;
    }
    // Under 10 mired is reported as 100000 K; otherwise mired is capped at 600, so the result is
    // never below about 1667 K.
    return mired < 10.0 ? 100000.0 : 1e6 / std::min(mired, 600.0);
}

hue_reverse::Point RobertsonLocusPoint(double kelvin) {
    const RobertsonTable& lines = hue_recovered::RobertsonIsotemperatureLines();
    // Below 1666.67 K the mired is pinned at 600, matching the floor of RobertsonKelvin; the first
    // line at or above the target mired closes the bracket.
    const double mired = kelvin < 1666.6666666666667 ? 600.0 : 1e6 / kelvin;
    size_t lo = lines.size() - 1;
    size_t hi = lo;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].mired >= mired) {
            lo = i == 0 ? 0 : i - 1;
            hi = i;
            break;
        }
    }
    const double p = LocusFraction(lines, lo, hi, mired);
    const double uc = lines[lo].u + p * (lines[hi].u - lines[lo].u);
    const double vc = lines[lo].v + p * (lines[hi].v - lines[lo].v);
    const double den = 2.0 * uc - 8.0 * vc + 4.0;
    if (std::fabs(den) <= 1e-12) return {0.0, 0.0};
    // Converts u, v back to x, y; a zero denominator returns the origin.
    return {3.0 * uc / den, 2.0 * vc / den};
}

hue_reverse::Point KangLocusPoint(double kelvin) {
    // Temperatures under 1666.67 K are raised to it; x is a cubic in 1/T split at 4000 K, and y a
    // cubic in x split at 2222 K and 4000 K.
    const double t = std::max(kelvin, 1666.6666666666667);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double x = t <= 4000.0 ? -266123900.0 / t3 - 234358.9 / t2 + 877.6956 / t + 0.17991
                                 : -3025846900.0 / t3 + 2107037.9 / t2 + 222.6347 / t + 0.24039;
    const double x2 = x * x;
    const double x3 = x2 * x;
    double y;
    if (t <= 2222.0) {
        y = -1.1063814 * x3 - 1.3481102 * x2 + 2.18555832 * x - 0.20219683;
    } else if (t <= 4000.0) {
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    } else {
        y = 3.081758 * x3 - 5.8733867 * x2 + 3.75112997 * x - 0.37001483;
    }
    return {x, y};
}

void SetLuv(Bin* bin) {
    const Rgb rgb = HexconeRgb(bin->h, bin->s, bin->v);
    // Undoes the sRGB transfer curve, converts linear RGB to XYZ, takes L* with its linear segment
    // below the threshold, and u*, v* from u′ and v′ offset by the two fixed constants.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double R = linear(rgb.r);
    const double G = linear(rgb.g);
    const double B = linear(rgb.b);
    const double X = 0.4124564 * R + 0.3575761 * G + 0.1804375 * B;
    const double Y = 0.2126729 * R + 0.7151522 * G + 0.072175 * B;
    const double Z = 0.0193339 * R + 0.119192 * G + 0.9503041 * B;
    const double f = Y > 0.008856451679035631 ? std::cbrt(Y) : (903.2962962962963 * Y + 16.0) / 116.0;
    double L = 116.0 * f - 16.0;
    double u = 0.0;
    double v = 0.0;
    // For black (L* near 0) u and v stay 0, so chroma is 0 and the hue is atan2(0, 0) = 0.
    if (L > 1e-12) {
        const double den = X + 15.0 * Y + 3.0 * Z;
        const double up = den > 1e-12 ? 4.0 * X / den : 0.0;
        const double vp = den > 1e-12 ? 9.0 * Y / den : 0.0;
        u = 13.0 * L * (up - 0.19783982482140777);
        v = 13.0 * L * (vp - 0.4683363029324097);
    } else {
        L = 0.0;
    }
    bin->lstar = L;
    bin->chroma = std::sqrt(u * u + v * v);
    const double hue = std::atan2(v, u) / kTwoPi;
    // Hue as a fraction of a turn in [0, 1): an angle of -0.25 turn becomes 0.75.
    bin->lchHue = hue - std::floor(hue);
}

ColorDifferenceDebug InternalColorDifferenceDebugScore(const Bin& bin, const std::vector<Bin>& picked,
                                                       const ExtractorParams& p) {
    // Picks are compared in order and the state keeps only the closest, so the returned record
    // describes the nearest pick.
    ColorDifferenceState state = StartColorDifference(p);
    for (size_t i = 0; i < picked.size(); ++i) AddPickToColorDifference(&state, bin, picked[i], static_cast<int32_t>(i), p);
    return state.debug;
}

}  // namespace

ColorDifferenceState StartColorDifference(const ExtractorParams& p) {
    ColorDifferenceState state;
    // For s and v in [0, 1] and positive exponents, satTerm, hueTerm, min(s) and valueDelta are
    // each at most 1, so this bound is the largest possible d; a pick registers only when strictly
    // below it.
    state.bound = p.diffSatWeight + p.diffValWeight + 1.0;
    return state;
}

void AddPickToColorDifference(ColorDifferenceState* state, const Bin& bin, const Bin& other, int32_t pickIndex,
                              const ExtractorParams& p) {
    const double dh = HueDistance(bin.h, other.h);
    // pow(1, y) is 1 and pow(x, 1) is x exactly; both are common here.
    const double hueBase = std::min(2.0 * dh * p.diffHueScale, 1.0);
    const double hueTerm = hueBase == 1.0 ? 1.0 : std::pow(hueBase, p.diffHueExp);
    const double satDelta = std::fabs(bin.s - other.s);
    const double satTerm = p.diffSvExp == 1.0 ? satDelta : std::pow(satDelta, p.diffSvExp);
    const double valueDelta = std::fabs(bin.v - other.v);
    // The hue term is scaled by the smaller saturation, so hue barely separates greys: a partner
    // with s = 0.1 caps the hue share at 0.1.
    const double d = p.diffSatWeight * satTerm + std::min(bin.s, other.s) * hueTerm + p.diffValWeight * valueDelta;
    // The comparison is strict: on equal distances the earlier pick stays the closest.
    if (d < state->bound) {
        ColorDifferenceDebug& debug = state->debug;
        state->bound = d;
        debug.diff = d;
        debug.closestPickIndex = pickIndex;
        debug.hueDistance = dh;
        debug.satDelta = satDelta;
        debug.hueTerm = hueTerm;
        debug.satTerm = satTerm;
        debug.valueDelta = valueDelta;
    }
}

double BlackBodyPenalty(double h, double s, double v, const ExtractorParams& p, bool robertson) {
    return BlackBodyPenaltyAtXy(ConvertRgbToXybHue2021(HexconeRgb(h, s, v)), p, robertson);
}

double BlackBodyPenaltyAtXy(const Point& xy, const ExtractorParams& p, bool robertson) {
    double kelvin;
    if (robertson) {
        kelvin = RobertsonKelvin(xy.x, xy.y);
    } else {
        // McCamy's approximation from x and y, used when Robertson is off.
        const double n = (xy.x - 0.332) / (0.1858 - xy.y);
        kelvin = 449.0 * n * n * n + 3525.0 * n * n + 6823.3 * n + 5520.33;
    }
    // A NaN temperature passes through std::clamp and std::min unchanged, and the check at the end
    // catches the NaN penalty it leads to.
    kelvin = std::min(std::clamp(kelvin, p.blackbodyMinKelvin, p.blackbodyMaxKelvin), 100000.0);
    const Point locus = robertson ? RobertsonLocusPoint(kelvin) : KangLocusPoint(kelvin);
    const double d = std::hypot(xy.x - locus.x, xy.y - locus.y);
    double penalty;
    // Beyond the limit the penalty is the maximum; below it, the penalty runs from min at d = 0
    // toward max: limit 0.02, exponent 1 and d = 0.01 give the midpoint.
    if (d >= p.blackbodyDistanceLimit) {
        penalty = p.blackbodyMaxPenalty;
    } else {
        const double t = std::pow(d / p.blackbodyDistanceLimit, p.blackbodyDistanceExp);
        penalty = (1.0 - t) * p.blackbodyMinPenalty + t * p.blackbodyMaxPenalty;
    }
    // McCamy's formula is 0/0 at x = 0.332, y = 0.1858; a temperature that
    // is not a number must not make a score that is not one.
    return std::isnan(penalty) ? p.blackbodyMaxPenalty : penalty;
}

void CalcBinValues(std::vector<Bin>* bins, const ExtractorParams& params, bool useSalient) {
    // Only the variable's presence matters, not its value, and it is read once per call, so every
    // bin of a call uses the same locus.
    const bool robertson = std::getenv("HUE_NATIVE_REVERSE_BBL_ROBERTSON") != nullptr;
    for (Bin& bin : *bins) {
        const Term terms = ImportanceTerms(bin.s, bin.v, params);
        bin.importanceSatTerm = terms.sat;
        bin.importanceValueTerm = terms.value;
        bin.importance = terms.sat * terms.value;
        if (useSalient) {
            const Term salient = ImportanceTerms(bin.peakS, bin.peakV, params);
            bin.salientImportanceSatTerm = salient.sat;
            bin.salientImportanceValueTerm = salient.value;
            bin.salientImportance = salient.sat * salient.value;
        } else {
            // Without salient data the salient fields are zeroed, so values from an earlier pass
            // cannot linger.
            bin.salientOccurrence = 0.0;
            bin.salientImportance = bin.salientImportanceSatTerm = bin.salientImportanceValueTerm = 0.0;
        }
        // Occurrence is clamped to [0, 1] before the exponent.
        bin.weightedOccurrence = std::pow(std::clamp(bin.occurrence, 0.0, 1.0), params.occurrenceExp);
        bin.penalty = BlackBodyPenalty(bin.h, bin.s, bin.v, params, robertson);
        SetLuv(&bin);
    }
}

double BaseBinScore(const Bin& bin) { return bin.importance * bin.weightedOccurrence * bin.penalty; }

double ColorImportance(const Bin& bin, const ExtractorParams& params) {
    const Term terms = ImportanceTerms(bin.s, bin.v, params);
    return terms.sat * terms.value;
}

double ColorDifferenceScore(const Bin& bin, const std::vector<Bin>& picked, const ExtractorParams& params) {
    return InternalColorDifferenceDebugScore(bin, picked, params).diff;
}

ColorDifferenceDebug ColorDifferenceDebugScore(const Bin& bin, const std::vector<Bin>& picked,
                                               const ExtractorParams& params) {
    return InternalColorDifferenceDebugScore(bin, picked, params);
}

// Palette colours come from HsvToRgb, not the hexcone conversion the scoring uses; each weight is
// occurrence raised to paletteWeightExp.
std::vector<Rgb> BinsToPaletteRgb(const std::vector<Bin>& bins, const ExtractorParams& params) {
    std::vector<Rgb> colours;
    colours.reserve(bins.size());
    for (const Bin& bin : bins) {
        Rgb rgb = HsvToRgb({bin.h, bin.s, bin.v});
        rgb.weight = std::pow(bin.occurrence, params.paletteWeightExp);
        colours.push_back(rgb);
    }
    return colours;
}

void LogBinSummary(const char* label, int32_t index, const Bin& bin) {
    const Rgb rgb = HsvToRgb({bin.h, bin.s, bin.v});
    const Point xy = ConvertRgbToWarpXy2021(rgb);
    // Hue is printed in degrees; a null label prints as empty.
    HueDebugLog(
        "%s bin[%d] count=%u occ=%.6f occ_w=%.6f importance=%.6f importance_v=%.6f importance_s=%.6f penalty=%.6f "
        "base=%.6f hsv=(%.1f, %.3f, %.3f) rgb=(%.3f, %.3f, %.3f) warp_xy=(%.4f, %.4f) in_gamut=%d",
        label != nullptr ? label : "", index, bin.count, bin.occurrence, bin.weightedOccurrence, bin.importance,
        bin.importanceValueTerm, bin.importanceSatTerm, bin.penalty, BaseBinScore(bin), bin.h * 360.0, bin.s, bin.v,
        rgb.r, rgb.g, rgb.b, xy.x, xy.y, IsInsideHueWarpTriangle(xy) ? 1 : 0);
}

bool PrepareCandidates(std::vector<Bin>* clustered, const ExtractorParams& params, bool strictLogic,
                       CandidateBins* out) {
    uint32_t maxCount = 0;
    for (const Bin& bin : *clustered) maxCount = std::max(maxCount, bin.count);
    // Empty input or all-zero counts return false before `out` is touched.
    if (clustered->empty() || maxCount == 0) return false;
    for (Bin& bin : *clustered) {
        // The most frequent bin gets occurrence 1: counts 50 and 200 give 0.25 and 1.
        bin.occurrence = static_cast<double>(bin.count) / maxCount;
        // Strict logic drops salient occurrence here and has CalcBinValues zero the salient
        // importance.
        bin.salientOccurrence = strictLogic ? 0.0 : std::clamp(bin.salientOccurrence, 0.0, 1.0);
    }
    CalcBinValues(clustered, params, !strictLogic);
    out->candidates.clear();
    for (const Bin& bin : *clustered) {
        if (bin.occurrence >= params.minOccurrenceThreshold) out->candidates.push_back(bin);
    }
    // ranking holds indices into candidates, best score first; stable sorting keeps equal scores
    // in bin order.
    out->ranking.resize(out->candidates.size());
    std::iota(out->ranking.begin(), out->ranking.end(), 0);
    // NaN scores rank last, so that the order is a strict weak one.
    const auto score = [&](int32_t i) {
        const double s = BaseBinScore(out->candidates[static_cast<size_t>(i)]);
        return std::isnan(s) ? -INFINITY : s;
    };
    std::stable_sort(out->ranking.begin(), out->ranking.end(), [&](int32_t a, int32_t b) { return score(a) > score(b); });
    return true;
}

}  // namespace hue_reverse
