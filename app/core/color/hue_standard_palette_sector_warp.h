#pragma once

#include <array>

namespace quorvel {

struct HueStandardPaletteWarpControlPoint {
    double angle01;
    double hue01;
};

// The standard palette's warp between a source hue and the display angle at
// which the wheel shows it. Angle -> hue walks a 19-point table; hue -> angle
// starts from a 4096-bin inverse table and refines by bisection.
class HueStandardPaletteSectorWarp {
public:
    static constexpr int kInverseBins = 4096;

    static const std::array<HueStandardPaletteWarpControlPoint, 19>& controlPoints();

    // Display angle01 of a source hue, to 1/8192 of a turn.
    static double sourceHueToDisplayAngle01(double hue01);
    // Source hue at a display angle: the warp table walked half a turn round.
    static double sourceHueForDisplayAngle01(double angle01);
    // Display angle01 per source-hue bin; built on first use, then read-only.
    static const std::array<double, kInverseBins>& inverseHueTable();

private:
    static double warpCurveValue(double angle01);
    static double refineDisplayAngleForSourceHue01(double seed, double hue01);
};

} // namespace quorvel
