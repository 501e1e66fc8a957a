#pragma once

// Colour wheels: a position on the disc (angle in turns, radius) to a display
// colour and back.

#include <array>

#include "picker/color_types.h"

namespace hue_recovered {

class IColorWheel {
public:
    virtual ~IColorWheel() = default;
    virtual MapperStatus PositionToRgb(const PolarPoint& position, Rgb* out) const = 0;
    virtual MapperStatus RgbToPosition(const Rgb& rgb, PolarPoint* out) const = 0;
};

// Plain HSV wheel: hue = angle, saturation = radius.
class HsvColorWheel final : public IColorWheel {
public:
    MapperStatus PositionToRgb(const PolarPoint& position, Rgb* out) const override;
    MapperStatus RgbToPosition(const Rgb& rgb, PolarPoint* out) const override;
};

// The standard picker wheel: hue from a measured angle-to-hue map, saturation
// the square of the radius.
class PtColorWheel final : public IColorWheel {
public:
    MapperStatus PositionToRgb(const PolarPoint& position, Rgb* out) const override;
    MapperStatus RgbToPosition(const Rgb& rgb, PolarPoint* out) const override;
};

// {angle, hue} in turns, sorted by angle; the hue falls as the angle grows.
struct HueMapPoint {
    double angle = 0.0;
    double hue = 0.0;
};
using HueMapTable = std::array<HueMapPoint, 19>;

// The wheel table of PtColorWheel.
const HueMapTable& HueMapPoints();

// Circular lookup of the hue at u (turns, [0, 1)) in a hue map.
double HueMapLookup(const HueMapTable& table, double u);

// Inverse of the PtColorWheel hue map: the angle (turns) that shows hue h.
double PtWheelAngleForHue(double h);

}  // namespace hue_recovered
