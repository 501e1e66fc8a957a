/*
 * Checks ColorSpaceConverter against fixed 8-bit tables: xy chromaticity to display RGB at a fixed
 * luminance and at a given brightness, RGB back to xy, the sRGB transfer functions, HSV in both
 * directions and channel quantisation. The file-local Rgb8 type, with equality and stream output,
 * lets gtest compare and print channel triples. Alpha is checked separately wherever a result must
 * be opaque.
 */
#include "core/color/color_space_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

struct Rgb8 {
    int r, g, b;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// Drops alpha, so that colour comparisons look only at the three channels.
Rgb8 rgb8(const QColor& c)
{
    return {c.red(), c.green(), c.blue()};
}

// Gives readable triples in gtest failure messages.
std::ostream& operator<<(std::ostream& out, const Rgb8& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(ColorSpaceConverter, XyToDisplayRgbAtFixedLuminance)
{
    struct Case {
        double x, y;
        Rgb8 expected;
    };
    // The red corner (0.6915, 0.3038) comes out as (255, 31, 12): red is saturated and the other
    // channels are scaled down with it.
    const Case cases[] = {
        // White at 0.835: no channel exceeds 1, nothing is normalised.
        {0.3127, 0.329, {229, 238, 239}},
        // Red corner: linear red exceeds 1 and all channels are divided by it.
        {0.6915, 0.3038, {255, 31, 12}},
        {0.17, 0.7, {0, 255, 65}},
        {0.1532, 0.0475, {57, 0, 255}},
        {0.45, 0.41, {255, 210, 125}},
        {0.25, 0.25, {171, 191, 255}},
        // y <= 0 or not a number: opaque black.
        {0.3, 0.0, {0, 0, 0}},
        {0.3, -0.2, {0, 0, 0}},
        {0.3, kNaN, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const QColor color = ColorSpaceConverter::xyToDisplayRgb(c.x, c.y);
        EXPECT_EQ(rgb8(color), c.expected) << c.x << ", " << c.y;
        EXPECT_EQ(color.alpha(), 255);
        // The two-argument xyToRgb must give exactly the fixed-luminance colour.
        EXPECT_EQ(color, ColorSpaceConverter::xyToRgb(c.x, c.y));
    }
}

TEST(ColorSpaceConverter, XyToRgbWithBrightness)
{
    struct Case {
        double x, y, brightness;
        Rgb8 expected;
    };
    // Brightness is limited to 0..1: 7.0 gives the same colour as 1.0, and 0 or any negative value
    // gives black.
    const Case cases[] = {
        {0.3127, 0.329, 0.3, {145, 150, 151}},
        {0.3127, 0.329, 1.0, {245, 254, 255}},
        {0.3127, 0.329, 7.0, {245, 254, 255}}, // clamped to 1
        {0.3127, 0.329, 0.0, {0, 0, 0}},
        {0.3127, 0.329, -1.0, {0, 0, 0}},
        {0.17, 0.7, 0.3, {0, 178, 43}},
        {0.45, 0.41, 0.3, {172, 141, 82}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rgb8(ColorSpaceConverter::xyToRgb(c.x, c.y, c.brightness)), c.expected)
            << c.x << ", " << c.y << " @ " << c.brightness;
}

TEST(ColorSpaceConverter, RgbToXyIsNotClampedToTheGamut)
{
    struct Case {
        double r, g, b, x, y;
    };
    // Black gives the white point (0.3127, 0.329) instead of dividing by zero. Pure red gives x ≈
    // 0.7006, past the 0.6915 red point used above, so the result is not clamped to a gamut.
    const Case cases[] = {
        {0, 0, 0, 0.3127, 0.329},
        {1, 1, 1, 0.32272670252596625, 0.3290232336689931},
        {1, 0, 0, 0.7006058979741429, 0.29930121353167044},
        {0, 1, 0, 0.17241586141366405, 0.7467974276740791},
        {0, 0, 1, 0.13550321149316888, 0.039879104392139056},
        {0.5, 0.25, 0.75, 0.2687871875956494, 0.13704152847685463},
    };
    for (const Case& c : cases) {
        const QPointF xy = ColorSpaceConverter::rgbToXy(c.r, c.g, c.b);
        EXPECT_NEAR(xy.x(), c.x, 1e-12) << c.r << c.g << c.b;
        EXPECT_NEAR(xy.y(), c.y, 1e-12) << c.r << c.g << c.b;
    }
}

TEST(ColorSpaceConverter, SrgbTransferFunctionsMeetAtTheirThresholds)
{
    // At the thresholds 0.04045 and 0.0031308 both functions still take their linear branch, with
    // factor 12.92.
    EXPECT_DOUBLE_EQ(ColorSpaceConverter::gammaCorrect(0.04045), 0.04045 / 12.92);
    EXPECT_DOUBLE_EQ(ColorSpaceConverter::gammaCorrect(1.0), 1.0);
    EXPECT_NEAR(ColorSpaceConverter::gammaCorrect(0.5), 0.21404114048223255, 1e-15);
    EXPECT_DOUBLE_EQ(ColorSpaceConverter::inverseGammaCorrect(0.0031308), 12.92 * 0.0031308);
    EXPECT_NEAR(ColorSpaceConverter::inverseGammaCorrect(1.0), 1.0, 1e-15);
    // Decoding then encoding must return each sample value to within 1e-12.
    for (double v : {0.0, 0.01, 0.2, 0.5, 0.9, 1.0})
        EXPECT_NEAR(ColorSpaceConverter::inverseGammaCorrect(ColorSpaceConverter::gammaCorrect(v)), v, 1e-12);
}

TEST(ColorSpaceConverter, HsvToRgbAtFullValue)
{
    struct Case {
        double hue, saturation;
        Rgb8 expected;
    };
    // Hue is measured in turns, and value is always full. At zero saturation every hue gives
    // white. At hue 1/12 the green channel is 0.5 × 255 = 127.5, which becomes 128.
    const Case cases[] = {
        {0.0, 1.0, {255, 0, 0}},
        {1.0, 1.0, {255, 0, 0}}, // one full turn is red again
        {1.0 / 3.0, 1.0, {0, 255, 0}},
        {2.0 / 3.0, 1.0, {0, 0, 255}},
        {-1.0 / 6.0, 1.0, {255, 0, 255}}, // negative sector wraps to 5
        {0.5, 0.5, {128, 255, 255}},     // 127.5 rounds away from zero
        {0.1, 0.0, {255, 255, 255}},
        {0.7, 0.0, {255, 255, 255}},
        {1.0 / 12.0, 1.0, {255, 128, 0}},
    };
    for (const Case& c : cases) {
        const QColor color = ColorSpaceConverter::hsvToRgb(c.hue, c.saturation);
        EXPECT_EQ(rgb8(color), c.expected) << c.hue << ", " << c.saturation;
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(ColorSpaceConverter, RgbToHsv)
{
    struct Case {
        double r, g, b;
        HSV expected;
    };
    // A grey has hue and saturation 0. For (1, 0, 0.5) the red-branch hue is −1/12, and one turn
    // is added to give 11/12.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}},
        {0.4, 0.4, 0.4, {0, 0, 0.4}},
        {1, 0, 0, {0, 1, 1}},
        {1, 0, 0.5, {1.0 - 1.0 / 12.0, 1, 1}}, // negative red-branch hue wraps
        {0, 1, 0, {1.0 / 3.0, 1, 1}},
        {0, 0, 1, {2.0 / 3.0, 1, 1}},
        {1, 1, 0, {1.0 / 6.0, 1, 1}}, // red/green tie takes the red formula
        {0.5, 0.25, 0.25, {0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        const HSV hsv = ColorSpaceConverter::rgbToHsv(c.r, c.g, c.b);
        EXPECT_NEAR(hsv.hue, c.expected.hue, 1e-12) << c.r << c.g << c.b;
        EXPECT_NEAR(hsv.saturation, c.expected.saturation, 1e-12);
        EXPECT_NEAR(hsv.value, c.expected.value, 1e-12);
    }
}

TEST(ColorSpaceConverter, QuantizesWithWrapAndSurvivesNonNumbers)
{
    // 0.5 × 255 = 127.5 rounds to 128; out-of-range values wrap through the 8-bit mask instead of
    // clamping.
    EXPECT_EQ(ColorSpaceConverter::quantizeChannel(0.5), 128);
    EXPECT_EQ(ColorSpaceConverter::quantizeChannel(1.0), 255);
    EXPECT_EQ(ColorSpaceConverter::quantizeChannel(-0.2), 205); // (-51) AND 255
    // NaN and infinity both quantise to 0.
    EXPECT_EQ(ColorSpaceConverter::quantizeChannel(kNaN), 0);
    EXPECT_EQ(ColorSpaceConverter::quantizeChannel(std::numeric_limits<double>::infinity()), 0);
    // A NaN x yields black.
    EXPECT_EQ(rgb8(ColorSpaceConverter::xyToDisplayRgb(kNaN, 0.3)), (Rgb8{0, 0, 0}));
}
