/*
 * Turns a colour into polar coordinates on the standard palette and a point there. The HSV hue is
 * mapped to a runtime angle through the sector warp, and the HSV saturation is mapped to a radius,
 * clamped to 0..1, through the secondary radial table for that hue. project then places the polar
 * result using the same semantics.
 */
#include "core/color/hue_standard_palette_polar_lut.h"

#include "core/color/color_space_converter.h"
#include "core/color/display_color.h"
#include "core/color/hue_standard_palette_secondary_radial_lut.h"
#include "core/color/hue_wheel_math.h"

#include <algorithm>

namespace quorvel {

double HueStandardPalettePolarLut::radiusForSaturationInSector(double hue01, double saturation)
{
    // A default table object is built on each call.
    return HueStandardPaletteSecondaryRadialLut{}.warpedRadius01ForSemanticSaturation(hue01, saturation);
}

HueStandardPalettePolarCoordinates HueStandardPalettePolarLutStrategy::polarForColor(const QColor& color) const
{
    const HSV hsv = ColorSpaceConverter::rgbToHsv(DisplayColor::red(color), DisplayColor::green(color),
                                                  DisplayColor::blue(color));
    const double hue01 = HueWheelMath::frac(hsv.hue);
    const double radius =
        std::clamp(HueStandardPalettePolarLut::radiusForSaturationInSector(hue01, hsv.saturation), 0.0, 1.0);
    return {m_semantics.sourceHueToRuntimeAngle01(hue01), radius};
}

HueStandardSceneInversePolarProjection HueStandardPalettePolarLutStrategy::project(const QColor& color) const
{
    const HueStandardPalettePolarCoordinates polar = polarForColor(color);
    return {polar, m_semantics.polarToPoint(polar)};
}

} // namespace quorvel
