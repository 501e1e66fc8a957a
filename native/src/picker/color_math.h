#pragma once

// Colour arithmetic shared by the mappers, wheels and palette models: the sRGB
// transfer function, HSV, angle wrapping and the sRGB D65 chromaticity.

#include <cmath>

#include "picker/color_types.h"

namespace hue_recovered {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// The sRGB D65 white used where a colour has no chromaticity (black).
inline constexpr Xy kSrgbWhiteXy{0.3127, 0.329};

double Clamp01(double v);

// sRGB transfer function; both clamp their input to [0, 1] first.
double SrgbDecode(double c);
double SrgbEncode(double linear);

// Angles in turns: Wrap01 into [0, 1), WrapSigned into (-0.5, 0.5].
inline double Wrap01(double t) { return t - std::floor(t); }
double WrapSigned(double d);

// An angle in radians into [0, 2π).
inline double ReduceAngle(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

struct Hsv {
    double h = 0.0;  // turns, [0, 1)
    double s = 0.0;
    double v = 0.0;
};

// HSV of a display colour, channels clamped to [0, 1].
Hsv RgbToHsv(const Rgb& rgb);

// Display colour of hue h (turns), saturation s and value v, all clamped.
Rgb HsvToRgb(double h, double s, double v);

// Same hue as `rgb`, with its largest channel equal to `target`; the scaling
// happens on decoded (linear) channels.
Rgb SetRgbMaxExact(const Rgb& rgb, double target);

// Chromaticity of a display colour through the sRGB D65 matrix; black gives
// the sRGB white (0.3127, 0.329).
Xy DisplayRgbToCieXy(const Rgb& rgb);

}  // namespace hue_recovered
