/*
 * Estimates a palette's white point from its colours. Each colour with a positive weight is
 * converted to xy on the 2021 warp, and its x is pulled to within 0.02 of the white target line.
 * Its temperature then comes from Robertson's isotemperature lines and is clamped to 2200..6500 K.
 * The colours are averaged in mired by weight, and brightness is the weighted mean of each
 * colour's largest channel.
 */
#include "reverse/white_point.h"

#include <algorithm>
#include <cmath>

#include "picker/picker_replay.h"
#include "reverse/color_conversions.h"

namespace hue_reverse {

namespace {

using hue_recovered::Xy;

// Gives the perpendicular distance from p to the whole line through a and b: the cross product
// divided by the length of a to b. Coincident a and b give 0.
double LineDistance(const Point& p, const Xy& a, const Xy& b) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length <= 1e-12) return 0.0;
    return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
}

}  // namespace

double RobertsonMired(double u, double v, const RobertsonTable& lines) {
    constexpr size_t kLast = std::tuple_size_v<RobertsonTable> - 1;
    double d[kLast + 1];
    for (size_t k = 0; k <= kLast; ++k) {
        const auto& line = lines[k];
        // d[k] is the signed distance from (u, v) to line k, measured along that line's normal.
        d[k] = ((v - line.v) - line.t * (u - line.u)) / std::sqrt(1.0 + line.t * line.t);
    }
    size_t i = kLast;
    size_t j = kLast;
    for (size_t k = 0; k <= kLast; ++k) {
        if (d[k] <= 0.0) {
            i = k;
            j = k == 0 ? 0 : k - 1;
            break;
        }
    }
    // Interpolates by distance. For example, d[j] = 0.003 and d[i] = -0.001 give f = 0.75, so the
    // point lands three quarters of the way to line i's mired. Equal distances give 0.5, and with
    // i == j that returns that single line's mired.
    const double f = std::fabs(d[j] - d[i]) <= 1e-12 ? 0.5 : d[j] / (d[j] - d[i]);
    return f * lines[i].mired + (1.0 - f) * lines[j].mired;
}

double TemperatureOfXy(const Point& p) {
    if (p.x < 0.0 || p.y < 0.0 || p.x + p.y > 1.0) return 0.0;
    // These are the CIE 1960 u and v of (x, y). A zero denominator sends (0, 0) to the lookup.
    const double den = 12.0 * p.y - 2.0 * p.x + 3.0;
    const double u = std::fabs(den) <= 1e-12 ? 0.0 : 4.0 * p.x / den;
    const double v = std::fabs(den) <= 1e-12 ? 0.0 : 6.0 * p.y / den;
    const double mired = RobertsonMired(u, v, hue_recovered::RobertsonIsotemperatureLines());
    // For example, 5 mired gives 100000 K, 250 mired gives 4000 K, and 800 mired is capped at 600,
    // giving about 1667 K.
    return mired < 10.0 ? 100000.0 : 1e6 / std::min(mired, 600.0);
}

Point ProjectOntoWhiteTarget(const Point& p) {
    const auto& rows = hue_recovered::SpecialRows();
    constexpr int kRows = static_cast<int>(std::tuple_size_v<hue_recovered::SpecialRowTable>);
    int found = kRows;
    bool lower = false;
    Xy previous{0.0, 0.0};
    // Walks the rows' anchors w, each joined to the previous one, starting from the origin. side
    // picks end b or end a, and the first row where c disagrees with side becomes the upper
    // bracket.
    for (int k = 0; k < kRows; ++k) {
        const Xy& anchor = rows[k].w;
        const double dx = anchor.x - previous.x;
        const double dy = anchor.y - previous.y;
        const double side = (p.x - anchor.x) * dy - (p.y - anchor.y) * dx;
        // With no line found, the last line keeps the end its side chose.
        lower = side > 0.0;
        const Xy& end = lower ? rows[k].b : rows[k].a;
        const double c = (end.x - anchor.x) * (p.y - anchor.y) - (end.y - anchor.y) * (p.x - anchor.x);
        if ((c < 0.0) != (side <= 0.0)) {
            found = k;
            break;
        }
        previous = anchor;
    }
    int lo;
    int hi;
    if (found == kRows) {
        lo = hi = kRows - 1;
    } else {
        hi = found;
        lo = found == 0 ? 0 : found - 1;
    }
    const auto endOf = [&](int m) -> const Xy& { return lower ? rows[m].b : rows[m].a; };
    const double dLo = LineDistance(p, rows[lo].w, endOf(lo));
    const double dHi = LineDistance(p, rows[hi].w, endOf(hi));
    // For example, dLo = 0.01 and dHi = 0.03 give f = 0.75. xOn is then a quarter of hi's anchor x
    // plus three quarters of lo's, which is nearer the line p is closer to.
    const double f = dLo + dHi < 1e-6 ? 0.5 : dHi / (dLo + dHi);
    const double xOn = (1.0 - f) * rows[hi].w.x + f * rows[lo].w.x;
    Point out = p;
    // For example, p.x = 0.40 and xOn = 0.35 give 0.37. A point already within 0.02 of xOn keeps
    // its x.
    if (std::fabs(p.x - xOn) > 0.02) out.x = p.x >= xOn ? xOn + 0.02 : xOn - 0.02;
    return out;
}

WhitePoint ComputeWhitePoint(const std::vector<Rgb>& palette) {
    double sumMired = 0.0;
    double sumBrightness = 0.0;
    double sumWeight = 0.0;
    for (const Rgb& colour : palette) {
        const double w = std::max(colour.weight, 0.0);
        // The negated test also skips a weight that is not a number.
        if (!(w > 0.0)) continue;
        const double kelvin = TemperatureOfXy(ProjectOntoWhiteTarget(ConvertRgbToWarpXy2021(colour)));
        // The clamp happens in kelvin, so a 0 from TemperatureOfXy counts as 2200 K.
        const double clamped = kelvin < 2200.0 ? 2200.0 : std::min(kelvin, 6500.0);
        sumMired += w * (1e6 / clamped);
        sumBrightness += w * std::max({colour.r, colour.g, colour.b});
        sumWeight += w;
    }
    WhitePoint white;
    if (sumWeight > 1e-12) {
        white.whiteMired = sumMired / sumWeight;
        white.brightness = sumBrightness / sumWeight;
        white.whiteKelvin = 1e6 / white.whiteMired;
    }
    return white;
}

}  // namespace hue_reverse
