/*
 * Implements the shared colour helpers: clamping, the sRGB transfer curve, signed turn wrapping,
 * HSV conversion both ways, brightness rescaling and chromaticity through the sRGB D65 matrix. The
 * colour functions clamp channels to [0, 1] before use. SetRgbMaxExact and DisplayRgbToCieXy
 * decode through SrgbDecode first, so their scaling and matrix work happens on linear light.
 */
#include "picker/color_math.h"

#include <algorithm>
#include <cmath>

namespace hue_recovered {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double SrgbDecode(double c) {
    c = Clamp01(c);
    // Inputs up to 0.04045 take the straight toe of the curve; larger ones take the power segment.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double SrgbEncode(double linear) {
    linear = Clamp01(linear);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double WrapSigned(double d) {
    const double w = Wrap01(d);
    // For example, 0.75 wraps to 0.75 and returns -0.25, while 0.5 stays 0.5, so the result always
    // lies in (-0.5, 0.5].
    return w > 0.5 ? w - 1.0 : w;
}

Hsv RgbToHsv(const Rgb& rgb) {
    const double r = Clamp01(rgb.r);
    const double g = Clamp01(rgb.g);
    const double b = Clamp01(rgb.b);
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    const double delta = maxC - minC;
    double h = 0.0;
    // Greys have no hue, so they keep h = 0.
    if (delta > 1e-12) {
        if (maxC == r) {
            // fmod keeps the red sector in (-6, 6). A negative result is folded back below: r=1,
            // g=0, b=0.5 gives -0.5, then -0.0833 turns, then 0.9167.
            h = std::fmod((g - b) / delta, 6.0);
        } else if (maxC == g) {
            h = (b - r) / delta + 2.0;
        } else {
            h = (r - g) / delta + 4.0;
        }
        h /= 6.0;
        if (h < 0.0) h += 1.0;
    }
    // Black gets saturation 0 instead of dividing by zero.
    const double s = maxC > 1e-12 ? delta / maxC : 0.0;
    return {h, s, maxC};
}

Rgb HsvToRgb(double h, double s, double v) {
    h = Clamp01(h);
    s = Clamp01(s);
    v = Clamp01(v);
    const double c = s * v;
    const double h6 = 6.0 * h;
    const double x = c * (1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0));
    Rgb out;
    // h is clamped, so h6 ranges over [0, 6]. h = 1 reaches the last branch with x = 0 and gives
    // the same red as h = 0.
    if (h6 < 1.0) {
        out = {c, x, 0.0};
    } else if (h6 < 2.0) {
        out = {x, c, 0.0};
    } else if (h6 < 3.0) {
        out = {0.0, c, x};
    } else if (h6 < 4.0) {
        out = {0.0, x, c};
    } else if (h6 < 5.0) {
        out = {x, 0.0, c};
    } else {
        out = {c, 0.0, x};
    }
    const double m = v - c;
    return {Clamp01(out.r + m), Clamp01(out.g + m), Clamp01(out.b + m)};
}

Rgb SetRgbMaxExact(const Rgb& rgb, double target) {
    double r = SrgbDecode(rgb.r);
    double g = SrgbDecode(rgb.g);
    double b = SrgbDecode(rgb.b);
    const double t = SrgbDecode(target);
    const double maxC = std::max({r, g, b});
    if (maxC > 1e-12) {
        const double scale = t / maxC;
        r *= scale;
        g *= scale;
        b *= scale;
    } else {
        // A black input has no hue to keep, so it becomes a grey whose channels all equal the
        // decoded target.
        r = g = b = t;
    }
    return {SrgbEncode(r), SrgbEncode(g), SrgbEncode(b)};
}

Xy DisplayRgbToCieXy(const Rgb& rgb) {
    const double r = SrgbDecode(rgb.r);
    const double g = SrgbDecode(rgb.g);
    const double b = SrgbDecode(rgb.b);
    const double X = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double Y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    const double Z = 0.0193339 * r + 0.119192 * g + 0.9503041 * b;
    const double sum = X + Y + Z;
    if (sum <= 1e-12) return kSrgbWhiteXy;
    return {X / sum, Y / sum};
}

}  // namespace hue_recovered
