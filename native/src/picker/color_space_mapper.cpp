/*
 * Converts display colours to the chromaticity and brightness sent to a light, and back, in two
 * generations. WarpMapper uses fixed matrices and a sector warp on DefaultWarp. Warp2021Mapper
 * reshapes HSV saturation and hue through curves, converts with a matrix built from the gamut
 * primaries, and warps through a triangle fan around white. Its inverse runs the same steps
 * backwards with dst and src swapped. Tables and matrices are built once into function-local
 * statics, while the angle-wrap mode is read from the environment on every conversion;
 * ColorLibCsmMapper forwards to a static Warp2021Mapper.
 */
#include "picker/color_space_mapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "picker/color_math.h"

namespace hue_recovered {

namespace {

constexpr Xy kWarpWhite{0.31272661, 0.32902313};
constexpr Xy kWarpRed{0.6915, 0.3083};
constexpr Xy kWarpGreen{0.17, 0.7};
constexpr Xy kWarpBlue{0.1532, 0.0476};

double WrapAngle(double t, AngleWrapMode mode) {
    return mode == AngleWrapMode::kTrunc ? t - std::trunc(t) : t - std::floor(t);
}

double WrapAngleSigned(double d, AngleWrapMode mode) {
    const double w = WrapAngle(d, mode);
    return w > 0.5 ? w - 1.0 : w;
}

// src and dst pair up index by index. Warp2021 treats each consecutive pair, closing from the last
// point back to the first, as a triangle with white, so both lists must have the same length.
WarpData BuildDefaultWarp2021() {
    WarpData warp;
    warp.white = kWarpWhite;
    warp.red = kWarpRed;
    warp.green = kWarpGreen;
    warp.blue = kWarpBlue;
    warp.src = {{0.6915, 0.3083},         {0.64387881, 0.3440684},  {0.41759812, 0.51402841},
                {0.30899319, 0.59560185}, {0.17, 0.7},              {0.16899424, 0.66094284},
                {0.16066119, 0.33734281}, {0.15660822, 0.17995261}, {0.1532, 0.0476},
                {0.18634218, 0.06365084}, {0.37893806, 0.15692549}};
    warp.dst = {{0.6915, 0.3083},         {0.62027494, 0.36179733}, {0.4495957, 0.48999494},
                {0.35549521, 0.56067407}, {0.24811497, 0.64132764}, {0.17, 0.7},
                {0.15951943, 0.29300457}, {0.1548178, 0.11042464},  {0.1532, 0.0476},
                {0.18500051, 0.06300107}, {0.27050179, 0.10440954}};
    // {angle, offset} in degrees: the hue a colour is shown at on the light.
    constexpr double kHueOffsets[16][2] = {
        {0, 0},     {80, 0},   {100, -4},  {120, -11}, {130, -8.5}, {140, -5},  {160, -2}, {180, 0},
        {200, -1},  {210, -6}, {220, -9},  {240, -11}, {250, -10},  {260, -11}, {280, -9}, {300, 0}};
    // The degree table becomes turns. The forward curve maps the input hue to the shifted hue, and
    // the inverse curve maps it back; for example {120, -11} gives forward (0.3333, 0.3028) and
    // inverse (0.3028, 0.3333).
    for (const auto& row : kHueOffsets) {
        const double in = Wrap01(row[0] / 360.0);
        const double out = Wrap01((row[0] + row[1]) / 360.0);
        warp.forwardHue.push_back({in, out});
        warp.inverseHue.push_back({out, in});
    }
    const auto byX = [](const WarpPoint& a, const WarpPoint& b) { return a.x < b.x; };
    // RadialPiecewiseY scans for the first x at or above the query, so both curves must be in
    // ascending x.
    std::sort(warp.forwardHue.begin(), warp.forwardHue.end(), byX);
    std::sort(warp.inverseHue.begin(), warp.inverseHue.end(), byX);
    // Keys are hues in turns and the lookup is not circular. The last key, at 359/360, repeats the
    // exponent at hue 0, so values stay continuous across the wrap.
    warp.saturationExp = {{0.0, 0.93},         {1.0 / 18.0, 0.81},   {1.0 / 9.0, 0.81},
                          {1.0 / 6.0, 0.87},   {1.0 / 3.0, 0.87},    {13.0 / 36.0, 0.91},
                          {7.0 / 18.0, 1.0},   {4.0 / 9.0, 0.93},    {5.0 / 9.0, 0.81},
                          {11.0 / 18.0, 0.7},  {2.0 / 3.0, 0.75},    {13.0 / 18.0, 0.81},
                          {7.0 / 9.0, 0.87},   {8.0 / 9.0, 0.87},    {359.0 / 360.0, 0.93}};
    return warp;
}

// The legacy data has only the 7-point fan; its hue and saturation curves stay empty.
WarpData BuildDefaultWarp() {
    WarpData warp;
    warp.white = kWarpWhite;
    warp.red = kWarpRed;
    warp.green = kWarpGreen;
    warp.blue = kWarpBlue;
    warp.src = {{0.700606, 0.299301},     {0.52812635, 0.44543019}, {0.43331143, 0.52575984},
                {0.17241574, 0.74679737}, {0.15124718, 0.34139686}, {0.135503, 0.039879},
                {0.37318999, 0.14899404}};
    warp.dst = {{0.700606, 0.299301},    {0.5426274, 0.44402145},  {0.47696773, 0.50417071},
                {0.17201246, 0.74456573}, {0.15232525, 0.30859485}, {0.135503, 0.039879},
                {0.33613017, 0.13198098}};
    return warp;
}

// Barycentric weights of p in the triangle (white, from[i], from[j]); false
// for a degenerate triangle.
bool FanWeights(const Xy& p, const Xy& w, const WarpPoint& a, const WarpPoint& b, double* lW,
                double* lI) {
    // Twice the signed area of the triangle (w, a, b), measured from b. lW is the weight of white,
    // lI the weight of a, and b gets the remainder.
    const double det = (w.x - b.x) * (a.y - b.y) + (w.y - b.y) * (b.x - a.x);
    // Callers skip a triangle when this returns false.
    if (std::fabs(det) <= 1e-12) return false;
    const double dx = p.x - b.x;
    const double dy = p.y - b.y;
    *lW = (dx * (a.y - b.y) + dy * (b.x - a.x)) / det;
    *lI = (dx * (b.y - w.y) + dy * (w.x - b.x)) / det;
    return true;
}

Xy WeightedWarp(double lW, double lI, const Xy& w, const WarpPoint& a, const WarpPoint& b) {
    // The three weights sum to 1. Reusing them on the target triangle sends white to white and
    // each source vertex to its paired target vertex.
    const double lJ = 1.0 - lW - lI;
    return {lW * w.x + lI * a.x + lJ * b.x, lW * w.y + lI * a.y + lJ * b.y};
}

// Gamut clamp of the inverse mapper: the point itself inside the triangle
// red-green-blue, else the nearest point on its boundary.
Xy ClampToGamutTriangle(const Xy& p, const WarpData& warp) {
    const Xy& r = warp.red;
    const Xy& g = warp.green;
    const Xy& b = warp.blue;
    // Barycentric test with blue as origin: u is red's weight and v is green's. The point is
    // inside when both are non-negative and sum to at most 1.
    const double v0x = r.x - b.x, v0y = r.y - b.y;
    const double v1x = g.x - b.x, v1y = g.y - b.y;
    const double v2x = p.x - b.x, v2y = p.y - b.y;
    const double d00 = v0x * v0x + v0y * v0y;
    const double d01 = v0x * v1x + v0y * v1y;
    const double d11 = v1x * v1x + v1y * v1y;
    const double d20 = v2x * v0x + v2y * v0y;
    const double d21 = v2x * v1x + v2y * v1y;
    const double denom = d00 * d11 - d01 * d01;
    // denom is zero only for collinear primaries; then the edge search below decides.
    if (denom != 0.0) {
        const double u = (d11 * d20 - d01 * d21) / denom;
        const double v = (d00 * d21 - d01 * d20) / denom;
        if (u >= 0.0 && v >= 0.0 && u + v <= 1.0) return p;
    }
    // Projects p onto the segment a to e, with the projection parameter clamped so the result
    // stays on the segment. A zero-length edge returns its start.
    const auto closestOnEdge = [&p](const Xy& a, const Xy& e) {
        const double ex = e.x - a.x, ey = e.y - a.y;
        const double len2 = ex * ex + ey * ey;
        if (len2 <= 1e-12) return a;
        const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0, 1.0);
        return Xy{a.x + t * ex, a.y + t * ey};
    };
    const Xy candidates[3] = {closestOnEdge(r, g), closestOnEdge(g, b), closestOnEdge(b, r)};
    const auto dist2 = [&p](const Xy& q) { return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y); };
    Xy best = candidates[0];
    double bestD = dist2(best);
    // The comparison is strict, so on a tie the earlier edge (red-green, then green-blue) wins.
    for (int i = 1; i < 3; ++i) {
        const double d = dist2(candidates[i]);
        if (d < bestD) {
            bestD = d;
            best = candidates[i];
        }
    }
    return best;
}

}  // namespace

AngleWrapMode CurrentAngleWrapMode() {
    // Any non-empty value whose first character is not '0' selects truncation, such as "1" or
    // "yes". Unset, empty or "0" selects floor.
    const char* value = std::getenv("HUE_RECOVERED_USE_TRUNC_ANGLE_WRAP");
    return value != nullptr && value[0] != '\0' && value[0] != '0' ? AngleWrapMode::kTrunc
                                                                   : AngleWrapMode::kFloor;
}

MapperStatus IColorSpaceMapper::RgbToXy(const Rgb& rgb, Xy* out) const {
    // Adapts the Xyb path and drops the brightness component.
    if (out == nullptr) return MapperStatus::Fail("out xy is null");
    Xyb xyb;
    const MapperStatus status = RgbToXyb(rgb, &xyb);
    if (status.failed) return status;
    *out = {xyb.x, xyb.y};
    return MapperStatus::Ok();
}

MapperStatus IColorSpaceMapper::XyToRgb(const Xy& xy, double brightness, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out rgb is null");
    return XybToRgb({xy.x, xy.y, brightness}, out);
}

const WarpData& DefaultWarp2021() {
    // A function-local static is initialised once, thread-safely, on the first call.
    static const WarpData warp = BuildDefaultWarp2021();
    return warp;
}

const WarpData& DefaultWarp() {
    static const WarpData data = BuildDefaultWarp();
    return data;
}

// Inverse by the adjugate. c00, c01 and c02 are the first-row cofactors; they give det by
// expansion along that row and also form the inverse's first column.
Mat3 Invert3x3(const Mat3& a) {
    const auto& m = a.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    Mat3 inv;
    inv.m[0][0] = c00 / det;
    inv.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv.m[1][0] = c01 / det;
    inv.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv.m[2][0] = c02 / det;
    inv.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return inv;
}

Mat3 BuildRgbToXyzMatrixFromPrimaries(const WarpData& warp) {
    const Xy primaries[3] = {warp.red, warp.green, warp.blue};
    Mat3 p;
    for (int c = 0; c < 3; ++c) {
        // Each column is a primary's XYZ scaled to Y = 1.
        p.m[0][c] = primaries[c].x / primaries[c].y;
        p.m[1][c] = 1.0;
        p.m[2][c] = (1.0 - primaries[c].x - primaries[c].y) / primaries[c].y;
    }
    const double w[3] = {warp.white.x / warp.white.y, 1.0,
                         (1.0 - warp.white.x - warp.white.y) / warp.white.y};
    const Mat3 inv = Invert3x3(p);
    Mat3 out;
    for (int c = 0; c < 3; ++c) {
        // scale is row c of P⁻¹ times white's XYZ. It solves P·S = W, so RGB (1, 1, 1) lands
        // exactly on the white point.
        const double scale = inv.m[c][0] * w[0] + inv.m[c][1] * w[1] + inv.m[c][2] * w[2];
        for (int r = 0; r < 3; ++r) out.m[r][c] = p.m[r][c] * scale;
    }
    return out;
}

const Mat3& DefaultRgbToXyzMatrix() {
    // Built from DefaultWarp2021's primaries and white, so it and its inverse change whenever that
    // data does.
    static const Mat3 matrix = BuildRgbToXyzMatrixFromPrimaries(DefaultWarp2021());
    return matrix;
}

const Mat3& DefaultXyzToRgbMatrix() {
    static const Mat3 matrix = Invert3x3(DefaultRgbToXyzMatrix());
    return matrix;
}

double RadialPiecewiseY(const std::vector<WarpPoint>& curve, double t, AngleWrapMode mode) {
    // An empty curve maps every hue to 0.
    if (curve.empty()) return 0.0;
    const double u = WrapAngle(t, mode);
    // Signed wrapped differences make a segment that crosses hue 0 interpolate the short way.
    // Example: u = 0.3 between (0.2778, 0.2667) and (0.3333, 0.3028) gives f = 0.4 and 0.2811.
    const auto interpolate = [u, mode](const WarpPoint& a, const WarpPoint& b) {
        const double dx = WrapAngleSigned(b.x - a.x, mode);
        const double f = std::fabs(dx) <= 1e-12 ? 0.0 : WrapAngleSigned(u - a.x, mode) / dx;
        return WrapAngle(a.y + f * WrapAngleSigned(b.y - a.y, mode), mode);
    };
    for (size_t i = 0; i < curve.size(); ++i) {
        if (u == curve[i].x) return curve[i].y;
        // The first key at or above u closes the segment. For the first key, the segment starts at
        // the last key, across the wrap.
        if (curve[i].x >= u) return interpolate(i == 0 ? curve.back() : curve[i - 1], curve[i]);
    }
    // A u beyond the last key interpolates from the last key round to the first.
    return interpolate(curve.back(), curve.front());
}

double SaturationExponentAt(const std::vector<WarpPoint>& curve, double h) {
    // Without a curve the exponent 1 leaves saturation unchanged.
    if (curve.empty()) return 1.0;
    if (curve.size() == 1 || h <= curve.front().x) return curve.front().y;
    for (size_t i = 1; i < curve.size(); ++i) {
        if (curve[i].x >= h) {
            const WarpPoint& a = curve[i - 1];
            const WarpPoint& b = curve[i];
            if (std::fabs(b.x - a.x) <= 1e-12) return a.y;
            // Example: h = 0.5 sits midway between 4/9 (0.93) and 5/9 (0.81), giving 0.87.
            return a.y + (b.y - a.y) * (h - a.x) / (b.x - a.x);
        }
    }
    return curve.back().y;
}

Xy Warp2021(const Xy& p, const Xy& white, const std::vector<WarpPoint>& from,
            const std::vector<WarpPoint>& to) {
    const size_t n = from.size();
    // With an empty fan the loop is skipped and p comes back unchanged. to must have at least as
    // many points as from.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        double lW = 0.0, lI = 0.0;
        if (!FanWeights(p, white, from[i], from[j], &lW, &lI)) continue;
        // The first triangle that holds p wins. The small tolerance on the sum keeps points on an
        // outer edge from falling through.
        if (lW >= 0.0 && lI >= 0.0 && lW + lI <= 1.0000001) return WeightedWarp(lW, lI, white, to[i], to[j]);
    }
    return p;
}

Xy LegacySectorWarp(const Xy& p, const Xy& white, const std::vector<WarpPoint>& from,
                    const std::vector<WarpPoint>& to) {
    const size_t n = from.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        double lW = 0.0, lI = 0.0;
        if (!FanWeights(p, white, from[i], from[j], &lW, &lI)) continue;
        // lW, the white weight, is not tested. A point beyond the outer edge of a sector, where lW
        // is negative, is still mapped with that sector's weights, which extrapolates the warp.
        if (lI >= 0.0 && 1.0 - lW - lI >= 0.0) return WeightedWarp(lW, lI, white, to[i], to[j]);
    }
    return p;
}

bool PointInsidePolygon(const std::array<Xy, 8>& polygon, const Xy& p) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Xy& a = polygon[i];
        const Xy& b = polygon[j];
        // Counts edges whose ends straddle p's horizontal line and whose crossing lies right of p.
        // The 1e-12 keeps the division finite, and the half-open straddle test counts a vertex on
        // the line once.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (p.y - a.y) * (b.x - a.x) / ((b.y - a.y) + 1e-12) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

MapperStatus Warp2021Mapper::RgbToXyb(const Rgb& rgb, Xyb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out xyb is null");
    const WarpData& warp = DefaultWarp2021();
    const Rgb clamped{Clamp01(rgb.r), Clamp01(rgb.g), Clamp01(rgb.b)};
    const double brightness = std::max({clamped.r, clamped.g, clamped.b});
    // Black has no chromaticity, so it is sent as the warp white with brightness 0.
    if (brightness <= 0.0) {
        *out = {warp.white.x, warp.white.y, 0.0};
        return MapperStatus::Ok();
    }
    const AngleWrapMode mode = CurrentAngleWrapMode();
    // Rescaling to a linear maximum of 1 makes hue and saturation independent of brightness, and
    // hsv.v becomes 1.
    const Hsv hsv = RgbToHsv(SetRgbMaxExact(clamped, 1.0));
    const double exponent = SaturationExponentAt(warp.saturationExp, hsv.h);
    // Exponents below 1 raise saturation: s = 0.5 with exponent 0.81 becomes about 0.570.
    const double s = std::pow(hsv.s, exponent);
    const double h = RadialPiecewiseY(warp.forwardHue, hsv.h, mode);
    // The reshaped colour is scaled back, in linear light, to the input's largest encoded channel.
    const Rgb shown = SetRgbMaxExact(HsvToRgb(h, s, hsv.v), brightness);
    const double lr = SrgbDecode(shown.r), lg = SrgbDecode(shown.g), lb = SrgbDecode(shown.b);
    const auto& m = DefaultRgbToXyzMatrix().m;
    const double X = m[0][0] * lr + m[0][1] * lg + m[0][2] * lb;
    const double Y = m[1][0] * lr + m[1][1] * lg + m[1][2] * lb;
    const double Z = m[2][0] * lr + m[2][1] * lg + m[2][2] * lb;
    const double sum = X + Y + Z;
    // A zero XYZ sum gives (0, 0), which then passes through the warp.
    const Xy xy = sum <= 1e-12 ? Xy{0.0, 0.0} : Xy{X / sum, Y / sum};
    const Xy warped = Warp2021(xy, warp.white, warp.src, warp.dst);
    *out = {warped.x, warped.y, brightness};
    return MapperStatus::Ok();
}

MapperStatus Warp2021Mapper::XybToRgb(const Xyb& xyb, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out rgb is null");
    const WarpData& warp = DefaultWarp2021();
    // Clamping first keeps the inverse warp and matrix inside the primaries' triangle.
    const Xy inGamut = ClampToGamutTriangle({xyb.x, xyb.y}, warp);
    const Xy xy = Warp2021(inGamut, warp.white, warp.dst, warp.src);
    double X = 0.0, Y = 0.0, Z = 0.0;
    // Rebuilds XYZ at Y = 1. A y of zero leaves XYZ at zero, which ends as a grey at the requested
    // brightness.
    if (xy.y > 1e-12) {
        X = xy.x / xy.y;
        Y = 1.0;
        Z = (1.0 - xy.x - xy.y) / xy.y;
    }
    const auto& m = DefaultXyzToRgbMatrix().m;
    double lin[3];
    // Negative linear channels fall outside the display gamut and are cut to 0.
    for (int r = 0; r < 3; ++r) lin[r] = std::max(0.0, m[r][0] * X + m[r][1] * Y + m[r][2] * Z);
    const double maxC = std::max({lin[0], lin[1], lin[2]});
    // Normalising the largest linear channel to 1 means only xyb.brightness sets the final level.
    if (maxC > 1e-12) {
        for (double& c : lin) c /= maxC;
    }
    const Rgb measured{SrgbEncode(lin[0]), SrgbEncode(lin[1]), SrgbEncode(lin[2])};
    const Hsv hsv = RgbToHsv(measured);
    double h = hsv.h;
    double s = hsv.s;
    if (!warp.saturationExp.empty()) {
        // Inverting s^e needs the exponent 1/e. It is looked up at the measured hue, before the
        // inverse hue curve has run.
        const double exponent = SaturationExponentAt(warp.saturationExp, hsv.h);
        if (exponent > 1e-12) s = std::pow(hsv.s, 1.0 / exponent);
    }
    h = RadialPiecewiseY(warp.inverseHue, hsv.h, CurrentAngleWrapMode());
    *out = SetRgbMaxExact(HsvToRgb(h, s, hsv.v), Clamp01(xyb.brightness));
    return MapperStatus::Ok();
}

MapperStatus WarpMapper::RgbToXyb(const Rgb& rgb, Xyb* out) const {
    if (out == nullptr) return MapperStatus::Fail("xyb output is null");
    const double r = Clamp01(rgb.r), g = Clamp01(rgb.g), b = Clamp01(rgb.b);
    // Brightness is the largest encoded channel, taken before decoding.
    const double brightness = std::max({r, g, b});
    const double lr = SrgbDecode(r), lg = SrgbDecode(g), lb = SrgbDecode(b);
    // Pulls rounding noise near 0 and 1 onto those exact values.
    const auto snap = [](double v) {
        if (v > -1e-6 && v < 1e-6) return 0.0;
        if (v > 0.999999 && v < 1.000001) return 1.0;
        return v;
    };
    const double X = snap(0.62590518 * lr + 0.15781012 * lg + 0.16675471 * lb);
    const double Y = snap(0.26738858 * lr + 0.68353493 * lg + 0.04907649 * lb);
    const double Z = snap(8.308e-05 * lr + 0.0739433 * lg + 1.01480362 * lb);
    const double sum = X + Y + Z;
    const Xy xy = sum <= 1e-12 ? Xy{0.0, 0.0} : Xy{X / sum, Y / sum};
    const WarpData& data = DefaultWarp();
    // Legacy forward warp, from src to dst.
    const Xy warped = LegacySectorWarp(xy, data.white, data.src, data.dst);
    *out = {warped.x, warped.y, brightness};
    return MapperStatus::Ok();
}

MapperStatus WarpMapper::XybToRgb(const Xyb& xyb, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("rgb output is null");
    const WarpData& data = DefaultWarp();
    // Inverse warp, dst back to src, then XYZ at Y = 1.
    const Xy xy = LegacySectorWarp({xyb.x, xyb.y}, data.white, data.dst, data.src);
    double X = 0.0, Y = 0.0, Z = 0.0;
    if (xy.y > 1e-12) {
        X = xy.x / xy.y;
        Y = 1.0;
        Z = (1.0 - xy.x - xy.y) / xy.y;
    }
    const double r = 1.75866575 * X - 0.37673822 * Y - 0.27076845 * Z;
    const double g = -0.69157123 * X + 1.61882407 * Y + 0.03535321 * Z;
    const double b = 0.0502471 * X - 0.11792419 * Y + 0.9828585 * Z;
    *out = {SrgbEncode(r * xyb.brightness), SrgbEncode(g * xyb.brightness), SrgbEncode(b * xyb.brightness)};
    return MapperStatus::Ok();
}

MapperStatus ColorLibCsmMapper::RgbToXyb(const Rgb& rgb, Xyb* out) const {
    // One shared Warp2021Mapper is built on first use and every call is forwarded to it.
    static const Warp2021Mapper mapper;
    return mapper.RgbToXyb(rgb, out);
}

MapperStatus ColorLibCsmMapper::XybToRgb(const Xyb& xyb, Rgb* out) const {
    static const Warp2021Mapper mapper;
    return mapper.XybToRgb(xyb, out);
}

}  // namespace hue_recovered
