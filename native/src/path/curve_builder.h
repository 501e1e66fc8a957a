#pragma once

// The lowest layers of the picker path: the polar-hybrid blend of two wheel
// points (chord and arc mixed by the ratio of their radii, so that a path
// between two saturated colours runs around the rim instead of cutting
// through white), and the curve builder with its eight curve modes.

#include <cstdint>
#include <vector>

#include "picker/color_types.h"

namespace hue_recovered {

struct GradientPathConfig {
    int32_t controlCount = 0;  // 2..5, any other value means 3
    int32_t maxPoints = 0;     // gradient cap; the target count when not adaptive
    int32_t distribution = 0;  // 2 equal arc length, 1 longest segment first, other: even
    int32_t curveMode = 0;     // 0..7
    double curveDensity = 0.0;
    double adaptiveSpacing = 0.0;
    bool adaptive = false;
};

struct PolarHybridConfig {
    int32_t easing = 0;            // 1: sine easing of the blend weight
    double weightExponent = 1.0;   // applied when not 1.0
};

// Polar form used by the path code: radius min(1, |p|), hue in turns [0, 1);
// the origin has hue 0.
struct PathPolar {
    double r = 0.0;
    double h = 0.0;
};
PathPolar PathPolarOf(const Point2d& p);

// Shortest hue step from ha to hb, in (-0.5, 0.5]; opposite hues go the
// positive way.
double ShortestHueStep(double ha, double hb);

Point2d InterpolatePolarHybrid(const Point2d& a, const Point2d& b, double t, const PolarHybridConfig& config);

// Samples per segment for a density: max(2, trunc(21 * density + 0.5)).
int SamplesPerSegment(double density);

using SegmentInterpolator = Point2d (*)(const Point2d& a, const Point2d& b, double t);
Point2d InterpolatePolar(const Point2d& a, const Point2d& b, double t);
Point2d InterpolateHybrid(const Point2d& a, const Point2d& b, double t);
Point2d InterpolateHybridOppositeFade(const Point2d& a, const Point2d& b, double t);

std::vector<Point2d> SamplePerSegment(const std::vector<Point2d>& points, double density,
                                      SegmentInterpolator interpolate);
std::vector<Point2d> BuildBezierCurve(const std::vector<Point2d>& points, double density);
std::vector<Point2d> BuildNaturalSplineCurve(const std::vector<Point2d>& points, double density);
std::vector<double> SolveNaturalSecondDerivatives(const std::vector<double>& t, const std::vector<double>& values);

class ICurveBuilder {
public:
    virtual ~ICurveBuilder() = default;
    virtual MapperStatus BuildCurve(const std::vector<Point2d>& points, const GradientPathConfig& config,
                                    std::vector<Point2d>* out) const = 0;
};

// Stateless; reads curveMode and curveDensity only.
class CurveBuilder final : public ICurveBuilder {
public:
    MapperStatus BuildCurve(const std::vector<Point2d>& points, const GradientPathConfig& config,
                            std::vector<Point2d>* out) const override;
};

}  // namespace hue_recovered
