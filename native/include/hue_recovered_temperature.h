#pragma once

// Colour-temperature exports: the temperature wheel's gradient colour and the
// colour of white light at a temperature. The wheel runs linearly in mired
// from 1000 K (normalised 0, warm end) to 20000 K (normalised 1, cool end).
//
// Each returns HUE_RECOVERED_OK (0) after writing `out`, or
// HUE_RECOVERED_ERROR_NULL (1) when a pointer is null (nothing written).

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Wheel colour at a normalised temperature (clamped to 0..1).
int32_t hue_recovered_temperature_normalized_to_rgb(double normalized, HueRecoveredPickerRgbResult* out);

// Wheel colour of a temperature in kelvin (clamped to 1000..20000).
int32_t hue_recovered_temperature_kelvin_to_rgb(double kelvin, HueRecoveredPickerRgbResult* out);

// Display colour of the light's white at a normalised temperature.
int32_t hue_recovered_temperature_normalized_to_light_rgb(double normalized, HueRecoveredPickerRgbResult* out);

// Display colour of the light's white at a temperature in kelvin.
int32_t hue_recovered_temperature_kelvin_to_light_rgb(double kelvin, HueRecoveredPickerRgbResult* out);

// Wheel colour at a point of the temperature wheel (a vertical gradient: warm
// at y = -1, cool at y = +1; x plays no part). flipY non-zero negates y first.
int32_t hue_recovered_temperature_point_to_rgb(const HueRecoveredPoint* point, int32_t flipY,
                                               HueRecoveredPickerRgbResult* out);

#ifdef __cplusplus
}
#endif
