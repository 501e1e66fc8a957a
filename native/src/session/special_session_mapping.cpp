/*
 * Maps a target colour back to a point on a session's wheel by searching the forward model. With
 * one dominant colour, the point lies on that colour's centre angle. Otherwise the code scans rim
 * angles; for each one it reads the rim colour from the Oklab edge table, solves a radius, and
 * scores the colour that BuildDescriptorSpecialRgb gives there against the target. The radius
 * search reads the standard palette model's radial weight and chroma tables.
 */
#include "session/special_session_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "picker/color_math.h"
#include "picker/oklab.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {

namespace {

double Turns01(double a) {
    double t = a - std::floor(a);
    if (t < 0.0) t += 1.0;
    // A tiny negative input such as -1e-17 makes a - floor(a) round to exactly 1.0, which this
    // step folds back to 0.
    if (t >= 1.0) t = 0.0;
    return t;
}

}  // namespace

double SolveSpecialRadiusForTargetRgb(const SpecialSessionDescriptor& /*descriptor*/, const Rgb& target,
                                      const Rgb& edge) {
    const Oklab e = RgbToOklab(edge);
    const Oklab t = RgbToOklab(target);
    const StandardVisualPaletteAssets& assets = *StandardVisualPaletteModel::GetAssets();
    const double* weight = assets.runtimeDescriptor.radialWeight.data();
    const double* chroma = assets.runtimeDescriptor.radialChroma.data();
    const double lw = 1.0 + (e.L - 1.0) * assets.definition.centerLightnessPull;
    const double ce = OklabChroma(e);
    const double ct = OklabChroma(t);

    double lo = 0.0;
    double hi = 1.0;
    // Bisects for the radius at which the model's lightness meets the target's, on the assumption
    // that lightness falls as the radius grows. 24 halvings narrow the bracket to about 6e-8.
    for (int i = 0; i < 24; ++i) {
        const double m = 0.5 * (lo + hi);
        const double lightness = lw + SpecialRadialLookup(weight, m) * (e.L - lw);
        if (lightness > t.L) {
            lo = m;
        } else {
            hi = m;
        }
    }
    const double rL = std::clamp(0.5 * (lo + hi), 0.0, 1.0);

    lo = 0.0;
    hi = 1.0;
    // Finds the radius at which the table's chroma times the edge chroma reaches the target
    // chroma. A target with more chroma than the edge converges to 1.
    for (int i = 0; i < 26; ++i) {
        const double m = 0.5 * (lo + hi);
        if (SpecialRadialLookup(chroma, m) * ce < ct) {
            lo = m;
        } else {
            hi = m;
        }
    }
    const double rC = 0.5 * (lo + hi);

    // The target's chroma chooses between the two radii: a grey (chroma 0) uses rL alone, chroma
    // 0.06 takes their midpoint, and 0.12 or more uses rC.
    const double k = std::clamp(ct / 0.12, 0.0, 1.0);
    return std::clamp(rL + (rC - rL) * k, 0.0, 1.0);
}

bool SolveDescriptorDisplayPointDeterministic(const SpecialSessionDescriptor& d, const Rgb& target,
                                              const Xy& targetXy, Point2d* out) {
    const double targetHue = OklabHue(RgbToOklab(target)) / kTwoPi;
    double bestScore = std::numeric_limits<double>::infinity();
    double bestAngle = 0.0;
    Point2d bestPoint;

    const auto consider = [&](double angle) {
        const double t = Turns01(angle);
        const Rgb edge = OklabToRgb(SampleDescriptorEdgeLab(d, t));
        const double r = SolveSpecialRadiusForTargetRgb(d, target, edge);
        const Point2d p{r * std::cos(kTwoPi * t), r * std::sin(kTwoPi * t)};
        const Rgb c = BuildDescriptorSpecialRgb(d, p);
        const Xy xy = DisplayRgbToCieXy(c);
        const double dh = std::fabs(OklabHue(RgbToOklab(c)) / kTwoPi - targetHue);
        const double hueDistance = std::min(dh, 1.0 - dh);
        const double dx = xy.x - targetXy.x;
        const double dy = xy.y - targetXy.y;
        const double dr = target.r - c.r;
        const double dg = target.g - c.g;
        const double db = target.b - c.b;
        // The score adds CIE xy error weighted by 24, hue distance in turns weighted by 0.35, and
        // squared RGB error. Hue distance wraps, so 0.95 against 0.05 counts as 0.1. Only a
        // strictly lower score replaces the best, so ties keep the earlier angle.
        const double score = 24.0 * (dx * dx + dy * dy) + 0.35 * hueDistance + dr * dr + dg * dg + db * db;
        if (score < bestScore) {
            bestScore = score;
            bestAngle = t;
            bestPoint = p;
        }
    };

    const size_t n = std::max<size_t>(96, d.edge_lab.size());
    for (size_t k = 0; k < n; ++k) consider(static_cast<double>(k) / static_cast<double>(n));
    double step = 1.0 / static_cast<double>(n);
    // Each round probes seven angles around the previous round's best, then quarters the step. For
    // a 96-entry table the steps are 1/96, 1/384, 1/1536 and 1/6144 turns.
    for (int round = 0; round < 4; ++round) {
        const double base = bestAngle;
        for (int j = -3; j <= 3; ++j) consider(base + j * step);
        step /= 4.0;
    }
    // The best score stays infinite only when every score is NaN.
    if (!std::isfinite(bestScore)) return false;
    const double len = std::sqrt(bestPoint.x * bestPoint.x + bestPoint.y * bestPoint.y);
    if (len > 1.0) bestPoint = {bestPoint.x / len, bestPoint.y / len};
    *out = bestPoint;
    return true;
}

bool SolveDescriptorDisplayPointFromRgb(const SpecialSessionDescriptor& d, const Rgb& target, Point2d* out) {
    if (out == nullptr) return false;
    const Xy targetXy = DisplayRgbToCieXy(target);
    if (d.dominant_rgb.empty()) return false;
    // With a single dominant colour, or at most one centre, no angle search is needed. The angle
    // is the first centre, or 0 when there is none.
    if (d.dominant_rgb.size() == 1 || d.center01.size() <= 1) {
        const double r = SolveSpecialRadiusForTargetRgb(d, target, d.dominant_rgb[0]);
        const double theta = d.center01.empty() ? 0.0 : kTwoPi * d.center01[0];
        *out = {r * std::cos(theta), r * std::sin(theta)};
        return true;
    }
    return SolveDescriptorDisplayPointDeterministic(d, target, targetXy, out);
}

}  // namespace hue_recovered
