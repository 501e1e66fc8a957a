#pragma once

#include <QColor>

namespace quorvel {

// CIE 1931 chromaticity with relative luminance (0..1).
struct ColorCIE {
    double x = 0;
    double y = 0;
    double Y = 0;
};

// The colour science the desktop sync debug page shows beside each captured
// zone: pure functions, no native code.
class HueColorEngineBridge {
public:
    // The sRGB transfer function inverted; `value` is clamped to 0..1 first.
    static double sRGBToLinear(double value);
    // Each channel quantised to 8 bits first; alpha is ignored. Black gives
    // (0, 0, 0).
    static ColorCIE rgbToCIE(const QColor& color);
    // `color` composited over opaque black, with 8-bit rounding.
    static QColor blendAlphaOver(const QColor& color);

private:
    HueColorEngineBridge() = delete;
};

}  // namespace quorvel
