/*
 * Checks DeviceColorValue's two factories and its copyWith. fromCieXY leaves the normalized point
 * and display colour empty unless they are passed. fromXYYColor carries over all three parts of an
 * XYYColor. copyWith keeps xy and replaces only the fields it is given, and its clear flag wins
 * over a given point. Wheel point mode titles come back as their bare translation keys.
 */
#include "core/color/xyy_color.h"
#include "features/color_picker/models/color_wheel_point_mode.h"
#include "features/color_picker/models/device_color_value.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(DeviceColorValue, Construction)
{
    // With only xy and a source given, both optional parts stay empty.
    const DeviceColorValue plain = DeviceColorValue::fromCieXY({0.3, 0.4}, ColorPointSource::interaction);
    EXPECT_EQ(plain.xy(), QPointF(0.3, 0.4));
    EXPECT_FALSE(plain.normalizedPoint());
    EXPECT_FALSE(plain.displayRgb());
    EXPECT_EQ(plain.source(), ColorPointSource::interaction);

    // The arguments to fromComponents are xy, then the normalized wheel point (which may be
    // negative), then the display colour. Each one must come out through the matching getter.
    const XYYColor color = XYYColor::fromComponents({0.31, 0.33}, {0.1, -0.2}, QColor(1, 2, 3));
    const DeviceColorValue fromColor = DeviceColorValue::fromXYYColor(color, ColorPointSource::scene);
    EXPECT_EQ(fromColor.xy(), QPointF(0.31, 0.33));
    EXPECT_EQ(fromColor.normalizedPoint(), QPointF(0.1, -0.2));
    EXPECT_EQ(fromColor.displayRgb(), QColor(1, 2, 3));
    EXPECT_EQ(fromColor.source(), ColorPointSource::scene);
}

TEST(DeviceColorValue, CopyWith)
{
    // Every optional field is filled here, so each case below can show which fields copyWith keeps
    // and which it replaces.
    const DeviceColorValue base =
        DeviceColorValue::fromCieXY({0.3, 0.4}, ColorPointSource::device, QColor(9, 9, 9), QPointF(0.5, 0.5));
    struct Case {
        const char* what;
        DeviceColorValue copy;
        std::optional<QPointF> point;
        QColor color;
        ColorPointSource source;
    };
    // As called here, copyWith takes a colour, a normalized point, a source and a clear-point
    // flag. A std::nullopt argument keeps the base's value.
    const Case cases[] = {
        {"nothing given keeps all", base.copyWith(), QPointF(0.5, 0.5), QColor(9, 9, 9), ColorPointSource::device},
        {"new point", base.copyWith(std::nullopt, QPointF(-0.1, 0.2)), QPointF(-0.1, 0.2), QColor(9, 9, 9),
         ColorPointSource::device},
        {"clear wins over a given point", base.copyWith(std::nullopt, QPointF(-0.1, 0.2), std::nullopt, true),
         std::nullopt, QColor(9, 9, 9), ColorPointSource::device},
        {"colour and source", base.copyWith(QColor(1, 1, 1), std::nullopt, ColorPointSource::paletteSync),
         QPointF(0.5, 0.5), QColor(1, 1, 1), ColorPointSource::paletteSync},
    };
    for (const Case& c : cases) {
        // xy cannot be passed to copyWith, so every copy must keep the base's (0.3, 0.4).
        EXPECT_EQ(c.copy.xy(), QPointF(0.3, 0.4)) << c.what;
        EXPECT_EQ(c.copy.normalizedPoint(), c.point) << c.what;
        EXPECT_EQ(c.copy.displayRgb(), c.color) << c.what;
        EXPECT_EQ(c.copy.source(), c.source) << c.what;
    }
}

TEST(ColorWheelPointMode, TitlesAreTranslationKeys)
{
    // With no table holding them, the lookup gives the key itself.
    EXPECT_EQ(colorWheelPointModeTitle(ColorWheelPointMode::bracket), QStringLiteral("bracketLight"));
    EXPECT_EQ(colorWheelPointModeTitle(ColorWheelPointMode::scatter), QStringLiteral("scatter"));
}
