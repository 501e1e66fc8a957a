#pragma once

// Colour-space mappers: display colour to the chromaticity and brightness a
// light is sent, and back. The lights do not reproduce xy faithfully, so both
// generations warp the chromaticity plane inside the lights' gamut triangle.

#include <array>
#include <vector>

#include "picker/color_types.h"

namespace hue_recovered {

class IColorSpaceMapper {
public:
    virtual ~IColorSpaceMapper() = default;
    virtual MapperStatus RgbToXyb(const Rgb& rgb, Xyb* out) const = 0;
    virtual MapperStatus XybToRgb(const Xyb& xyb, Rgb* out) const = 0;
    virtual MapperStatus RgbToXy(const Rgb& rgb, Xy* out) const;
    virtual MapperStatus XyToRgb(const Xy& xy, double brightness, Rgb* out) const;
};

// Legacy mapper: fixed matrix and a 7-sector warp; used by the image palette
// pipeline.
class WarpMapper final : public IColorSpaceMapper {
public:
    MapperStatus RgbToXyb(const Rgb& rgb, Xyb* out) const override;
    MapperStatus XybToRgb(const Xyb& xyb, Rgb* out) const override;
};

// 2021 mapper: HSV saturation and hue curves, a matrix from the gamut
// primaries and an 11-triangle warp; used by the picker wheels.
class Warp2021Mapper final : public IColorSpaceMapper {
public:
    MapperStatus RgbToXyb(const Rgb& rgb, Xyb* out) const override;
    MapperStatus XybToRgb(const Xyb& xyb, Rgb* out) const override;
};

// The picker's mapper; gives exactly the Warp2021Mapper results.
class ColorLibCsmMapper final : public IColorSpaceMapper {
public:
    MapperStatus RgbToXyb(const Rgb& rgb, Xyb* out) const override;
    MapperStatus XybToRgb(const Xyb& xyb, Rgb* out) const override;
};

struct WarpPoint {
    double x = 0.0;
    double y = 0.0;
};

struct WarpData {
    Xy white;
    Xy red;
    Xy green;
    Xy blue;
    std::vector<WarpPoint> src;
    std::vector<WarpPoint> dst;
    std::vector<WarpPoint> forwardHue;      // {hue in, hue out}, sorted by x
    std::vector<WarpPoint> inverseHue;      // {hue in, hue out}, sorted by x
    std::vector<WarpPoint> saturationExp;   // {hue, exponent}, sorted by x
};

struct Mat3 {
    double m[3][3] = {};
};

// Process-wide constant data, built once on first use.
const WarpData& DefaultWarp2021();
const WarpData& DefaultWarp();
const Mat3& DefaultRgbToXyzMatrix();
const Mat3& DefaultXyzToRgbMatrix();

Mat3 BuildRgbToXyzMatrixFromPrimaries(const WarpData& warp);
Mat3 Invert3x3(const Mat3& m);

// How the 2021 warp wraps angles. Truncation is selected by the environment
// variable HUE_RECOVERED_USE_TRUNC_ANGLE_WRAP (read on every use).
enum class AngleWrapMode { kFloor, kTrunc };
AngleWrapMode CurrentAngleWrapMode();

// Circular piecewise-linear lookup over a curve sorted by x in [0, 1).
double RadialPiecewiseY(const std::vector<WarpPoint>& curve, double t, AngleWrapMode mode);

// Plain (non-circular) lookup of the saturation exponent at hue h.
double SaturationExponentAt(const std::vector<WarpPoint>& curve, double h);

// Triangle-fan warp of the 2021 mapper; p unchanged when no triangle holds it.
Xy Warp2021(const Xy& p, const Xy& white, const std::vector<WarpPoint>& from,
            const std::vector<WarpPoint>& to);

// Sector warp of the legacy mapper (extrapolates beyond the polygon).
Xy LegacySectorWarp(const Xy& p, const Xy& white, const std::vector<WarpPoint>& from,
                    const std::vector<WarpPoint>& to);

// Even-odd crossing test of a chromaticity against an 8-vertex polygon; true
// means inside. A horizontal edge never toggles the result.
bool PointInsidePolygon(const std::array<Xy, 8>& polygon, const Xy& p);

}  // namespace hue_recovered
