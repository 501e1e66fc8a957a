/*
 * Lifts palette colours toward a lightness target in Oklch and trims their chroma, by amounts set
 * from palette-wide statistics and each slot's role. ApplyLightRemap first reads its scale and
 * flag keys. It then condenses the palette into need and readiness scores that can skip the whole
 * pass. For each colour it computes a lift and a chroma drop, and maps the result back to sRGB
 * with a chroma search that keeps it in gamut. Two follow-ups may then apply: a warm-strong hue
 * and saturation nudge and a brightness cap. Roles match by position, and slots past the end of
 * roles count as kNone.
 */
#include "reverse/light_remap.h"

#include <algorithm>
#include <cmath>

#include "reverse/color_conversions.h"

namespace hue_reverse {

namespace {

// Clamps to [0, 1]. A NaN passes through, because both comparisons are false for it.
double Sat(double x) { return x < 0.0 ? 0.0 : std::min(x, 1.0); }
// Shortest angular distance in degrees: 350 and 10 give 20.
double Degrees(double a, double b) {
    const double d = std::fabs(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

struct Lch {
    double L, C, h;  // h in degrees
    double a, b;
};

// Oklch from Oklab: chroma is the radius of (a, b) and hue its atan2 angle, wrapped to [0, 360).
Lch OklchOf(const Rgb& c) {
    const Oklab lab = RgbToOklab(c);
    return {lab.L, std::sqrt(lab.a * lab.a + lab.b * lab.b), 360.0 * Wrap01(std::atan2(lab.b, lab.a) / kTwoPi), lab.a,
            lab.b};
}

struct Linear {
    double r, g, b;
    // The unit cube in linear light is the gamut the chroma search below tests against.
    bool Inside() const { return r >= 0.0 && r <= 1.0 && g >= 0.0 && g <= 1.0 && b >= 0.0 && b <= 1.0; }
};

// Inverts the Oklab transform: one 3x3 mix gives l, m, s, each is cubed, and a second 3x3 mix
// gives linear RGB. Nothing is clamped, so out-of-gamut input returns components outside [0, 1].
Linear OklabToLinear(double L, double a, double b) {
    double l = L + 0.3963377774 * a + 0.2158037573 * b;
    double m = L - 0.1055613458 * a - 0.0638541728 * b;
    double s = L - 0.0894841775 * a - 1.2914855480 * b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// A number key: unset or malformed (a value that is not finite included)
// counts as 1.
double Scale(const EnvironmentLookup& lookup, const char* key) {
    double value = 1.0;
    if (!ReadEnvironmentNumber(lookup, key, &value)) value = 1.0;
    return value;
}

bool Flag(const EnvironmentLookup& lookup, const char* key) { return EnvironmentFlagOn(lookup(key)); }

}  // namespace

void ApplyLightRemap(std::vector<Rgb>* palette, const std::vector<PaletteRole>& roles,
                     const EnvironmentLookup& lookup) {
    // An empty palette returns at once; the means below divide by n.
    if (palette->empty()) return;
    // Each scale multiplies one factor below (M, LE, D, AL, CB or R). An unset key gives 1, and 0
    // turns that factor off.
    const double sceneScale = Scale(lookup, "HUE_NATIVE_LIGHT_REMAP_SCENE_SCALE");
    const double lowScale = Scale(lookup, "HUE_NATIVE_LIGHT_REMAP_LOW_ENDPOINT_SCALE");
    const double muddyScale = Scale(lookup, "HUE_NATIVE_LIGHT_REMAP_MUDDY_SCALE");
    const double alreadyScale = Scale(lookup, "HUE_NATIVE_LIGHT_REMAP_ALREADY_LIGHT_SOURCE_SCALE");
    const double compactBrightScale = Scale(lookup, "HUE_NATIVE_LIGHT_REMAP_COMPACT_BRIGHT_SCALE");
    const double readyScale = Scale(lookup, "HUE_NATIVE_LIGHT_REMAP_COMPACT_READY_SCALE");
    // The three restricting flags combine: with several set, a slot is touched only if it passes
    // all of them.
    const bool onlyCoolEndpoints = Flag(lookup, "HUE_NATIVE_LIGHT_REMAP_ONLY_COOL_ENDPOINTS");
    const bool onlyCoolSteps = Flag(lookup, "HUE_NATIVE_LIGHT_REMAP_ONLY_COOL_STEPS");
    const bool onlyRightEndpoint = Flag(lookup, "HUE_NATIVE_LIGHT_REMAP_ONLY_RIGHT_ENDPOINT");

    const size_t n = palette->size();
    // minHue and maxHue are in turns, so hueRange is max minus min, not the shortest arc: hues
    // 0.02 and 0.98 give 0.96.
    double meanC = 0.0, meanL = 0.0, minL = 1.0, maxL = 0.0, minHue = 1.0, maxHue = 0.0;
    int bright = 0;
    for (const Rgb& c : *palette) {
        const Lch o = OklchOf(c);
        meanC += o.C;
        meanL += o.L;
        minL = std::min(minL, o.L);
        maxL = std::max(maxL, o.L);
        minHue = std::min(minHue, o.h / 360.0);
        maxHue = std::max(maxHue, o.h / 360.0);
        bright += o.L >= 0.72 ? 1 : 0;
    }
    meanC /= static_cast<double>(n);
    meanL /= static_cast<double>(n);
    const double hueRange = maxHue - minHue;

    // M, LE and D grow as mean chroma, minimum lightness and mean lightness fall. meanC 0.095
    // gives M = 0.5, minL 0.37 gives LE = 0.5, and meanL 0.57 gives D = 0.5.
    const double M = Sat(muddyScale * Sat((0.14 - meanC) / 0.09));
    const double LE = Sat(lowScale * Sat((0.46 - minL) / 0.18));
    const double D = Sat(sceneScale * Sat((0.72 - meanL) / 0.3));
    const double need = std::max({0.7 * M, 0.95 * LE, 0.72 * D});
    // bright / 2.0 is 0.5 for one light colour and 1 for two or more. The other factors depend on
    // the hue range, mean chroma, and minimum and mean lightness.
    const double R = Sat(readyScale * std::min(1.0, bright / 2.0) * (1.0 - Smooth((hueRange - 0.08) / 0.22)) *
                         Smooth((meanC - 0.14) / 0.07) * Smooth((minL - 0.48) / 0.12) * Smooth((meanL - 0.6) / 0.12));
    // A palette that scores as ready and needs little is left unchanged.
    if (R >= 0.72 && need <= 0.62) return;

    const double AL = alreadyScale * (0.35 + 0.65 * std::min(1.0, bright / static_cast<double>(n))) *
                      Smooth((meanL - 0.66) / 0.14) * Smooth((maxL - 0.74) / 0.14) *
                      (0.45 + 0.55 * Smooth((meanC - 0.15) / 0.07));
    const double CB = compactBrightScale * std::min(1.0, bright / 3.0) * Smooth((meanL - 0.62) / 0.12) *
                      Smooth((minL - 0.5) / 0.12) * Smooth((meanC - 0.14) / 0.08) *
                      (1.0 - Smooth((hueRange - 0.04) / 0.16));
    double strength = Sat(need * (1.0 - 0.82 * Sat(AL)) * (1.0 - 0.92 * Sat(CB)));
    // Moderately ready palettes get a capped strength: with D and LE both 0 the cap is 0.14.
    if (R >= 0.48) strength = std::min(strength, 0.14 + 0.18 * D + 0.1 * LE);
    // Written as a negated comparison so that a NaN strength also returns.
    if (!(strength >= 0.08)) return;

    const double L0 = std::clamp(0.84 + 0.05 * strength + 0.03 * D + 0.02 * M, 0.84, 0.91);
    const double c1 = std::clamp(strength * (0.1 + 0.08 * M + 0.08 * D), 0.0, 0.34);
    const double c2 = std::clamp(strength * (0.42 + 0.2 * LE + 0.3 * D), 0.0, 0.72);
    const double e = 1.0 + 0.15 * D * strength;

    for (size_t i = 0; i < n; ++i) {
        Rgb& colour = (*palette)[i];
        const PaletteRole r = i < roles.size() ? roles[i] : PaletteRole::kNone;
        // endpoint and step group four roles for the restricting flags and small bonuses; r3 and
        // r4 are 0/1 indicators for the two warm roles.
        const bool endpoint = r == PaletteRole::kCoolDark || r == PaletteRole::kYellowTail;
        const bool step = r == PaletteRole::kCoolLight || r == PaletteRole::kWarm;
        const double r3 = r == PaletteRole::kWarmSoft ? 1.0 : 0.0;
        const double r4 = r == PaletteRole::kWarmStrong ? 1.0 : 0.0;
        const Lch o = OklchOf(colour);
        const double L = o.L, C = o.C, h = o.h;
        const bool warm = h < 120.0 || h >= 330.0;
        if (onlyCoolEndpoints && !(!warm && endpoint)) continue;
        if (onlyCoolSteps && !(!warm && step)) continue;
        if (onlyRightEndpoint && r != PaletteRole::kYellowTail) continue;

        const auto gauss = [&](double centre, double width) {
            const double d = Degrees(h, centre) / width;
            return std::exp(-(d * d));
        };
        // The strongest of three Gaussian bands, centred at 286, 188 and 225 degrees with weights
        // 0.75, 0.82 and 1. A hue of exactly 225 gives gMax = 1.
        const double gMax = Sat(std::max({0.75 * gauss(286, 28), 0.82 * gauss(188, 24), gauss(225, 26)}));
        const double chromaT = Sat((C - 0.05) / 0.16);
        const double darkT = Sat((0.78 - L) / 0.28);
        double k = 0.15, warmAdd = 0.0, warmLift = 0.0;
        if (warm) {
            // Warm colours use a much smaller k, chosen by role, and gain the extra warmAdd and
            // warmLift terms.
            k = r3 > 0.0 ? 0.084 : r4 > 0.0 ? 0.015 : 0.027;
            warmAdd = 0.32;
            warmLift = 0.06;
        }
        const double liftA = Sat(0.55 + 0.35 * darkT + 0.2 * chromaT);
        const double liftB = std::clamp(0.05 * darkT + 0.04 * chromaT + warmLift, 0.0, 0.14);
        const double amount = std::max({r4 * liftB, r3 * Sat(0.34 * darkT + 0.18 * chromaT + warmAdd), gMax * liftA,
                                        k * darkT * chromaT});
        // Colours needing less than 0.12 are left as they are, and so is a NaN amount.
        if (!(amount >= 0.12)) continue;
        const double T = std::clamp(
            std::max(0.86 + 0.08 * gMax, L0 + 0.05 * gMax + 0.03 * r3 - 0.02 * (warm ? 1.0 : 0.0) - 0.07 * r4), 0.82,
            0.97);
        const Hsv hsv = RgbToHsv(colour);
        // A light, saturated warm-strong colour with an HSV hue of 16 to 34 degrees is kept
        // unchanged.
        if (r == PaletteRole::kWarmStrong && hsv.v >= 0.88 && (hsv.v > 0.0 && hsv.s >= 0.66) &&
            hsv.h * 360.0 >= 16.0 && hsv.h * 360.0 <= 34.0) {
            continue;
        }
        const double f = std::clamp(
            std::max(c2 * (0.38 + 0.92 * amount + 0.1 * r3 + 0.04 * (step ? 1.0 : 0.0) - 0.16 * r4),
                     gMax * (0.54 + 0.26 * darkT + 0.06 * (endpoint ? 1.0 : 0.0))),
            0.0, 0.96);
        // Colours above T get base = T and dL = 0, so Lp = T and their lightness is lowered to T.
        // For L 0.5, T 0.9, f 0.5 and e 1: dL = 0.4, Lp = 0.5 + 0.5·0.4·0.5 = 0.6, and progress =
        // 0.25.
        const double base = std::min(L, T);
        const double dL = std::max(T - base, 0.0);
        const double Lp = std::min(base + f * dL * std::pow(std::max(1.0 - base, 0.0), e), T);
        const double progress = dL > 1e-6 ? (Lp - base) / dL : 0.0;
        const auto g2 = [&](double centre, double denominator) {
            const double d = Degrees(h, centre);
            return std::exp(-(d * d) / denominator);
        };
        // The inner clamp keeps hueK within [0.84, 1.24].
        const double hueK = 2.0 - std::clamp(1.0 + 0.18 * g2(228, 968) + 0.16 * g2(292, 1800) + 0.04 * g2(8, 648) -
                                                 0.05 * g2(58, 648) - 0.08 * g2(112, 1568),
                                             0.76, 1.16);
        const double chromaK = 0.78 + 0.2 * std::min(C / 0.32, 1.0);
        const double drop = std::clamp(c1 * (0.2 + 0.55 * gMax + 0.1 * darkT - 0.06 * r3 + 0.08 * r4), 0.0, 0.22);
        // The clamp keeps the factor in [0.68, 1], so chroma loses at most 32% and never rises.
        const double Cp = std::max(
            C * std::clamp(1.0 - drop * std::pow(std::max(progress, 0.0), 0.9) * chromaK * hueK, 0.68, 1.0), 0.0);

        const double hr = h / 360.0 * kTwoPi;
        const double ca = std::cos(hr), sa = std::sin(hr);
        Linear lin = OklabToLinear(Lp, Cp * ca, Cp * sa);
        // Bisection on chroma at fixed Lp and hue, starting from chroma 0. After 18 halvings lo is
        // within Cp/2^18 of the in-gamut boundary.
        if (!lin.Inside()) {
            double lo = 0.0, hi = Cp;
            for (int it = 0; it < 18; ++it) {
                const double mid = 0.5 * (lo + hi);
                if (OklabToLinear(Lp, mid * ca, mid * sa).Inside()) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            lin = OklabToLinear(Lp, lo * ca, lo * sa);
        }
        // The weight is reset to 0 on every remapped colour.
        colour = {std::clamp(EncodeSrgb(lin.r), 0.0, 1.0), std::clamp(EncodeSrgb(lin.g), 0.0, 1.0),
                  std::clamp(EncodeSrgb(lin.b), 0.0, 1.0), 0.0};

        if (r == PaletteRole::kWarmStrong && warm) {
            const Hsv now = RgbToHsv(colour);
            if (now.h * 360.0 >= 16.0 && now.h * 360.0 <= 42.0) {
                const double s2 = Sat(now.s + (1.0 - now.s) * (0.06 + 0.08 * chromaT + 0.05 * darkT));
                const double v2 = Sat(std::max(now.v, 0.88 + 0.03 * darkT));
                if (s2 <= 0.0) {
                    colour = {v2, v2, v2, 0.0};
                } else {
                    // stepTo is the signed shortest step toward 21 degrees, in (-0.5, 0.5] turns.
                    // The hue moves a fraction t of it, at most 0.18.
                    double stepTo = Wrap01(21.0 / 360.0 - now.h);
                    if (stepTo > 0.5) stepTo -= 1.0;
                    const double t = std::clamp(0.08 + 0.06 * chromaT + 0.05 * darkT, 0.0, 0.18);
                    colour = HsvToRgb({Wrap01(now.h + t * stepTo), s2, v2});
                    colour.weight = 0.0;
                }
            }
        }
        // The colour is scaled so its largest channel equals B, in [0.82, 0.98]. This can darken
        // as well as brighten it.
        if (gMax >= 0.22 || (r == PaletteRole::kWarmSoft && gMax >= 0.1)) {
            const double m = std::max({colour.r, colour.g, colour.b});
            if (m > 1e-12) {
                const double B = std::clamp(0.82 + 0.13 * gMax + 0.05 * darkT + 0.03 * chromaT + 0.02 * r3, 0.82, 0.98);
                const double scale = std::min(1.0, B) / m;
                colour = {std::clamp(colour.r * scale, 0.0, 1.0), std::clamp(colour.g * scale, 0.0, 1.0),
                          std::clamp(colour.b * scale, 0.0, 1.0), 0.0};
            }
        }
    }
}

}  // namespace hue_reverse
