#pragma once

#include <cmath>

namespace quorvel {

// Angles and hues on the wheels are fractions of a turn.
namespace HueWheelMath {

// v − floor(v), kept in [0, 1).
inline double frac(double v)
{
    double f = v - std::floor(v);
    if (f < 0.0)
        f += 1.0;
    return f;
}

// The signed shortest turn, in (−0.5, 0.5].
inline double wrapSignedHalf(double v)
{
    const double f = frac(v);
    return f > 0.5 ? f - 1.0 : f;
}

// Wrapped distance of two turn fractions.
inline double wrappedDistance(double u, double v)
{
    const double d = std::fabs(u - v);
    return std::fmin(d, 1.0 - d);
}

} // namespace HueWheelMath
} // namespace quorvel
