/*
 * Maps a unit-disc point to a special-palette chromaticity and display colour. The point's screen
 * angle gives the hue and its radius gives the saturation. The xy of the fully saturated hue is
 * computed, and its x is then pulled toward a white-target x in proportion to how unsaturated the
 * point is, while y stays the same.
 */
#include "core/color/hue_palette_math.h"

#include "core/color/color_space_converter.h"
#include "core/color/hue_sdk_color_wheel.h"
#include "core/color/hue_sdk_special_white_target.h"

namespace quorvel {

QColor HuePaletteMath::displayColorFromNormalized(QPointF point)
{
    const QPointF xy = specialNormalizedToXy(point);
    return ColorSpaceConverter::xyToDisplayRgb(xy.x(), xy.y());
}

QPointF HuePaletteMath::specialNormalizedToXy(QPointF point)
{
    const HueWheelPolar polar = HueSdkColorWheel::normalizedToScreenPolar(point);
    const double hue = HueSdkColorWheel::angleToHue(polar.angle);
    const double saturation = HueSdkColorWheel::radiusToSaturation(polar.radius);
    // 8-bit channels on purpose: the palette is defined on the quantised colour.
    const QColor saturated = ColorSpaceConverter::hsvToRgb(hue, 1.0);
    const QPointF xy =
        ColorSpaceConverter::rgbToXy(saturated.red() / 255.0, saturated.green() / 255.0, saturated.blue() / 255.0);
    const double white = HueSdkSpecialWhiteTarget::calculateWhiteTargetX(xy.x(), xy.y());
    // Saturation 0 lands on the white x and 1 keeps the saturated hue's x, with 0.5 halfway
    // between them. Only x moves, so the point slides horizontally in xy.
    return {white + (xy.x() - white) * saturation, xy.y()};
}

} // namespace quorvel
