/*
 * Converts between CIE xy and 8-bit sRGB, and between RGB and HSV. The xy path forms XYZ at a
 * chosen luminance and applies a fixed matrix to get linear RGB. It then clips negatives, scales
 * down over-range colours, compands and quantises. The reverse path expands the gamma, applies
 * another matrix and divides X and Y by X+Y+Z.
 */
#include "core/color/color_space_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvel {

int ColorSpaceConverter::quantizeChannel(double c)
{
    // The result is wrapped, not clamped. 0.5 gives 127.5, which rounds to 128. A value just over
    // 1 can wrap to a small channel, since 256 & 255 = 0.
    const double scaled = std::round(c * 255.0);
    // A channel that is not a number (or overflows) is drawn as 0 rather than
    // turning into an arbitrary integer.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e9)
        return 0;
    return int(std::int64_t(scaled) & 255);
}

QColor ColorSpaceConverter::xyToDisplayRgb(double x, double y)
{
    return xyToRgbInternal(x, y, kDisplayLuminance);
}

QColor ColorSpaceConverter::xyToRgb(double x, double y, std::optional<double> brightness)
{
    return brightness ? xyToRgbInternal(x, y, *brightness) : xyToDisplayRgb(x, y);
}

QColor ColorSpaceConverter::xyToRgbInternal(double x, double y, double brightness)
{
    // A y of zero, a negative y or NaN gives black, which also avoids dividing by y.
    if (!(y > 0.0))
        return QColor(0, 0, 0);
    const double Y = std::clamp(brightness, 0.0, 1.0);
    // Example at display luminance: white (0.3127, 0.329) gives X ≈ 0.9505 × 0.835 ≈ 0.794 and Z ≈
    // 1.089 × 0.835 ≈ 0.909.
    const double X = (x / y) * Y;
    const double Z = ((1.0 - x - y) / y) * Y;

    double r = 1.656492 * X - 0.354851 * Y - 0.255038 * Z;
    double g = -0.707196 * X + 1.655397 * Y + 0.036152 * Z;
    double b = 0.051713 * X - 0.121364 * Y + 1.01153 * Z;
    // Negative channels are xy outside the reachable colours. They are cut to zero before the
    // scaling below.
    r = r < 0.0 ? 0.0 : r;
    g = g < 0.0 ? 0.0 : g;
    b = b < 0.0 ? 0.0 : b;

    // Scale an over-range colour down as a whole so that its hue survives.
    const double m = std::max({r, g, b});
    // Example: r 1.5, g 0.75, b 0 has m = 1.5 and becomes 1, 0.5, 0, so the 2 : 1 ratio is kept.
    if (m > 1.0) {
        r /= m;
        g /= m;
        b /= m;
    }
    auto encode = [](double c) { return quantizeChannel(inverseGammaCorrect(std::clamp(c, 0.0, 1.0))); };
    return QColor(encode(r), encode(g), encode(b));
}

QPointF ColorSpaceConverter::rgbToXy(double r, double g, double b)
{
    const double lr = gammaCorrect(r);
    const double lg = gammaCorrect(g);
    const double lb = gammaCorrect(b);
    const double X = 0.664511595 * lr + 0.154323718 * lg + 0.16202841 * lb;
    const double Y = 0.283881605 * lr + 0.668433604 * lg + 0.04768557 * lb;
    const double Z = 0.000088103 * lr + 0.072309505 * lg + 0.986039303 * lb;
    const double s = X + Y + Z;
    // A zero sum, for example from black (0, 0, 0), returns the white point instead of dividing by
    // zero.
    if (s == 0.0)
        return {kWhiteX, kWhiteY};
    return {X / s, Y / s};
}

double ColorSpaceConverter::gammaCorrect(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double ColorSpaceConverter::inverseGammaCorrect(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

QColor ColorSpaceConverter::hsvToRgb(double hue, double saturation)
{
    // A non-finite hue is treated as 0, which is red at the given saturation.
    const double h6 = std::isfinite(hue) ? hue * 6.0 : 0.0;
    const double i = std::floor(h6);
    const double f = h6 - i;
    const double p = 1.0 - saturation;
    const double q = 1.0 - f * saturation;
    const double t = 1.0 - (1.0 - f) * saturation;
    // Negative hues wrap into 0..5. Hue −0.25 gives h6 −1.5, i −2 and sector 4, the same sector as
    // hue 0.75.
    double sector = std::fmod(i, 6.0);
    if (sector < 0.0)
        sector += 6.0;

    double r = 1.0, g = 1.0, b = 1.0;
    switch (int(sector)) {
    case 0: r = 1.0; g = t; b = p; break;
    case 1: r = q; g = 1.0; b = p; break;
    case 2: r = p; g = 1.0; b = t; break;
    case 3: r = p; g = q; b = 1.0; break;
    case 4: r = t; g = p; b = 1.0; break;
    // Reached for sector 5.
    default: r = 1.0; g = p; b = q; break;
    }
    return QColor(quantizeChannel(r), quantizeChannel(g), quantizeChannel(b));
}

HSV ColorSpaceConverter::rgbToHsv(double r, double g, double b)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    double hue = 0.0;
    if (d != 0.0) {
        double h;
        if (max == r) {
            // fmod keeps the red-max case in 0..6. For example, g 0, b 0.5, r 1 gives −0.5 + 6 =
            // 5.5.
            h = std::fmod((g - b) / d, 6.0);
            if (h < 0.0)
                h += 6.0;
        } else if (max == g) {
            h = (b - r) / d + 2.0;
        } else {
            h = (r - g) / d + 4.0;
        }
        hue = std::fmod(h / 6.0, 1.0);
        if (hue < 0.0)
            hue += 1.0;
    }
    // Black has max 0, so its saturation is set to 0 rather than dividing by zero.
    return {hue, max == 0.0 ? 0.0 : d / max, max};
}

} // namespace quorvel
