#pragma once

#include <QColor>
#include <QPointF>

#include <optional>

namespace quorvel {

// A colour in hue, saturation, value; each 0..1 (hue is one turn).
struct HSV {
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;
};

// Conversions between the lights' CIE 1931 xy and the screen's sRGB.
// Luminance never travels with a colour: brightness is a device setting, so
// every xy shown on screen is drawn at the fixed relative luminance 0.835.
// Colours produced here are opaque and quantised to 8 bits per channel.
class ColorSpaceConverter {
public:
    static constexpr double kDisplayLuminance = 0.835;
    // The colour of black (and of any xyz sum of zero).
    static constexpr double kWhiteX = 0.3127;
    static constexpr double kWhiteY = 0.329;

    static QColor xyToDisplayRgb(double x, double y);
    static QColor xyToRgb(double x, double y, std::optional<double> brightness = std::nullopt);
    // sRGB components 0..1 to xy; not clamped into the lights' gamut.
    static QPointF rgbToXy(double r, double g, double b);

    // sRGB companded -> linear.
    static double gammaCorrect(double v);
    // Linear -> sRGB companded.
    static double inverseGammaCorrect(double v);

    // Value fixed at 1.
    static QColor hsvToRgb(double hue, double saturation);
    static HSV rgbToHsv(double r, double g, double b);

    // (round(c × 255) AND 255) / 255 as an 8-bit channel, halves away from zero.
    static int quantizeChannel(double c);

private:
    static QColor xyToRgbInternal(double x, double y, double brightness);
};

} // namespace quorvel
