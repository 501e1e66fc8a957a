/*
 * Turns light positions into calibration colours. The chosen axis of each position picks a point
 * on a two-stop gradient (x) or a three-stop gradient (height), and the stops are blended byte by
 * byte in ARGB. A node with at most one segment position but several channels uses its default
 * channel positions instead.
 */
#include "features/entertainment_space/models/spatial_calibration_calculator.h"

#include <algorithm>
#include <cmath>

namespace quorvel::SpatialCalibrationCalculator {

quint32 lerpArgb(quint32 from, quint32 to, double t)
{
    quint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = double((from >> shift) & 0xFF) / 255.0;
        const double b = double((to >> shift) & 0xFF) / 255.0;
        const double v = std::clamp(a + (b - a) * t, 0.0, 1.0);
        out |= quint32(std::lround(v * 255.0)) << shift;
    }
    return out;
}

quint32 sampleHorizontalColor(double x)
{
    // The sweep runs from +x to −x: x = 0.4 gives t = 0, the start colour; x = −0.4 gives t = 1,
    // the end colour; x = 0 gives the halfway blend.
    const double t = std::clamp((0.4 - x) / 0.8, 0.0, 1.0);
    return lerpArgb(kHorizontalStart, kHorizontalEnd, t);
}

quint32 sampleVerticalColor(double z)
{
    // z = −0.32 maps to the low colour, z = 0 to the middle colour and z = 0.32 to the high
    // colour; each half blends only its own two stops.
    const double t = std::clamp((z + 0.32) / 0.64, 0.0, 1.0);
    if (t <= 0.5)
        return lerpArgb(kVerticalLow, kVerticalMiddle, t / 0.5);
    return lerpArgb(kVerticalMiddle, kVerticalHigh, (t - 0.5) / 0.5);
}

std::vector<quint32> calculatePointColors(const IsometricLightNode& node, int mode)
{
    std::vector<Vector3D> points = node.getSegmentWorldPositions();
    if (points.size() <= 1 && node.isMultiChannel()) {
        points.clear();
        for (const SpatialLightChannel& channel : node.generateDefaultChannels())
            points.push_back(channel.position);
    }
    std::vector<quint32> colors;
    colors.reserve(points.size());
    for (const Vector3D& p : points)
        colors.push_back(mode == 0 ? sampleHorizontalColor(p.x) : sampleVerticalColor(p.z));
    return colors;
}

}  // namespace quorvel::SpatialCalibrationCalculator
