/*
 * Adjusts a finished palette so it shows on a light background, working in OKLab and HSV. Remap
 * gives roles by position when no entry has one. It then sums the palette's OKLab lightness,
 * chroma and hue spread into a need to lift (N) and a sign that the palette already suits (P). It
 * returns unchanged when the palette suits or when the combined strength S is under 0.08.
 * Otherwise each entry gets its own need from its hue, darkness and role. Entries that need enough
 * are raised in lightness, slightly desaturated in OKLab, saturation-lifted in HSV, pulled toward
 * orange if they are warm accents, and rescaled in value if they are bluish.
 */
#include "palette/hue_output_remapper.h"

#include <algorithm>
#include <cmath>

#include "picker/oklab.h"

namespace hue_recovered {

namespace {

// Cubic ease that maps 0 to 0 and 1 to 1. Every caller clamps its input to 0..1 first.
double SmoothStep(double x) { return x * x * (3.0 - 2.0 * x); }

// Unwrapped: the distance is not folded around 360 degrees.
double Bell(double h, double centre, double width) {
    const double x = (h - centre) / width;
    return std::exp(-(x * x));
}

// HSV without clamping the input; hue in turns.
Hsv RemapRgbToHsv(const Rgb& c) {
    const double M = std::max({c.r, c.g, c.b});
    const double m = std::min({c.r, c.g, c.b});
    const double D = M - m;
    Hsv hsv;
    // A grey, where max equals min, gets no hue assignment here.
    if (D > 1e-12) {
        double h;
        if (M == c.r) {
            // fmod keeps the sign, so magenta (1, 0, 0.5) gives -0.5. The floor below wraps -0.5/6
            // to 11/12.
            h = std::fmod((c.g - c.b) / D, 6.0);
        } else if (M == c.g) {
            h = (c.b - c.r) / D + 2.0;
        } else {
            h = (c.r - c.g) / D + 4.0;
        }
        h /= 6.0;
        hsv.h = h - std::floor(h);
    }
    hsv.s = M > 1e-12 ? D / M : 0.0;
    hsv.v = M;
    return hsv;
}

Rgb RemapHsvToRgb(const Hsv& hsv) {
    const double c = hsv.v * hsv.s;
    const double h6 = 6.0 * hsv.h;
    const double x = c * (1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0));
    const double m = hsv.v - c;
    Rgb out;
    if (h6 < 1.0) {
        out = {c, x, 0.0};
    } else if (h6 < 2.0) {
        out = {x, c, 0.0};
    } else if (h6 < 3.0) {
        out = {0.0, c, x};
    } else if (h6 < 4.0) {
        out = {0.0, x, c};
    } else if (h6 < 5.0) {
        out = {x, 0.0, c};
    } else {
        out = {c, 0.0, x};
    }
    return {Clamp01(out.r + m), Clamp01(out.g + m), Clamp01(out.b + m)};
}

double OklabHueFraction(const Oklab& lab) {
    // atan2 returns -pi..pi. Dividing by kTwoPi and wrapping gives a hue in turns, 0..1.
    const double t = std::atan2(lab.b, lab.a) / kTwoPi;
    return t - std::floor(t);
}

bool IsBrightOrange(const Rgb& rgb) {
    const Hsv hsv = RemapRgbToHsv(rgb);
    const double H = hsv.h * 360.0;
    return H >= 14.0 && H <= 40.0 && hsv.s >= 0.58 && hsv.v >= 0.78;
}

void AssignRolesByPosition(std::vector<PaletteEntry>* palette) {
    using R = PaletteRole;
    const size_t n = palette->size();
    std::vector<R> roles;
    if (n == 1) {
        roles = {R::Middle};
    } else if (n == 2) {
        roles = {R::First, R::Last};
    } else if (n == 3) {
        roles = {R::First, R::Middle, R::Last};
    } else if (n == 4) {
        roles = {R::First, R::Second, R::Fill, R::Last};
    } else if (n >= 5) {
        // Five or more entries fill the first five slots in this order, and every later slot
        // becomes Fill. So for n above 5, Last stays at index 4.
        roles = {R::First, R::Second, R::Middle, R::Fill, R::Last};
        roles.resize(n, R::Fill);
        // Slot 3, the Fill slot, becomes WarmAccent when it is a bright orange: 14..40 degrees,
        // saturation at least 0.58, value at least 0.78.
        if (IsBrightOrange((*palette)[3].rgb)) roles[3] = R::WarmAccent;
    }
    for (size_t i = 0; i < n; ++i) (*palette)[i].role = roles[i];
}

}  // namespace

StageResult HueOutputRemapper::Remap(std::vector<PaletteEntry>* palette) const {
    if (palette == nullptr) return StageResult::Fail("palette is null");
    const size_t n = palette->size();
    if (n == 0) return StageResult::Ok();
    // If any entry already has a role, all roles are kept. Only an all-None palette gets roles by
    // position.
    if (std::all_of(palette->begin(), palette->end(), [](const PaletteEntry& e) { return e.role == PaletteRole::None; })) {
        AssignRolesByPosition(palette);
    }

    double sumL = 0.0, sumC = 0.0, minL = 1e300, maxL = -1e300, minHue = 1e300, maxHue = -1e300;
    int brightCount = 0;
    for (const PaletteEntry& entry : *palette) {
        const Oklab lab = RgbToOklab(entry.rgb);
        const double C = std::sqrt(lab.a * lab.a + lab.b * lab.b);
        const double hue = OklabHueFraction(lab);
        sumL += lab.L;
        sumC += C;
        minL = std::min(minL, lab.L);
        maxL = std::max(maxL, lab.L);
        minHue = std::min(minHue, hue);
        maxHue = std::max(maxHue, hue);
        if (lab.L >= 0.72) ++brightCount;
    }
    const double meanL = sumL / n;
    const double meanC = sumC / n;
    // The span is linear in turns, not circular. A palette with hues near both 0 and 1 therefore
    // reads as widely spread.
    const double hueSpan = maxHue - minHue;

    const double A = Clamp01((0.72 - meanL) / 0.3);
    const double lowChroma = Clamp01((0.14 - meanC) / 0.09);
    const double lowMinL = Clamp01((0.46 - minL) / 0.18);
    // A reaches 1 as mean lightness falls from 0.72 to 0.42. lowChroma does the same as mean
    // chroma falls below 0.14, and lowMinL as the darkest lightness falls below 0.46. N is the
    // strongest of these after weighting.
    const double N = std::max({0.7 * lowChroma, 0.95 * lowMinL, 0.72 * A});
    // Any factor at zero zeroes P. P needs a narrow hue span, no dark member, a bright mean,
    // strong chroma and bright entries. A single bright entry caps P at 0.5.
    const double P = (1.0 - SmoothStep(Clamp01((hueSpan - 0.08) / 0.22))) * SmoothStep(Clamp01((minL - 0.48) / 0.12)) *
                     SmoothStep(Clamp01((meanL - 0.6) / 0.12)) * SmoothStep(Clamp01((meanC - 0.14) / 0.07)) *
                     std::min(1.0, 0.5 * brightCount);
    if (P >= 0.72 && N <= 0.62) return StageResult::Ok();

    const double brightShare = 0.35 + 0.65 * brightCount / static_cast<double>(n);
    const double chromaHigh = Clamp01((meanC - 0.15) / 0.07);
    // Damping removes up to 0.82 of the strength for palettes that are already bright and
    // saturated. When every entry is bright, brightShare is 1.
    const double damp = 1.0 - 0.82 * brightShare * SmoothStep(Clamp01((maxL - 0.74) / 0.14)) *
                                  SmoothStep(Clamp01((meanL - 0.66) / 0.14)) * (0.45 + 0.55 * SmoothStep(chromaHigh));
    // S is the need, reduced by P and by the damping. Below 0.08 the per-entry pass is skipped.
    const double S = Clamp01((1.0 - 0.78 * P) * damp * N);
    if (S < 0.08) return StageResult::Ok();

    // T is the shared lightness target, 0.84..0.91. LA bounds the chroma cut and DA bounds how far
    // an entry moves toward its target. K is at least 1, because A and S are not negative.
    const double T = std::clamp(0.84 + 0.05 * S + 0.03 * A + 0.02 * lowChroma, 0.84, 0.91);
    const double LA = std::max(0.0, std::min(0.34, S * (0.1 + 0.08 * A + 0.08 * lowChroma)));
    const double DA = std::max(0.0, std::min(0.72, S * (0.42 + 0.3 * A + 0.2 * lowMinL)));
    const double K = std::max(0.4, 1.0 + 0.15 * A * S);

    for (PaletteEntry& entry : *palette) {
        const Oklab lab = RgbToOklab(entry.rgb);
        const double L = lab.L;
        const double C = std::sqrt(lab.a * lab.a + lab.b * lab.b);
        const double H = OklabHueFraction(lab) * 360.0;
        const double darkT = Clamp01((0.78 - L) / 0.28);
        const double chromaT = Clamp01((C - 0.05) / 0.16);
        const double inAmber = H >= 8.0 && H <= 60.0 ? 1.0 : 0.0;
        // coolW measures how blue or violet the OKLab hue is.
        const double coolW = Clamp01(0.92 * Bell(H, 228, 34) + 0.84 * Bell(H, 272, 28));
        const double satLift = Clamp01(0.55 + 0.35 * darkT + 0.2 * chromaT);
        const PaletteRole role = entry.role;
        const double isMiddle = role == PaletteRole::Middle ? 1.0 : 0.0;
        const double isWarmAccent = role == PaletteRole::WarmAccent ? 1.0 : 0.0;
        const double isEnd = role == PaletteRole::First || role == PaletteRole::Last ? 1.0 : 0.0;
        const double isSupport = role == PaletteRole::Second || role == PaletteRole::Fill ? 1.0 : 0.0;

        // Dark vivid entries outside amber get weight 0.15. Amber entries get less: middle 0.084,
        // other roles 0.027, warm accent 0.015.
        const double amberFactor = inAmber == 0.0 ? 0.15 : isMiddle > 0.0 ? 0.084 : isWarmAccent > 0.0 ? 0.015 : 0.027;
        const double middleT = isMiddle * Clamp01(0.18 * chromaT + 0.34 * darkT + 0.32 * inAmber);
        const double warmT = isWarmAccent * std::clamp(0.04 * chromaT + 0.05 * darkT + 0.06 * inAmber, 0.0, 0.14);
        // An entry is changed only if one reason reaches 0.12. For example, a non-amber entry with
        // darkT 1 and chromaT 1 reaches 0.15 from the last term alone.
        const double need = std::max({warmT, middleT, satLift * coolW, amberFactor * darkT * chromaT});
        if (need < 0.12) continue;

        const double tgt = T + 0.05 * coolW + 0.03 * isMiddle - 0.02 * inAmber - 0.07 * isWarmAccent;
        // Per-entry target: the cap is 0.97, and the floor is 0.86 plus up to 0.08 for cool hues.
        const double tV = std::min(0.97, std::max(0.86 + 0.08 * coolW, tgt));
        if (isWarmAccent > 0.0) {
            const Hsv hsv = RemapRgbToHsv(entry.rgb);
            const double hueDeg = hsv.h * 360.0;
            // A warm accent that is already a bright, vivid orange is left as it is.
            if (hsv.v >= 0.88 && hsv.s >= 0.66 && hueDeg >= 16.0 && hueDeg <= 34.0) continue;
        }
        const double LW = std::max(
            0.0, std::min(0.96, std::max(coolW * (0.54 + 0.26 * darkT + 0.06 * isEnd),
                                         DA * (0.38 + 0.92 * need + 0.1 * isMiddle + 0.04 * isSupport -
                                               0.16 * isWarmAccent))));
        const double CR = std::max(
            0.0, std::min(0.22, LA * (0.2 + 0.55 * coolW + 0.1 * darkT - 0.06 * isMiddle + 0.08 * isWarmAccent)));

        const double hueFraction = OklabHueFraction(lab);
        const double rise = tV - L;
        // L moves toward tV by LW times (rise/tV)^K, so darker entries close more of the gap.
        // Example: L 0.4, tV 0.9, LW 0.5 and K 1 give L2 = 0.4 + 0.5·0.5·0.556 ≈ 0.539. When L is
        // above tV, the clamp zeroes the factor and L stays the same.
        const double L2 = Clamp01(L + rise * LW * std::pow(Clamp01(rise / std::max(tV, 0.05)), K));
        // The chroma cut grows with the new lightness, up to CR.
        const double C2 = std::max(0.0, C * (1.0 - CR * (0.32 + 0.68 * L2)));
        Rgb rgb = OklabToRgb({L2, C2 * std::cos(kTwoPi * hueFraction), C2 * std::sin(kTwoPi * hueFraction)});

        Hsv hsv = RemapRgbToHsv(rgb);
        // The power raises any saturation strictly between 0 and 1: 0.5 becomes about 0.54.
        hsv.s = hsv.s > 0.0 ? std::pow(hsv.s, 0.88) : 0.0;
        rgb = RemapHsvToRgb(hsv);

        if (isWarmAccent > 0.0 && inAmber > 0.0) {
            Hsv warm = RemapRgbToHsv(rgb);
            const double hueDeg = warm.h * 360.0;
            if (hueDeg >= 16.0 && hueDeg <= 42.0) {
                const double amount = std::clamp(0.08 + 0.06 * chromaT + 0.05 * darkT, 0.0, 0.18);
                double d = 21.0 / 360.0 - warm.h;
                // d is the signed shortest turn from the hue to 21 degrees, wrapped to -0.5..0.5.
                // The hue then moves the fraction 'amount' of that way.
                d -= std::floor(d + 0.5);
                double shifted = warm.h + amount * d;
                warm.h = shifted - std::floor(shifted);
                warm.s = warm.s + (1.0 - warm.s) * (0.06 + 0.08 * chromaT + 0.05 * darkT);
                warm.v = std::max(0.88 + 0.03 * darkT, warm.v);
                rgb = RemapHsvToRgb(warm);
            }
        }

        // Scaling all channels so that the largest equals tv (0.82..0.98) changes only the HSV
        // value. Hue and saturation stay the same.
        if (coolW >= 0.22 || (role == PaletteRole::Middle && coolW >= 0.1)) {
            const double M = std::max({rgb.r, rgb.g, rgb.b});
            if (M > 1e-12) {
                const double tv =
                    std::clamp(0.82 + 0.13 * coolW + 0.05 * darkT + 0.03 * chromaT + 0.02 * isMiddle, 0.82, 0.98);
                const double scale = tv / M;
                rgb = {Clamp01(rgb.r * scale), Clamp01(rgb.g * scale), Clamp01(rgb.b * scale)};
            }
        }
        entry.rgb = rgb;
    }
    return StageResult::Ok();
}

}  // namespace hue_recovered
