#pragma once

#include <QColor>
#include <QPointF>

namespace quorvel {

// A wheel position in polar form: angle as a fraction of a turn, radius 0..1.
struct HueWheelPolar {
    double angle = 0.0;
    double radius = 0.0;
};

// The reference colour wheel: angle <-> hue through a closed loop of 19
// control points, radius <-> saturation through a square law. It drives the
// built-in special palette (HuePaletteMath) and gradient samples.
class HueSdkColorWheel {
public:
    static double wrapSignedHalf(double v);
    static double clamp01(double v);
    // The shorter way round; t is not clamped.
    static double angleLerp(double a, double b, double t);

    // Screen orientation: y grows downward, so it is negated for the angle.
    static HueWheelPolar normalizedToScreenPolar(QPointF p);
    // Screen angle 0 is table angle 0.5.
    static double angleToHue(double angle01);
    static double sdkAngleToHue(double angle01);
    static double hueToAngle(double hue01);
    static double sdkHueToAngle(double hue01);
    static double radiusToSaturation(double r);
    static double saturationToRadius(double s);
    // Greys and black sit at the centre.
    static HueWheelPolar rgbToPolar(const QColor& color);

    // Table walks: angle -> hue, and hue -> angle (the first matching pair of
    // rows wins; a hue no pair covers comes back unchanged).
    static double radialGetY(double angle01);
    static double radialGetX(double hue01);
};

} // namespace quorvel
