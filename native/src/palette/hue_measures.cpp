/*
 * Scores a bin's colour from its hue, saturation and value. Each measure turns the hue from turns
 * into degrees and weighs it with Gaussian bells around fixed centres, scaled by ramps in
 * saturation and value. The family split, the warm, cool, bridge and teal strengths, the coverage
 * anchors and the pair distance are separate pure functions. They share only the anchor table, and
 * no call order is needed.
 */
#include "palette/hue_measures.h"

#include <algorithm>
#include <cmath>

namespace hue_recovered {

namespace {

struct CoverageAnchor {
    double centre;
    double width;
    double minS;
    double minV;
};

// Each row holds a centre and a width in degrees, then the minimum saturation and value below
// which that anchor scores zero.
constexpr CoverageAnchor kCoverageAnchors[3] = {
    {178.0, 22.0, 0.18, 0.30},
    {282.0, 26.0, 0.18, 0.30},
    {334.0, 24.0, 0.16, 0.36},
};

}  // namespace

// Wraps any hue given in turns, negative ones included, into 0..360: -0.25 becomes 0.75, so 270
// degrees.
double HueDegreesOf(double h) { return (h - std::floor(h)) * 360.0; }

double CircularHueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    // Takes the shorter way round the circle: hues 0.95 and 0.05 give d 0.9 and a distance of 0.1.
    return std::min(d, 1.0 - d);
}

double HueBell(double degrees, double centre, double width) {
    const double x = std::fabs(degrees - centre) / width;
    return std::exp(-(x * x));
}

double WrappedHueBell(double degrees, double centre, double width) {
    const double d = std::fabs(degrees - centre);
    const double x = std::min(d, 360.0 - d) / width;
    return std::exp(-(x * x));
}

HueFamily FamilyOf(double h) {
    const double H = HueDegreesOf(h);
    // Red spans the wrap, from 344 through 360 and on to 34. Both 74..176 and 292..344 fall to
    // Other.
    if (H >= 344.0 || H < 34.0) return HueFamily::Red;
    if (H < 74.0) return HueFamily::Amber;
    if (H < 176.0) return HueFamily::Other;
    if (H < 236.0) return HueFamily::Cyan;
    if (H < 292.0) return HueFamily::Blue;
    return HueFamily::Other;
}

double WarmStrength(const Bin& bin) {
    const double H = HueDegreesOf(bin.h);
    return bin.v * bin.s * std::max({HueBell(H, 8, 24), HueBell(H, 28, 20), HueBell(H, 58, 24)});
}

double CoolStrength(const Bin& bin) {
    const double H = HueDegreesOf(bin.h);
    return bin.v * (0.65 * bin.s + 0.35) * std::max(HueBell(H, 216, 28), HueBell(H, 262, 26));
}

double BridgeScore(const Bin& bin) {
    const double H = HueDegreesOf(bin.h);
    const double ratio = std::fabs(bin.s - 0.46) / 0.28;
    // The triangle is 1 at saturation 0.46 and reaches 0 at 0.18 and at 0.74. The result therefore
    // lies between 1 and 1.62.
    const double satMid = ratio > 1.0 ? 0.0 : 1.0 - ratio;
    const double valueLift = 0.62 * Clamp01((bin.v - 0.68) / 0.24);
    return 1.0 + satMid * valueLift * std::max({HueBell(H, 28, 22), HueBell(H, 66, 24), HueBell(H, 212, 26)});
}

double TealScore(const Bin& bin) {
    const double H = HueDegreesOf(bin.h);
    // This is a hard window. The wrapped bell alone would still score hues outside 160..205.
    if (H < 160.0 || H > 205.0) return 0.0;
    return WrappedHueBell(H, 186, 20) * (0.25 + 0.75 * Clamp01((bin.s - 0.45) / 0.4)) *
           (0.18 + 0.82 * Clamp01((bin.v - 0.34) / 0.26));
}

bool FamilyBias(const Bin& bin) {
    const double H = HueDegreesOf(bin.h);
    return H <= 20.0 || H >= 345.0 || (H >= 200.0 && H <= 250.0);
}

double CoverageAnchorScore(const Bin& bin, int anchor) {
    const CoverageAnchor& a = kCoverageAnchors[anchor];
    // Below either floor the anchor scores 0. At the floors the ramps still give 0.3 and 0.4, so
    // the score jumps up rather than rising from zero.
    if (bin.s < a.minS || bin.v < a.minV) return 0.0;
    return WrappedHueBell(HueDegreesOf(bin.h), a.centre, a.width) *
           (0.3 + 0.7 * Clamp01((bin.s - a.minS) / (1.0 - a.minS))) *
           (0.4 + 0.6 * Clamp01((bin.v - a.minV) / (1.0 - a.minV)));
}

double CoverageAffinity(const Bin& bin) {
    return std::max({CoverageAnchorScore(bin, 0), CoverageAnchorScore(bin, 1), CoverageAnchorScore(bin, 2)});
}

double PairDistance(const Bin& a, const Bin& b) {
    return std::min(1.0, 3.0 * CircularHueDistance(a.h, b.h)) + 0.35 * std::fabs(a.s - b.s) +
           0.2 * std::fabs(a.v - b.v);
}

}  // namespace hue_recovered
