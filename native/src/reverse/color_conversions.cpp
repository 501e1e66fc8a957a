/*
 * Converts between sRGB, HSV, Oklab and the chromaticity plane of a hue warp. The forward 2021
 * path clamps the colour and brings its largest channel to 1 in linear light. It then reshapes
 * saturation with a hue-dependent exponent, remaps hue through a circular piecewise table,
 * restores the level, projects to xy and fan-maps the source triangles around white onto the
 * target ones. The inverse runs these steps backwards with the fan reversed, snapping points
 * outside the primaries' triangle onto its edges first. The legacy path skips the HSV reshaping
 * and uses a fixed matrix with the legacy warp tables.
 */
#include "reverse/color_conversions.h"

#include <algorithm>
#include <cmath>

namespace hue_reverse {

namespace {

using hue_recovered::Mat3;
using hue_recovered::Xy;

Point ToPoint(const Xy& xy) { return {xy.x, xy.y}; }

// Fractional part in [0, 1), negatives included; for example -0.25 gives 0.75.
double Frac(double t) { return t - std::floor(t); }

// A signed difference of two wrapped values, in (-0.5, 0.5].
double SignedWrap(double d) {
    const double w = d - std::floor(d);
    return w > 0.5 ? w - 1.0 : w;
}

Rgb Clamped(const Rgb& rgb) {
    return {std::clamp(rgb.r, 0.0, 1.0), std::clamp(rgb.g, 0.0, 1.0), std::clamp(rgb.b, 0.0, 1.0), rgb.weight};
}

// A zero or negative XYZ sum (black) gives the origin instead of dividing by it.
Point XyOfLinear(const Mat3& m, double r, double g, double b) {
    const double X = m.m[0][0] * r + m.m[0][1] * g + m.m[0][2] * b;
    const double Y = m.m[1][0] * r + m.m[1][1] * g + m.m[1][2] * b;
    const double Z = m.m[2][0] * r + m.m[2][1] * g + m.m[2][2] * b;
    const double sum = X + Y + Z;
    return sum > 1e-12 ? Point{X / sum, Y / sum} : Point{0.0, 0.0};
}

const Mat3& LegacyRgbToXyz() {
    static constexpr Mat3 kMatrix = {{{0.62590518, 0.15781012, 0.16675471},
                                      {0.26738858, 0.68353493, 0.04907649},
                                      {8.308e-05, 0.0739433, 1.01480362}}};
    return kMatrix;
}

// Barycentric weights of red and green in the primaries' triangle; false
// when the triangle is degenerate.
bool PrimaryWeights(const Point& p, double* lr, double* lg) {
    const Warp2021& w = DefaultWarp2021();
    const Xy& R = w.red;
    const Xy& G = w.green;
    const Xy& B = w.blue;
    // d is the barycentric determinant of the triangle; the blue weight is 1 - lr - lg.
    const double d = (B.x - G.x) * (R.y - B.y) + (G.y - B.y) * (R.x - B.x);
    if (std::fabs(d) <= 1e-12) return false;
    *lr = ((G.y - B.y) * (p.x - B.x) + (B.x - G.x) * (p.y - B.y)) / d;
    *lg = ((B.y - R.y) * (p.x - B.x) + (R.x - B.x) * (p.y - B.y)) / d;
    return true;
}

}  // namespace

// Projects p onto each edge segment, with t clamped to the segment, and keeps the closest by
// squared distance. A point inside the triangle still gets its nearest edge point. A degenerate
// edge uses its start corner, and the earlier edge wins ties.
Point NearestOnTriangleEdges(const Point& p, const Point& a, const Point& b, const Point& c) {
    const Point corners[3] = {a, b, c};
    Point best;
    double bestDistance = 0.0;
    for (int e = 0; e < 3; ++e) {
        const Point& P = corners[e];
        const Point& Q = corners[(e + 1) % 3];
        const double ex = Q.x - P.x;
        const double ey = Q.y - P.y;
        const double length2 = ex * ex + ey * ey;
        Point q = P;
        if (length2 > 1e-12) {
            const double t = std::clamp(((p.x - P.x) * ex + (p.y - P.y) * ey) / length2, 0.0, 1.0);
            q = {P.x + t * ex, P.y + t * ey};
        }
        const double distance = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (e == 0 || distance < bestDistance) {
            best = q;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {

Point NearestOnPrimaryEdges(const Point& p) {
    const Warp2021& w = DefaultWarp2021();
    return NearestOnTriangleEdges(p, ToPoint(w.red), ToPoint(w.green), ToPoint(w.blue));
}

}  // namespace

const Warp2021& DefaultWarp2021() { return hue_recovered::DefaultWarp2021(); }

// Input is clamped to [0, 1] first, so out-of-range values never extend the curve.
double DecodeSrgb(double c) {
    if (c <= 0.0) return 0.0;
    if (c >= 1.0) return 1.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double EncodeSrgb(double c) {
    if (c <= 0.0) return 0.0;
    if (c >= 1.0) return 1.0;
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Scales in linear light so the channel ratios, and thus the chromaticity, are kept while the
// largest encoded channel becomes level. Black becomes grey at level. Example: (0.5, 0.25, 0) at
// level 1 decodes to (0.214, 0.051, 0) and comes out near (1, 0.52, 0).
Rgb SetRgbMaxExact(const Rgb& rgb, double level) {
    double r = DecodeSrgb(rgb.r);
    double g = DecodeSrgb(rgb.g);
    double b = DecodeSrgb(rgb.b);
    const double target = DecodeSrgb(level);
    const double m = std::max({r, g, b});
    if (m > 0.0) {
        const double scale = target / m;
        r *= scale;
        g *= scale;
        b *= scale;
    } else {
        r = g = b = target;
    }
    return {EncodeSrgb(r), EncodeSrgb(g), EncodeSrgb(b), rgb.weight};
}

// The standard Oklab transform applied to linear sRGB; cbrt also accepts negative inputs.
Oklab RgbToOklab(const Rgb& rgb) {
    const double R = DecodeSrgb(rgb.r);
    const double G = DecodeSrgb(rgb.g);
    const double B = DecodeSrgb(rgb.b);
    const double l = std::cbrt(0.4122214708 * R + 0.5363325363 * G + 0.0514459929 * B);
    const double m = std::cbrt(0.2119034982 * R + 0.6806995451 * G + 0.1073969566 * B);
    const double s = std::cbrt(0.0883024619 * R + 0.2817188376 * G + 0.6299787005 * B);
    return {0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s};
}

// Written as !(delta > 0) so a NaN delta also returns grey. The tie order is red, green, blue, and
// the hue is a fraction of a turn.
Hsv RgbToHsv(const Rgb& rgb) {
    const double max = std::max({rgb.r, rgb.g, rgb.b});
    const double min = std::min({rgb.r, rgb.g, rgb.b});
    const double delta = max - min;
    Hsv hsv{0.0, 0.0, max};
    if (!(delta > 0.0)) return hsv;
    hsv.s = max > 0.0 ? delta / max : 0.0;
    double h;
    if (max == rgb.r) {
        h = (rgb.g - rgb.b) / delta;
    } else if (max == rgb.g) {
        h = (rgb.b - rgb.r) / delta + 2.0;
    } else {
        h = (rgb.r - rgb.g) / delta + 4.0;
    }
    h /= 6.0;
    if (h < 0.0) h += 1.0;
    hsv.h = h;
    return hsv;
}

Rgb HsvToRgb(const Hsv& hsv) {
    const double v = hsv.v;
    if (hsv.s <= 0.0) return {v, v, v, 0.0};
    const double scaled = hsv.h * 6.0;
    // Truncated; a hue that is not a number falls to the last sector.
    const int i = std::isfinite(scaled) && std::fabs(scaled) < 1e9 ? static_cast<int>(scaled) : 5;
    const double f = scaled - i;
    const double p = v * (1.0 - hsv.s);
    const double q = v * (1.0 - f * hsv.s);
    const double t = v * (1.0 - (1.0 - f) * hsv.s);
    switch (i) {
        case 0:
        // A hue of exactly 1.0 scales to sector 6, which gives the same colour as sector 0.
        case 6:
            return {v, t, p, 0.0};
        case 1:
            return {q, v, p, 0.0};
        case 2:
            return {p, v, t, 0.0};
        case 3:
            return {p, q, v, 0.0};
        case 4:
            return {t, p, v, 0.0};
        default:
            return {v, p, q, 0.0};
    }
}

// Interpolates on the segment ending at the first point whose x is at least hue. A hue below the
// first x extends the first segment; past the last x the last y holds. A zero-width segment
// returns its left y.
double SaturationExponentAt(const std::vector<WarpPoint>& points, double hue) {
    if (points.empty()) return 0.0;
    if (points.size() == 1) return points.front().y;
    for (size_t k = 1; k < points.size(); ++k) {
        if (points[k].x >= hue) {
            const WarpPoint& a = points[k - 1];
            const WarpPoint& b = points[k];
            const double gap = b.x - a.x;
            if (std::fabs(gap) <= 1e-12) return a.y;
            return a.y + (hue - a.x) / gap * (b.y - a.y);
        }
    }
    return points.back().y;
}

double RadialPiecewiseY(const std::vector<WarpPoint>& points, double hue) {
    if (points.empty()) return 0.0;
    const double u = Frac(hue);
    const size_t n = points.size();
    size_t i = 0;
    size_t p = n - 1;
    for (size_t k = 0; k < n; ++k) {
        if (points[k].x == u) return points[k].y;
        if (points[k].x > u) {
            i = k;
            p = k == 0 ? n - 1 : k - 1;
            break;
        }
    }
    const double dx = SignedWrap(points[i].x - points[p].x);
    const double f = std::fabs(dx) <= 1e-12 ? 0.0 : SignedWrap(u - points[p].x) / dx;
    return Frac(points[p].y + f * SignedWrap(points[i].y - points[p].y));
}

// Each pair of consecutive source points, with the last closing to the first, forms a triangle
// with centre. alpha, beta and gamma are p's weights on centre, si and sj. The first triangle
// holding p passes those weights to the matching target triangle. Degenerate triangles are
// skipped, and a point in no triangle is returned unchanged.
Point FanMap(const Point& p, const Point& centre, const std::vector<WarpPoint>& source,
             const std::vector<WarpPoint>& target) {
    const size_t n = std::min(source.size(), target.size());
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const WarpPoint& si = source[i];
        const WarpPoint& sj = source[j];
        const double d = (centre.x - sj.x) * (si.y - sj.y) + (centre.y - sj.y) * (sj.x - si.x);
        if (std::fabs(d) <= 1e-12) continue;
        const double alpha = ((p.x - sj.x) * (si.y - sj.y) + (p.y - sj.y) * (sj.x - si.x)) / d;
        const double beta = ((p.x - sj.x) * (sj.y - centre.y) + (p.y - sj.y) * (centre.x - sj.x)) / d;
        if (alpha >= 0.0 && beta >= 0.0 && alpha + beta <= 1.0000001) {
            const double gamma = 1.0 - alpha - beta;
            return {alpha * centre.x + beta * target[i].x + gamma * target[j].x,
                    alpha * centre.y + beta * target[i].y + gamma * target[j].y};
        }
    }
    return p;
}

Point ConvertRgbToWarpXy2021(const Rgb& rgb) {
    const Warp2021& warp = DefaultWarp2021();
    const Rgb clamped = Clamped(rgb);
    const double m = std::max({clamped.r, clamped.g, clamped.b});
    // Black has no chromaticity and maps to the white point.
    if (m <= 0.0) return ToPoint(warp.white);
    // Hue and saturation are read from the colour at full level; the original level m is restored
    // at the next SetRgbMaxExact.
    const Hsv hsv = RgbToHsv(SetRgbMaxExact(clamped, 1.0));
    // An empty exponent table gives exponent 0, which makes s = 1 for any saturation.
    const double exponent = hue_reverse::SaturationExponentAt(warp.saturationExp, hsv.h);
    const double s = std::pow(hsv.s, exponent);
    const double h = RadialPiecewiseY(warp.forwardHue, hsv.h);
    const Rgb shifted = s <= 0.0 ? Rgb{hsv.v, hsv.v, hsv.v, 0.0} : HsvToRgb({h, s, hsv.v});
    const Rgb c = SetRgbMaxExact(shifted, m);
    const Point xy =
        XyOfLinear(hue_recovered::DefaultRgbToXyzMatrix(), DecodeSrgb(c.r), DecodeSrgb(c.g), DecodeSrgb(c.b));
    return FanMap(xy, ToPoint(warp.white), warp.src, warp.dst);
}

Rgb ConvertWarpXyToRgb2021(const Point& point, double brightness) {
    const Warp2021& warp = DefaultWarp2021();
    double lr = 0.0;
    double lg = 0.0;
    const bool inside = PrimaryWeights(point, &lr, &lg) && lr >= 0.0 && lg >= 0.0 && lr + lg <= 1.0;
    // A point outside the primaries' triangle, or any point when the triangle is degenerate, is
    // moved to its nearest edge point before the reverse fan.
    Point p = inside ? point : NearestOnPrimaryEdges(point);
    p = FanMap(p, ToPoint(warp.white), warp.dst, warp.src);

    double X = 0.0, Y = 0.0, Z = 0.0;
    // Rebuilds XYZ at Y = 1 from xy; a y near 0 leaves black.
    if (p.y > 1e-12) {
        X = p.x / p.y;
        Y = 1.0;
        Z = (1.0 - p.x - p.y) / p.y;
    }
    const Mat3& m = hue_recovered::DefaultXyzToRgbMatrix();
    double linear[3];
    for (int r = 0; r < 3; ++r) linear[r] = m.m[r][0] * X + m.m[r][1] * Y + m.m[r][2] * Z;
    // At luminance 1 a saturated colour has channels above 1; encoding would
    // clip them and shift the hue read next, so the colour is scaled down to
    // a largest channel of 1 first (the level is set again at the end).
    const double largest = std::max({linear[0], linear[1], linear[2]});
    if (largest > 1.0) {
        for (double& c : linear) c /= largest;
    }
    const Rgb encoded{EncodeSrgb(linear[0]), EncodeSrgb(linear[1]), EncodeSrgb(linear[2]), 0.0};
    const Hsv hsv = RgbToHsv(encoded);
    const double exponent = hue_reverse::SaturationExponentAt(warp.saturationExp, hsv.h);
    // Undoes the forward exponent; an exponent of 0 leaves saturation unchanged.
    const double s = exponent != 0.0 ? std::pow(hsv.s, 1.0 / exponent) : hsv.s;
    const double h = RadialPiecewiseY(warp.inverseHue, hsv.h);
    const Rgb colour = s <= 0.0 ? Rgb{hsv.v, hsv.v, hsv.v, 0.0} : HsvToRgb({h, s, hsv.v});
    Rgb out = SetRgbMaxExact(colour, brightness);
    out.weight = 0.0;
    return out;
}

// Uses a small tolerance that the inside test of ConvertWarpXyToRgb2021 lacks, so points just
// outside count as inside here. A degenerate triangle counts as outside.
bool IsInsideHueWarpTriangle(const Point& p) {
    double lr = 0.0;
    double lg = 0.0;
    if (!PrimaryWeights(p, &lr, &lg)) return false;
    return lr >= -1e-6 && lg >= -1e-6 && lr + lg <= 1.000001;
}

// Clamps and maps black to white like the 2021 path, but projects the colour directly with the
// fixed matrix and the legacy warp tables.
Point ConvertRgbToWarpXyLegacy(const Rgb& rgb) {
    const hue_recovered::WarpData& warp = hue_recovered::DefaultWarp();
    const Rgb c = Clamped(rgb);
    if (std::max({c.r, c.g, c.b}) <= 0.0) return ToPoint(warp.white);
    const Point xy = XyOfLinear(LegacyRgbToXyz(), DecodeSrgb(c.r), DecodeSrgb(c.g), DecodeSrgb(c.b));
    return FanMap(xy, ToPoint(warp.white), warp.src, warp.dst);
}

}  // namespace hue_reverse
