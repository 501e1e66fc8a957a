/*
 * Converts between points and polar coordinates on the standard palette, with the angle in turns
 * counter-clockwise from +x and the radius clamped to 0..1. A source hue reaches a runtime angle
 * by going through the sector warp to a display angle, which is then mirrored.
 */
#include "core/color/hue_standard_palette_runtime_semantics.h"

#include "core/color/hue_standard_palette_sector_warp.h"
#include "core/color/hue_wheel_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

double HueStandardPaletteRuntimeSemantics::pointToAngle01(QPointF p) const
{
    return HueWheelMath::frac(std::atan2(p.y(), p.x()) / (2.0 * std::numbers::pi));
}

double HueStandardPaletteRuntimeSemantics::pointToRadius01(QPointF p) const
{
    return std::clamp(std::sqrt(p.x() * p.x() + p.y() * p.y()), 0.0, 1.0);
}

HueStandardPalettePolarCoordinates HueStandardPaletteRuntimeSemantics::pointToPolar(QPointF p) const
{
    return {pointToAngle01(p), pointToRadius01(p)};
}

QPointF HueStandardPaletteRuntimeSemantics::polarToPoint(const HueStandardPalettePolarCoordinates& polar) const
{
    // The radius is not clamped here, so a radius above 1 survives into the point but comes back
    // as 1 from pointToPolar.
    const double theta = polar.angle01 * std::numbers::pi * 2.0;
    return {std::cos(theta) * polar.radius, std::sin(theta) * polar.radius};
}

double HueStandardPaletteRuntimeSemantics::displayAngle01ToRuntimeAngle01(double angle01) const
{
    // Mirrors the direction: display 0.25 becomes runtime 0.75, and 0 stays 0.
    return HueWheelMath::frac(1.0 - angle01);
}

double HueStandardPaletteRuntimeSemantics::sourceHueToRuntimeAngle01(double hue01) const
{
    return displayAngle01ToRuntimeAngle01(HueStandardPaletteSectorWarp::sourceHueToDisplayAngle01(hue01));
}

} // namespace quorvel
