#pragma once

#include <QList>

namespace quorvel {

// The power chart's value axis: about three intervals of a round step, with
// headroom when the largest value would sit on the top tick.
struct DynamicYAxisScale {
    double maxY = 0.1;
    double step = 0.05;
    QList<double> ticks{0.0, 0.05, 0.1};

    // The fallback scale for a maximum that is not a positive number.
    static DynamicYAxisScale compute(double maxValue);

    friend bool operator==(const DynamicYAxisScale&, const DynamicYAxisScale&) = default;
};

} // namespace quorvel
