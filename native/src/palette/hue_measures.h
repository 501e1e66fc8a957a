#pragma once

// How a bin's colour reads in a light palette: its hue family and the warm,
// cool, bridge and teal measures the candidate pool and the structured
// selections weigh it by.

#include <cstdint>

#include "palette/histogram_bins.h"

namespace hue_recovered {

enum class HueFamily : int32_t { Red = 0, Amber = 1, Cyan = 2, Blue = 3, Other = 4 };
inline constexpr int kHueFamilyCount = 5;

// Hue in degrees, 0..360.
double HueDegreesOf(double h);
// min(|h1 - h2|, 1 - |h1 - h2|), in turns.
double CircularHueDistance(double a, double b);
// exp(-(|H - centre| / width)^2), not wrapped around 360 degrees.
double HueBell(double degrees, double centre, double width);
// The same with the distance wrapped around 360 degrees.
double WrappedHueBell(double degrees, double centre, double width);

HueFamily FamilyOf(double h);
double WarmStrength(const Bin& bin);
double CoolStrength(const Bin& bin);
double BridgeScore(const Bin& bin);
double TealScore(const Bin& bin);
// A deep red or a pure blue.
bool FamilyBias(const Bin& bin);
// The largest score over the three coverage anchors.
double CoverageAffinity(const Bin& bin);
// Score of one coverage anchor (0, 1 or 2).
double CoverageAnchorScore(const Bin& bin, int anchor);
// min(1, 3 x circular hue distance) + 0.35 |ds| + 0.2 |dv|.
double PairDistance(const Bin& a, const Bin& b);

}  // namespace hue_recovered
