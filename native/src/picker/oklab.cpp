/*
 * Converts sRGB-encoded display colours to and from Oklab, and derives chroma and hue from the a
 * and b axes. The forward path decodes to linear light, mixes into cone-like l, m and s responses,
 * takes cube roots and mixes again. OklabToRgb runs the inverse matrices, cubes, and re-encodes.
 */
#include "picker/oklab.h"

#include <cmath>

#include "picker/color_math.h"

namespace hue_recovered {

Oklab RgbToOklab(const Rgb& rgb) {
    const double r = SrgbDecode(rgb.r);
    const double g = SrgbDecode(rgb.g);
    const double b = SrgbDecode(rgb.b);
    double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
    double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
    double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
    // Cone responses are floored at 0 before the cube root (the temperature
    // gradient relies on it); with clamped inputs they are never negative.
    l = std::cbrt(l > 0.0 ? l : 0.0);
    m = std::cbrt(m > 0.0 ? m : 0.0);
    s = std::cbrt(s > 0.0 ? s : 0.0);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgb OklabToRgb(const Oklab& lab) {
    const double l_ = lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    const double m_ = lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    const double s_ = lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    // Cubing undoes the cube roots of RgbToOklab.
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    // SrgbEncode clamps, which turns negative channels into 0 as well.
    return {SrgbEncode(r), SrgbEncode(g), SrgbEncode(b)};
}

double OklabChroma(const Oklab& lab) { return std::sqrt(lab.a * lab.a + lab.b * lab.b); }

double OklabHue(const Oklab& lab) {
    double h = std::atan2(lab.b, lab.a);
    // The angle from atan2 lies in (-pi, pi], so negative angles are moved up by a full turn. For
    // example, a = 0 and b = -1 gives -pi/2, which becomes 3pi/2.
    if (h < 0.0) h += kTwoPi;
    return h;
}

}  // namespace hue_recovered
