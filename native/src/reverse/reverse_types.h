#pragma once

// Records of the older palette extractor.

#include <cstdint>

namespace hue_reverse {

// Display RGB (nominally 0..1) and the colour's share in a palette (0 where
// it means nothing).
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double weight = 0.0;
};

// Hue as a fraction of a turn, saturation and value, each 0..1.
struct Hsv {
    double h = 0.0;
    double s = 0.0;
    double v = 0.0;
};

// A CIE 1931 xy chromaticity.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Oklab {
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

}  // namespace hue_reverse
