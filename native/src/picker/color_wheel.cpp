/*
 * Converts between a position on a colour wheel's disc and a full-value display colour, in both
 * directions, and holds the angle-to-hue table of the picker wheel. HsvColorWheel uses the angle
 * and radius directly as HSV hue and saturation. PtColorWheel turns the angle half a turn, reads
 * the hue from HueMapPoints through HueMapLookup, and squares the radius into saturation. Its
 * reverse path inverts the table with PtWheelAngleForHue and takes a square root. Both reverse
 * paths send black and grey to the centre, and every method fails only on a null output pointer.
 */
#include "picker/color_wheel.h"

#include <algorithm>
#include <cmath>

#include "picker/color_math.h"

namespace hue_recovered {

// Entries must stay sorted by ascending angle, because both lookups walk them in order and treat
// the last and first entries as neighbours across the seam.
const HueMapTable& HueMapPoints() {
    static constexpr HueMapTable kPoints = {{{0.02, 0.796078431372549},
                                            {0.08, 0.756862745098039},
                                            {0.13, 0.728104575163399},
                                            {0.18, 0.607843137254902},
                                            {0.23, 0.567320261437908},
                                            {0.28, 0.541994750656168},
                                            {0.35, 0.457300275482094},
                                            {0.38, 0.399346405228758},
                                            {0.43, 0.291503267973856},
                                            {0.49, 0.209150326797386},
                                            {0.54, 0.159240924092409},
                                            {0.58, 0.152705061082024},
                                            {0.63, 0.137254901960784},
                                            {0.69, 0.098039215686275},
                                            {0.75, 0.047058823529412},
                                            {0.82, 0.0},
                                            {0.87, 0.937908496732026},
                                            {0.91, 0.895424836601307},
                                            {0.96, 0.874509803921569}}};
    return kPoints;
}

double HueMapLookup(const HueMapTable& table, double u) {
    const auto interpolate = [u](const HueMapPoint& a, const HueMapPoint& b) {
        const double da = WrapSigned(b.angle - a.angle);
        // Two entries with the same angle would divide by zero, so f falls back to 0 and a's hue
        // is used.
        const double f = std::fabs(da) <= 1e-12 ? 0.0 : WrapSigned(u - a.angle) / da;
        return Wrap01(a.hue + f * WrapSigned(b.hue - a.hue));
    };
    const size_t n = table.size();
    for (size_t i = 0; i < n; ++i) {
        if (std::fabs(table[i].angle - u) <= 1e-12) return table[i].hue;
        // For u below the first angle, the segment runs from the last entry around the seam to the
        // first.
        if (table[i].angle > u) return interpolate(i == 0 ? table[n - 1] : table[i - 1], table[i]);
    }
    // The value of u is past the last angle, so the closing segment runs from the last entry back
    // to the first.
    return interpolate(table[n - 1], table[0]);
}

// Scans every segment, including the one from the last entry back to the first, for the first one
// whose wrapped hue span contains h. It then maps h's fraction of that span onto the segment's
// angle span.
double PtWheelAngleForHue(double h) {
    const HueMapTable& table = HueMapPoints();
    const size_t n = table.size();
    for (size_t i = 0; i < n; ++i) {
        const HueMapPoint& a = table[i];
        const HueMapPoint& b = table[(i + 1) % n];
        const double dh = WrapSigned(b.hue - a.hue);
        // Segments with equal end hues cannot be inverted, and skipping them avoids a division by
        // zero.
        if (std::fabs(dh) <= 1e-12) continue;
        const double f = WrapSigned(h - a.hue) / dh;
        // The small tolerances accept a hue that sits exactly on a table entry despite rounding.
        // The fraction is clamped back into [0, 1] below.
        if (f >= -1e-9 && f <= 1.000000001) {
            return Wrap01(a.angle + std::clamp(f, 0.0, 1.0) * WrapSigned(b.angle - a.angle));
        }
    }
    // When no segment contains h, the hue itself is returned as the angle.
    return h;
}

MapperStatus HsvColorWheel::PositionToRgb(const PolarPoint& position, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out rgb is null");
    *out = HsvToRgb(Wrap01(position.angle), Clamp01(position.radius), 1.0);
    return MapperStatus::Ok();
}

MapperStatus HsvColorWheel::RgbToPosition(const Rgb& rgb, PolarPoint* out) const {
    if (out == nullptr) return MapperStatus::Fail("out position is null");
    const Hsv hsv = RgbToHsv(rgb);
    // Black or grey has no usable hue, so it goes to the centre. Brightness (v) is discarded in
    // every case.
    if (hsv.v <= 1e-12 || hsv.s <= 1e-12) {
        *out = {0.0, 0.0};
    } else {
        *out = {Wrap01(hsv.h), std::min(hsv.s, 1.0)};
    }
    return MapperStatus::Ok();
}

MapperStatus PtColorWheel::PositionToRgb(const PolarPoint& position, Rgb* out) const {
    if (out == nullptr) return MapperStatus::Fail("out rgb is null");
    // The half-turn offset means that angle 0 on this wheel reads the table at 0.5.
    const double hue = HueMapLookup(HueMapPoints(), Wrap01(position.angle + 0.5));
    const double radius = Clamp01(position.radius);
    *out = HsvToRgb(hue, std::min(radius * radius, 1.0), 1.0);
    return MapperStatus::Ok();
}

MapperStatus PtColorWheel::RgbToPosition(const Rgb& rgb, PolarPoint* out) const {
    if (out == nullptr) return MapperStatus::Fail("out position is null");
    const Hsv hsv = RgbToHsv(rgb);
    if (hsv.v <= 1e-12 || hsv.s <= 1e-12) {
        *out = {0.0, 0.0};
        return MapperStatus::Ok();
    }
    *out = {Wrap01(PtWheelAngleForHue(hsv.h) - 0.5), std::sqrt(std::min(hsv.s, 1.0))};
    return MapperStatus::Ok();
}

}  // namespace hue_recovered
