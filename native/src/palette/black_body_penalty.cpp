/*
 * Builds a colour's black-body penalty and decides when a saturated blue bin must be kept apart
 * from another bin. Score turns HSV into RGB through SectorHsvToRgb, maps it to xy and estimates
 * its colour temperature. It clamps that temperature into the configured Kelvin range and measures
 * the xy distance to the locus point at that temperature. The locus curve is chosen by a tuning
 * flag that is read on every call.
 */
#include "palette/black_body_penalty.h"

#include <algorithm>
#include <cmath>

#include "palette/histogram_bins.h"
#include "palette/tuning_environment.h"
#include "picker/color_space_mapper.h"
#include "picker/color_temperature.h"

namespace hue_recovered {

Rgb SectorHsvToRgb(const Hsv& hsv) {
    const double h = hsv.h;
    const double s = hsv.s;
    const double v = hsv.v;
    const double sector = std::trunc(6.0 * h);
    // The negated range test also sends a NaN hue to grey. A hue of 1.0 gives sector 6, which
    // falls to the default case with f = 0 and yields {v, p, p}, a red.
    if (s <= 0.0 || !(sector >= 0.0 && sector <= 6.0)) return {v, v, v};
    const int i = static_cast<int>(sector);
    // f is the position inside the sector: h = 0.25 gives 6h = 1.5, sector 1 and f = 0.5, so the
    // result is {q, v, p} with q = (1 - 0.5s)v.
    const double f = 6.0 * h - i;
    const double p = (1.0 - s) * v;
    const double q = (1.0 - f * s) * v;
    const double t = (1.0 - (1.0 - f) * s) * v;
    switch (i) {
        case 1:
            return {q, v, p};
        case 2:
            return {p, v, t};
        case 3:
            return {p, q, v};
        case 4:
            return {t, p, v};
        case 5:
            return {v, p, q};
        default:
            return {v, t, p};
    }
}

namespace {

bool IsContrastBlue(const Bin& bin) {
    // This is a Gaussian in degrees centred on 216 with width 28. exp(-x²) >= 0.55 holds for x up
    // to about 0.77, so hues within roughly 21.6 degrees of 216 pass.
    const double offset = std::fabs(360.0 * bin.h - 216.0) / 28.0;
    return std::exp(-(offset * offset)) >= 0.55 && bin.s >= 0.38;
}

}  // namespace

double BlackBodyPenalty::Score(const Hsv& hsv, const ExtractorParams& params) const {
    // Function-local static, so it is built once and shared by every call.
    static const ColorLibCsmMapper mapper;
    Xyb xyb;
    Xy xy;
    // If the conversion reports failure, xy keeps its initial value and the temperature is
    // estimated from that.
    if (!mapper.RgbToXyb(SectorHsvToRgb(hsv), &xyb).failed) xy = {xyb.x, xyb.y};

    double kelvin = ColorTemperature::CctFromXy(xy);
    kelvin = kelvin < params.blackbodyMinKelvin ? params.blackbodyMinKelvin
                                                : std::min(kelvin, params.blackbodyMaxKelvin);
    const Xy locus = TuningFlag("HUE_RECOVERED_USE_ANSI_BBL_CURVE")
                         ? ColorTemperature::BblAnsiXyFromTemperature(kelvin)
                         : ColorTemperature::BblXyFromTemperature(kelvin);
    const double dx = xy.x - locus.x;
    const double dy = xy.y - locus.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // At or beyond the limit the result is the full max penalty. Inside it, with limit 0.1,
    // exponent 2 and d 0.05, u = 0.25, giving 0.75·min + 0.25·max.
    if (d >= params.blackbodyDistanceLimit) return params.blackbodyMaxPenalty;
    const double u = std::pow(d / params.blackbodyDistanceLimit, params.blackbodyDistanceExp);
    return (1.0 - u) * params.blackbodyMinPenalty + u * params.blackbodyMaxPenalty;
}

bool ShouldForceRetainBlueContrast(const Bin& a, const Bin& b, double distance) {
    if (!TuningFlag("HUE_RECOVERED_ENABLE_HIGH_CONTRAST_BLUE_FORCE_RETENTION")) return false;
    if (!IsContrastBlue(a) && !IsContrastBlue(b)) return false;
    // Hue difference in turns, folded around the circle, so 0.035 turn is 12.6 degrees either way.
    const double dh = std::fabs(a.h - b.h);
    return distance >= 0.16 || std::fabs(a.v - b.v) >= 0.14 || std::fabs(a.s - b.s) >= 0.22 ||
           std::min(dh, 1.0 - dh) >= 0.035;
}

}  // namespace hue_recovered
