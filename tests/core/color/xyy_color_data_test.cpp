/*
 * Checks that XyyColorData returns its constructor values unchanged (chromaticity x and y, a
 * packed ARGB value and a normalized point), prints them in a fixed text form, and compares and
 * hashes them by exact value.
 */
#include "core/color/xyy_color_data.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(XyyColorData, ColorPositionAndText)
{
    // The packed value is read as alpha, red, green, blue from the high byte down, so 0x80E5EEEF
    // gives alpha 0x80 and red 0xE5.
    const XyyColorData data(0.3127, 0.329, 0x80E5EEEF, 0.25, -0.5);
    const QColor color = data.rgbColor();
    EXPECT_EQ(color.alpha(), 0x80);
    EXPECT_EQ(color.red(), 0xE5);
    EXPECT_EQ(color.green(), 0xEE);
    EXPECT_EQ(color.blue(), 0xEF);
    EXPECT_EQ(data.normalizedPosition(), QPointF(0.25, -0.5));
    EXPECT_EQ(data.toString(),
              QStringLiteral("XyyColorData(x: 0.3127, y: 0.329, rgb: Color(0x80e5eeef), normalized: (0.25, -0.5))"));
}

TEST(XyyColorData, EqualityComparesEveryFieldExactly)
{
    const XyyColorData base(0.3127, 0.329, 0xFFE5EEEF, 0.25, -0.5);
    EXPECT_EQ(base, XyyColorData(0.3127, 0.329, 0xFFE5EEEF, 0.25, -0.5));
    EXPECT_EQ(qHash(base), qHash(XyyColorData(0.3127, 0.329, 0xFFE5EEEF, 0.25, -0.5)));

    // Each entry changes one field of base, the first by only 1e-15, so equality must compare raw
    // doubles with no tolerance.
    const XyyColorData differing[] = {
        {0.3127 + 1e-15, 0.329, 0xFFE5EEEF, 0.25, -0.5},
        {0.3127, 0.3291, 0xFFE5EEEF, 0.25, -0.5},
        {0.3127, 0.329, 0xFEE5EEEF, 0.25, -0.5},
        {0.3127, 0.329, 0xFFE5EEEF, 0.2500001, -0.5},
        {0.3127, 0.329, 0xFFE5EEEF, 0.25, 0.5},
    };
    for (const XyyColorData& other : differing)
        EXPECT_FALSE(base == other) << other.toString().toStdString();
}
