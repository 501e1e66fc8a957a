/*
 * Picks a round step for a chart maximum and lists the ticks from zero to the top. A maximum that
 * is not a positive finite number gets the struct's default scale.
 */
#include "features/settings/dynamic_y_axis_scale.h"

#include <charconv>
#include <cmath>

namespace quorvel {
namespace {

// Eight significant digits and back: the running sum's error goes away.
double roundTo8Digits(double value)
{
    char text[32];
    // General format with precision 8 keeps eight significant digits; if parsing fails, rounded
    // keeps the unrounded input.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 8);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

} // namespace

DynamicYAxisScale DynamicYAxisScale::compute(double maxValue)
{
    if (!std::isfinite(maxValue) || maxValue <= 0)
        return {};
    // Worked example: maxValue 2.4 gives rawStep 0.8, magnitude 0.1 and normalized 8, so factor
    // 10, step 1, maxY 3 and ticks 0, 1, 2, 3.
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
    const double step = factor * magnitude;
    double maxY = std::ceil(maxValue / step) * step;
    // A maximum within 5 % of a step below the top tick gets one more step: maxValue 3 gives step
    // 1 and maxY 3, which becomes 4.
    if (std::abs(maxY - maxValue) < 0.05 * step)
        maxY += step;
    QList<double> ticks;
    ticks.reserve(qsizetype(maxY / step) + 2);
    // The slack of a thousandth of a step keeps the last tick when repeated addition lands just
    // above maxY.
    for (double v = 0; v <= maxY + 0.001 * step; v += step)
        ticks.append(roundTo8Digits(v));
    return DynamicYAxisScale{maxY, step, std::move(ticks)};
}

} // namespace quorvel
