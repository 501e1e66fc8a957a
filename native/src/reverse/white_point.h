#pragma once

// The white point of a palette: each colour's temperature on the wheel's xy
// plane, pulled towards the white target line, averaged in mired.

#include <vector>

#include "picker/color_temperature.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

using hue_recovered::RobertsonTable;

// Robertson's estimate: the mired of (u, v) between the two isotemperature
// lines that bracket it.
double RobertsonMired(double u, double v, const RobertsonTable& lines);

// Kelvin of an xy point by Robertson's lines: 0 for an invalid point, 100000
// below 10 mired, else 10^6 / min(mired, 600).
double TemperatureOfXy(const Point& p);

// Moves x to within 0.02 of the white target line at the point's place along
// it; y stays.
Point ProjectOntoWhiteTarget(const Point& p);

struct WhitePoint {
    double whiteKelvin = 4000.0;
    double whiteMired = 250.0;
    double brightness = 1.0;
};

// Weighted by each colour's positive weight; the defaults when no colour has
// one.
WhitePoint ComputeWhitePoint(const std::vector<Rgb>& palette);

}  // namespace hue_reverse
