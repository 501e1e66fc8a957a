#pragma once

// From the user's pickers to the three nested point lists of a picker path:
// control points, gradient points filling the gaps between them along
// wheel-friendly paths, and the dense curve through the gradient points.

#include <cstdint>
#include <vector>

#include "path/curve_builder.h"
#include "picker/color_types.h"

namespace hue_recovered {

struct PickerPathResult {
    std::vector<Point2d> pickers;   // control points
    std::vector<Point2d> gradient;  // gradient points
    std::vector<Point2d> curve;     // curve points
};

// Number of control points a configuration asks for (2..5, else 3).
int ControlPointCount(const GradientPathConfig& config);

// Gradient point count for nc control points (see BuildGradient).
int64_t GradientTargetCount(const std::vector<Point2d>& controls, const GradientPathConfig& config);

// The midpoint of one segment, kept out toward the rim when both ends are
// saturated and clearly different in hue.
Point2d ShapedMidpoint(const Point2d& a, const Point2d& b);

class IGradientPathBuilder {
public:
    virtual ~IGradientPathBuilder() = default;
    virtual MapperStatus BuildGradient(const std::vector<Point2d>& points, const GradientPathConfig& config,
                                       std::vector<Point2d>* out) const = 0;
};

class GradientPathBuilder final : public IGradientPathBuilder {
public:
    MapperStatus BuildGradient(const std::vector<Point2d>& points, const GradientPathConfig& config,
                               std::vector<Point2d>* out) const override;
};

class PickerPathRuntime {
public:
    MapperStatus BuildFromPickers(const std::vector<Point2d>& pickers, const GradientPathConfig& config,
                                  PickerPathResult* result) const;

private:
    GradientPathBuilder m_gradientBuilder;
    CurveBuilder m_curveBuilder;
};

}  // namespace hue_recovered
