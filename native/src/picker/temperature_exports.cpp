// Colour-temperature exports.

#include <cmath>

#include "hue_recovered_temperature.h"
#include "picker/color_math.h"
#include "picker/color_temperature.h"
#include "picker/export_guard.h"
#include "quorvel_export.h"

using namespace hue_recovered;

namespace {

// Copies the three channels into the caller's result and reports success; every export below
// funnels its colour through it, so `out` is written only after a conversion has produced a value.
int32_t WriteRgb(const Rgb& rgb, HueRecoveredPickerRgbResult* out) {
    *out = {rgb.r, rgb.g, rgb.b};
    return HUE_RECOVERED_OK;
}

}  // namespace

// The null check on `out` comes before the NaN check, so a null `out` with NaN input reports the
// null error; infinities are not rejected here and reach the conversion unchanged.
QUORVEL_EXPORT int32_t hue_recovered_temperature_normalized_to_rgb(double normalized,
                                                                   HueRecoveredPickerRgbResult* out) {
    if (out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    if (std::isnan(normalized)) return HUE_RECOVERED_ERROR_INVALID;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID,
                         [&] { return WriteRgb(TemperatureDisplay::NormalizedToWheelRgb(normalized), out); });
}

// Converts kelvin to the wheel's normalized scale first and then draws that position, so it yields
// the same colour as the normalized export fed KelvinToNormalized's result.
QUORVEL_EXPORT int32_t hue_recovered_temperature_kelvin_to_rgb(double kelvin, HueRecoveredPickerRgbResult* out) {
    if (out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    if (std::isnan(kelvin)) return HUE_RECOVERED_ERROR_INVALID;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        return WriteRgb(TemperatureDisplay::NormalizedToWheelRgb(TemperatureDisplay::KelvinToNormalized(kelvin)), out);
    });
}

QUORVEL_EXPORT int32_t hue_recovered_temperature_normalized_to_light_rgb(double normalized,
                                                                         HueRecoveredPickerRgbResult* out) {
    if (out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    if (std::isnan(normalized)) return HUE_RECOVERED_ERROR_INVALID;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID,
                         [&] { return WriteRgb(TemperatureDisplay::NormalizedToLightRgb(normalized, 1.0), out); });
}

QUORVEL_EXPORT int32_t hue_recovered_temperature_kelvin_to_light_rgb(double kelvin, HueRecoveredPickerRgbResult* out) {
    if (out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    if (std::isnan(kelvin)) return HUE_RECOVERED_ERROR_INVALID;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID,
                         [&] { return WriteRgb(TemperatureDisplay::KelvinToLightRgb(kelvin, 1.0), out); });
}

// Only the vertical coordinate picks the temperature; x matters only when the point lies outside
// the unit disc.
QUORVEL_EXPORT int32_t hue_recovered_temperature_point_to_rgb(const HueRecoveredPoint* point, int32_t flipY,
                                                              HueRecoveredPickerRgbResult* out) {
    if (point == nullptr || out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    if (!AllFinite({point->x, point->y})) return HUE_RECOVERED_ERROR_INVALID;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        const double x = point->x;
        // A nonzero flipY negates y, for callers whose vertical axis points the other way.
        double y = flipY != 0 ? -point->y : point->y;
        const double len2 = x * x + y * y;
        // Outside the disc y is divided by the point's length, pulling the point onto the circle:
        // (3, 4) has length 5, so y becomes 0.8.
        if (len2 > 1.0) y /= std::sqrt(len2);
        // Maps y in -1..1 onto 0..1: y = 0.8 gives 0.9 and y = 0 gives 0.5; the clamp keeps the
        // rounding at the ends within 0..1.
        const double n = Clamp01((y + 1.0) / 2.0);
        return WriteRgb(TemperatureDisplay::NormalizedToWheelRgb(n), out);
    });
}
