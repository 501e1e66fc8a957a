#include "features/settings/dynamic_y_axis_scale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvel {
namespace {

// Eight significant digits and back: the running sum's error goes away.
double roundTo8Digits(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", value);
    return std::strtod(text, nullptr);
}

} // namespace

DynamicYAxisScale DynamicYAxisScale::compute(double maxValue)
{
    if (!std::isfinite(maxValue) || maxValue <= 0)
        return {};
    const double rawStep = maxValue / 3;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rawStep)));
    const double normalized = rawStep / magnitude;
    double factor = 10;
    if (normalized <= 1.2)
        factor = 1;
    else if (normalized <= 2.5)
        factor = 2;
    else if (normalized <= 4)
        factor = 3;
    else if (normalized <= 7)
        factor = 5;
    DynamicYAxisScale scale;
    scale.step = factor * magnitude;
    scale.maxY = std::ceil(maxValue / scale.step) * scale.step;
    if (std::abs(scale.maxY - maxValue) < 0.05 * scale.step)
        scale.maxY += scale.step;
    scale.ticks.clear();
    for (double v = 0; v <= scale.maxY + 0.001 * scale.step; v += scale.step)
        scale.ticks.append(roundTo8Digits(v));
    return scale;
}

} // namespace quorvel
