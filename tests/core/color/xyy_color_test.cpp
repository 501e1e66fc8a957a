/*
 * Exercises the XYYColor factories, which build a colour from display xy, from a display RGB
 * colour, from stored components or data, or from packed four-byte groups, and checks which of
 * them pull xy into the lights' gamut. Each check also ties the stored normalized position to the
 * wheel point that HueCppPickerMapper gives for the colour's xy. The last test expects a failed
 * wheel lookup to surface as an exception.
 */
#include "core/color/color_space_converter.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/xyy_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quorvel;

namespace {

// Wheel point the mapper gives for xy, with the second argument fixed to false; the tests compare
// stored positions against it.
QPointF wheelPosition(QPointF xy)
{
    return HueCppPickerMapper::instance().xyToDisplayPoint(xy, false);
}

} // namespace

TEST(XYYColor, FromDisplayCieXYClampsIntoTheGamut)
{
    struct Case {
        const char* what;
        QPointF xy;
        std::optional<QColor> rgb;
        QPointF storedXy;
        QColor storedColor;
    };
    // storedXy is the expected xy after clamping: (0.8, 0.2) lies beyond the red corner and lands
    // at (0.6915, 0.3038), while a given rgb is kept as is even though xy still moves.
    const Case cases[] = {
        {"inside", {0.3127, 0.329}, std::nullopt, {0.3127, 0.329}, QColor(229, 238, 239)},
        {"beyond the red corner", {0.8, 0.2}, std::nullopt, {0.6915, 0.3038}, QColor(255, 31, 12)},
        {"given colour kept, xy still clamped", {0.8, 0.2}, QColor(1, 2, 3, 4), {0.6915, 0.3038},
         QColor(1, 2, 3, 4)},
    };
    for (const Case& c : cases) {
        const XYYColor color = XYYColor::fromDisplayCieXY(c.xy, c.rgb);
        EXPECT_NEAR(color.x(), c.storedXy.x(), 1e-12) << c.what;
        EXPECT_NEAR(color.y(), c.storedXy.y(), 1e-12) << c.what;
        EXPECT_EQ(color.rgbColor(), c.storedColor) << c.what;
        const QPointF position = wheelPosition(color.toCieXY());
        EXPECT_EQ(color.normalizedPosition(), position) << c.what;
        // The wheel point must lie within the unit circle, allowing 1e-9 for rounding.
        EXPECT_LE(std::hypot(position.x(), position.y()), 1.0 + 1e-9) << c.what;
    }
}

TEST(XYYColor, FromDisplayRgbKeepsTheColourAndItsXy)
{
    const QColor red(255, 0, 0, 128);
    const XYYColor color = XYYColor::fromDisplayRgb(red);
    // sRGB red lies outside the lights' gamut and is not clamped here.
    EXPECT_NEAR(color.x(), 0.7006058979741429, 1e-12);
    EXPECT_NEAR(color.y(), 0.29930121353167044, 1e-12);
    EXPECT_EQ(color.rgbColor(), red); // alpha included
    EXPECT_EQ(color.colorData().rgb(), 0x80FF0000);
    EXPECT_EQ(color.normalizedPosition(), wheelPosition(color.toCieXY()));
    // toRgb is recomputed from xy, opaque.
    EXPECT_EQ(color.toRgb(), ColorSpaceConverter::xyToDisplayRgb(color.x(), color.y()));
}

TEST(XYYColor, ComponentsStoredDataAndText)
{
    const XYYColor color = XYYColor::fromComponents({0.3127, 0.329}, {0.25, -0.5}, QColor(10, 20, 30));
    EXPECT_EQ(color.colorData(), XyyColorData(0.3127, 0.329, 0xFF0A141E, 0.25, -0.5));
    // Turning the stored data back into a colour and reading it out again must reproduce it
    // exactly.
    EXPECT_EQ(XYYColor::fromXyyColorData(color.colorData()).colorData(), color.colorData());
    EXPECT_EQ(color.toString(), QStringLiteral("[XYYColor] XyYColor(x: 0.3127, y: 0.329, Y: 1)"));
    // These four bytes are the same group the next test decodes back to x = 0x500D / 65535 and y =
    // 0x5439 / 65535.
    EXPECT_EQ(color.toBluetoothBytes(), (std::array<std::uint8_t, 4>{0x50, 0x0D, 0x54, 0x39}));
}

TEST(XYYColor, FromBluetoothBytes)
{
    const std::vector<std::uint8_t> bytes{
        0x50, 0x0D, 0x54, 0x39, // white
        0xCC, 0xCC, 0x33, 0x33, // (0.8, 0.2): outside, pulled to the red corner
        0x50, 0x0D, 0x54, 0x39, 0x50, 0x0D, 0x54, 0x39, 0x50, 0x0D, 0x54, 0x39,
    };
    const QList<XYYColor> colors = XYYColor::fromBluetoothBytes(bytes);
    ASSERT_EQ(colors.size(), 5);
    EXPECT_NEAR(colors[0].x(), 0x500D / 65535.0, 1e-12);
    EXPECT_NEAR(colors[0].y(), 0x5439 / 65535.0, 1e-12);
    EXPECT_NEAR(colors[1].x(), 0.6915, 1e-12);
    EXPECT_NEAR(colors[1].y(), 0.3038, 1e-12);
    EXPECT_EQ(colors[1].rgbColor(), QColor(255, 31, 12));

    // Nineteen bytes do not split into whole four-byte groups, so the call is expected to throw
    // invalid_argument.
    EXPECT_THROW(XYYColor::fromBluetoothBytes(std::vector<std::uint8_t>(19, 0)), std::invalid_argument);
}

TEST(XYYColor, WheelLookupFailureReachesTheCaller)
{
    try {
        // A NaN x makes the wheel lookup fail; its error code and message must reach the caller
        // unchanged as a runtime_error.
        XYYColor::fromDisplayCieXY({std::nan(""), 0.3});
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "hue_recovered_picker_xy_to_display_point failed with code 2");
    }
}
