/*
 * Converts colours for the debug page. Channels are rounded to 8 bits, linearised, and then taken
 * through the sRGB matrix to XYZ and the xy chromaticity.
 */
#include "core/mirelune/hue_color_engine_bridge.h"

#include "core/color/color_space_converter.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

double channel8(double channel)
{
    // For example, 0.5 becomes 127.5, which rounds to 128.
    return std::round(channel * 255.0);
}

}  // namespace

double HueColorEngineBridge::sRGBToLinear(double value)
{
    return ColorSpaceConverter::gammaCorrect(std::clamp(value, 0.0, 1.0));
}

ColorCIE HueColorEngineBridge::rgbToCIE(const QColor& color)
{
    const double r = sRGBToLinear(channel8(color.redF()) / 255.0);
    const double g = sRGBToLinear(channel8(color.greenF()) / 255.0);
    const double b = sRGBToLinear(channel8(color.blueF()) / 255.0);
    const double X = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    const double sum = X + Y + Z;
    // Only an all-zero colour gives a zero sum, and the default ColorCIE avoids dividing by it.
    if (sum == 0)
        return {};
    return {X / sum, Y / sum, Y};
}

QColor HueColorEngineBridge::blendAlphaOver(const QColor& color)
{
    const double a = color.alphaF();
    const auto over = [a](double channel) {
        // For example, red 1.0 at alpha 0.5 gives 255 × 0.5 = 127.5, which rounds to 128.
        return static_cast<int>(std::clamp(std::round(channel8(channel) * a), 0.0, 255.0));
    };
    return QColor(over(color.redF()), over(color.greenF()), over(color.blueF()), 255);
}

}  // namespace quorvel
