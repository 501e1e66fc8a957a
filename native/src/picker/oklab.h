#pragma once

// Björn Ottosson's Oklab over sRGB-encoded display colours.

#include "picker/color_types.h"

namespace hue_recovered {

// Channels are clamped to [0, 1] and decoded before the transform.
Oklab RgbToOklab(const Rgb& rgb);

// Negative linear channels become 0; the encoded result is clamped to [0, 1].
Rgb OklabToRgb(const Oklab& lab);

// Chroma and hue (radians, [0, 2pi)) of an Oklab colour.
double OklabChroma(const Oklab& lab);
double OklabHue(const Oklab& lab);

}  // namespace hue_recovered
