#pragma once

#include <QPointF>

namespace quorvel {

struct HueStandardPalettePolarCoordinates {
    double angle01 = 0.0;
    double radius = 0.0;
};

// Point <-> polar conventions of the standard palette as the scene inverse
// solver uses them (y not negated, angle counter-clockwise from +x).
class HueStandardPaletteRuntimeSemantics {
public:
    double pointToAngle01(QPointF p) const;
    double pointToRadius01(QPointF p) const;
    HueStandardPalettePolarCoordinates pointToPolar(QPointF p) const;
    QPointF polarToPoint(const HueStandardPalettePolarCoordinates& polar) const;
    double displayAngle01ToRuntimeAngle01(double angle01) const;
    double sourceHueToRuntimeAngle01(double hue01) const;
};

} // namespace quorvel
