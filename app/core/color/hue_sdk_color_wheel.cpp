/*
 * Maps between the reference wheel's angle and hue through a 19-row table of angle and hue pairs
 * that closes into a loop, and between radius and saturation through a square law. radialGetY
 * brackets an angle between table rows and interpolates hue the shorter way round; radialGetX
 * scans consecutive row pairs for the first whose hue span holds the hue. The screen-facing
 * angleToHue and hueToAngle wrap the table versions in a half-turn shift, and rgbToPolar reaches
 * the wheel through HSV.
 */
#include "core/color/hue_sdk_color_wheel.h"

#include "core/color/color_space_converter.h"
#include "core/color/display_color.h"
#include "core/color/hue_wheel_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quorvel {
namespace {

struct ControlPoint {
    double angle01;
    double hue01;
};

// Ascending angle; hue falls as the angle rises and wraps between rows 15 and 16.
constexpr std::array<ControlPoint, 19> kControlPoints{{
    {0.02, 0.796078431372549},  {0.08, 0.756862745098039}, {0.13, 0.728104575163399},
    {0.18, 0.607843137254902},  {0.23, 0.567320261437909}, {0.28, 0.541994750656168},
    {0.35, 0.457300275482094},  {0.38, 0.399346405228758}, {0.43, 0.291503267973856},
    {0.49, 0.209150326797386},  {0.54, 0.159240924092409}, {0.58, 0.152705061082024},
    {0.63, 0.137254901960784},  {0.69, 0.098039215686275}, {0.75, 0.047058823529412},
    {0.82, 0.0},                {0.87, 0.937908496732026}, {0.91, 0.895424836601307},
    {0.96, 0.874509803921569},
}};

} // namespace

double HueSdkColorWheel::wrapSignedHalf(double v)
{
    return HueWheelMath::wrapSignedHalf(v);
}

double HueSdkColorWheel::clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double HueSdkColorWheel::angleLerp(double a, double b, double t)
{
    // E.g. 0.9 to 0.1 at t 0.5: the wrapped difference is 0.2, giving 1.0, which frac turns into
    // 0.0.
    return HueWheelMath::frac(a + HueWheelMath::wrapSignedHalf(b - a) * t);
}

HueWheelPolar HueSdkColorWheel::normalizedToScreenPolar(QPointF p)
{
    // The angle is in turns within [0, 1); the radius is clamped, so points outside the unit
    // circle sit on the rim.
    const double angle = HueWheelMath::frac(std::atan2(-p.y(), p.x()) / (2.0 * std::numbers::pi));
    return {angle, clamp01(std::sqrt(p.x() * p.x() + p.y() * p.y()))};
}

double HueSdkColorWheel::angleToHue(double angle01)
{
    // Adds half a turn before the table walk; hueToAngle takes it off again after the reverse
    // walk.
    return sdkAngleToHue(HueWheelMath::frac(angle01 + 0.5));
}

double HueSdkColorWheel::sdkAngleToHue(double angle01)
{
    return radialGetY(HueWheelMath::frac(angle01));
}

double HueSdkColorWheel::hueToAngle(double hue01)
{
    return HueWheelMath::frac(sdkHueToAngle(hue01) - 0.5);
}

double HueSdkColorWheel::sdkHueToAngle(double hue01)
{
    return radialGetX(HueWheelMath::frac(hue01));
}

double HueSdkColorWheel::radiusToSaturation(double r)
{
    // Radius 0.5 gives saturation 0.25; saturationToRadius turns 0.25 back into 0.5.
    const double c = clamp01(r);
    return c * c;
}

double HueSdkColorWheel::saturationToRadius(double s)
{
    return std::sqrt(clamp01(s));
}

HueWheelPolar HueSdkColorWheel::rgbToPolar(const QColor& color)
{
    const HSV hsv = ColorSpaceConverter::rgbToHsv(DisplayColor::red(color), DisplayColor::green(color),
                                                  DisplayColor::blue(color));
    // Greys and black have no usable hue, so they go to the centre.
    if (hsv.saturation <= 1e-12 || hsv.value <= 1e-12)
        return {0.0, 0.0};
    return {hueToAngle(hsv.hue), saturationToRadius(hsv.saturation)};
}

double HueSdkColorWheel::radialGetY(double angle01)
{
    const double x = HueWheelMath::frac(angle01);
    const std::size_t n = kControlPoints.size();
    // Interpolates by wrapped angle distances, so a bracket that spans the seam between the last
    // row and the first still works.
    auto between = [x](const ControlPoint& previous, const ControlPoint& next) {
        const double span = HueWheelMath::wrapSignedHalf(next.angle01 - previous.angle01);
        const double t = std::fabs(span) <= 1e-12 ? 0.0 : HueWheelMath::wrapSignedHalf(x - previous.angle01) / span;
        return angleLerp(previous.hue01, next.hue01, t);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const ControlPoint& row = kControlPoints[i];
        if (std::fabs(x - row.angle01) <= 1e-12)
            return row.hue01;
        // E.g. x 0 lies before the first row, so it pairs the last row (0.96) with it: span 0.06,
        // offset 0.04, t ≈ 0.667.
        if (x < row.angle01)
            return between(kControlPoints[i == 0 ? n - 1 : i - 1], row);
    }
    // Past the last row the loop closes back onto the first.
    return between(kControlPoints[n - 1], kControlPoints[0]);
}

double HueSdkColorWheel::radialGetX(double hue01)
{
    const double y = HueWheelMath::frac(hue01);
    const std::size_t n = kControlPoints.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ControlPoint& a = kControlPoints[i];
        const ControlPoint& b = kControlPoints[(i + 1) % n];
        const double span = HueWheelMath::wrapSignedHalf(b.hue01 - a.hue01);
        // Pairs of equal hue are skipped to avoid dividing by zero.
        if (std::fabs(span) <= 1e-12)
            continue;
        const double t = HueWheelMath::wrapSignedHalf(y - a.hue01) / span;
        // The small tolerances let hues at the row ends match; t is then clamped to 0..1.
        if (t >= -1e-9 && t <= 1.000000001)
            return angleLerp(a.angle01, b.angle01, clamp01(t));
    }
    return y;
}

} // namespace quorvel
