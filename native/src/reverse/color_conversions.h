#pragma once

// Colour conversions of the older extractor: sRGB transfer curves, HSV,
// Oklab and the two hue warps between display colours and the wheel's xy
// plane. The warp tables are the picker's (one copy of the data).

#include <algorithm>
#include <cmath>
#include <vector>

#include "picker/color_math.h"
#include "picker/color_space_mapper.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

using hue_recovered::kTwoPi;
using hue_recovered::Wrap01;

// Smoothstep of x clamped to [0, 1].
inline double Smooth(double x) {
    const double t = std::clamp(x, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

using Warp2021 = hue_recovered::WarpData;
using WarpPoint = hue_recovered::WarpPoint;

// The 2021 warp: white point, primaries, fan polygons, hue and saturation
// curves; built once.
const Warp2021& DefaultWarp2021();

double DecodeSrgb(double c);
double EncodeSrgb(double c);

// Rescales a colour in linear light so that its largest channel encodes to
// `level`; black becomes grey at that level. Keeps `weight`.
Rgb SetRgbMaxExact(const Rgb& rgb, double level);

Oklab RgbToOklab(const Rgb& rgb);
Hsv RgbToHsv(const Rgb& rgb);
Rgb HsvToRgb(const Hsv& hsv);

// Linear lookup of a saturation exponent by hue, not wrapping.
double SaturationExponentAt(const std::vector<WarpPoint>& points, double hue);
// Lookup in a table whose both axes wrap at 1.
double RadialPiecewiseY(const std::vector<WarpPoint>& points, double hue);

// Maps p from the fan of triangles (centre, source[i], source[i + 1]) to the
// same triangle of `target`; the first triangle holding p wins, a point in
// none is returned as it is.
Point FanMap(const Point& p, const Point& centre, const std::vector<WarpPoint>& source,
             const std::vector<WarpPoint>& target);

// The nearest point of the edges a->b, b->c, c->a; an earlier edge wins a
// tie.
Point NearestOnTriangleEdges(const Point& p, const Point& a, const Point& b, const Point& c);

Point ConvertRgbToWarpXy2021(const Rgb& rgb);
Rgb ConvertWarpXyToRgb2021(const Point& p, double brightness);
bool IsInsideHueWarpTriangle(const Point& p);
// The legacy warp, forward only.
Point ConvertRgbToWarpXyLegacy(const Rgb& rgb);

// Public names of the 2021 conversions.
inline Point ConvertRgbToXybHue2021(const Rgb& rgb) { return ConvertRgbToWarpXy2021(rgb); }
inline Rgb ConvertXybToRgbHue2021(const Point& p, double brightness) { return ConvertWarpXyToRgb2021(p, brightness); }

}  // namespace hue_reverse
