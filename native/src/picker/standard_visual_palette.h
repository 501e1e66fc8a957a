#pragma once

// The standard colour wheel as the rest of the engine sees it: the display
// colour at a point of the unit disc, the chromaticity a light must show for
// it, and the inverse. It also owns the standard wheel's constant assets.

#include <array>
#include <cstdint>

#include "picker/color_types.h"
#include "picker/color_wheel.h"
#include "picker/picker_replay.h"

namespace hue_recovered {

struct StandardVisualPaletteDefinition {
    double hueMapAngleOffset = 0.445;    // angle offset (turns) of the mapper probe
    double value2 = 0.835;
    double ring0Spread = 0.0;            // smoothing spread of descriptor ring 0
    double ring1Spread = 0.24;           // smoothing spread of descriptor ring 1
    double curve1Exponent = 0.48;
    double curve2Exponent = 0.74;
    double curve3Exponent = 1.92;
    double centerLightnessPull = 0.035;  // read by the special-session colour model
    double value9 = 0.0;
    double value10 = 0.0;
    double value11 = 1.0;
    double value12 = 0.075;
    double value13 = 0.11;
    int32_t hueMapPointCount = 19;
    int32_t chromaCurvePointCount = 13;
    int32_t sectorCount = 18;
    int32_t radiusSampleCount = 33;
    int32_t sectorTableSize = 594;
};

inline constexpr int kStandardSectorCount = 18;
inline constexpr int kStandardRadiusSampleCount = 33;
inline constexpr int kStandardSectorTableSize = kStandardSectorCount * kStandardRadiusSampleCount;
inline constexpr int kStandardRingSampleCount = 144;
inline constexpr int kStandardCurveSampleCount = 65;

using StandardChromaCurve = std::array<Point2d, 13>;
using InverseRadiusSamples = std::array<double, kStandardRadiusSampleCount>;
using InverseSectorTable = std::array<double, kStandardSectorTableSize>;  // T[s][j], row-major
using InverseStrategy = std::array<int32_t, 6>;
using RadialCurve = std::array<double, kStandardCurveSampleCount>;

// The standard wheel described in the terms of a special session.
struct StandardRuntimeDescriptor {
    double headerTurn = 0.375;
    std::array<double, 6> anchorAngles{};  // turns
    std::array<Oklab, kStandardRingSampleCount> ring0{};
    std::array<Oklab, kStandardRingSampleCount> ring1{};
    RadialCurve radialChroma{};  // curve 0, c(r)
    RadialCurve curve1{};
    RadialCurve curve2{};
    RadialCurve radialWeight{};  // curve 3, w(r)
};

struct StandardVisualPaletteAssets {
    StandardVisualPaletteDefinition definition;
    HueMapTable hueMap{};
    StandardChromaCurve chromaCurve{};
    InverseRadiusSamples inverseRadiusSamples{};
    InverseSectorTable inverseSectorT{};
    int32_t sectorCount = kStandardSectorCount;
    int32_t radiusSampleCount = kStandardRadiusSampleCount;
    int32_t sectorTableSize = kStandardSectorTableSize;
    InverseStrategy inverseStrategy{};
    StandardRuntimeDescriptor runtimeDescriptor;
};

// The visual hue map of the standard wheel (also used by the special display
// mode); it differs from the PtColorWheel table in a few rows.
const HueMapTable& VisualHueMapPoints();

// Builds the assets from scratch; GetAssets keeps one process-wide copy.
StandardVisualPaletteAssets BuildStandardVisualPaletteAssets();

// The inverse sector table: the rows the wheel was calibrated with, the
// rows between them interpolated around the circle.
InverseSectorTable BuildStandardInverseSectorTable();

class StandardVisualPaletteModel {
public:
    explicit StandardVisualPaletteModel(const PickerReplay* replay) : m_replay(replay) {}

    static const StandardVisualPaletteAssets* GetAssets();
    static const StandardVisualPaletteDefinition* GetDefinition();
    static const HueMapTable* GetHueMapPoints();
    static const StandardChromaCurve* GetStandardChromaCurve();
    static const InverseRadiusSamples* GetInverseRadiusSamples();
    static const InverseSectorTable* GetInverseSectorT();
    static const InverseStrategy* GetInverseStrategy();
    static const StandardRuntimeDescriptor* GetRuntimeDescriptor();

    const StandardVisualPaletteAssets& assets() const { return *GetAssets(); }
    const StandardVisualPaletteAssets& definition() const { return *GetAssets(); }
    const InverseStrategy& inverse_strategy() const { return GetAssets()->inverseStrategy; }

    // The colour drawn at a model point.
    Rgb PointToDisplayRgb(const Point2d& p) const;
    // The chromaticity a light shows for a model point.
    Xy PointToXy(const Point2d& p) const;
    bool DisplayRgbToSeedPoint(const Rgb& rgb, Point2d* out) const;
    bool DisplayRgbToPoint(const Rgb& rgb, Point2d* out) const;
    // Direct inverse: inverse mapper, then the wheel's inverse.
    bool XyToPoint(const Xy& xy, Point2d* out) const;
    // The direct inverse improved by a search over the sector table.
    bool XyToSeedPoint(const Xy& xy, Point2d* out) const;

private:
    const PickerReplay* m_replay;
};

// Same colour as PointToDisplayRgb (the replay is not used).
Rgb BuildStandardVisualPaletteRgb(const PickerReplay& replay, const Point2d& p);

// Hue lookup on the visual hue map, u in turns.
double HueMapGetY(const StandardVisualPaletteAssets& assets, double u);

// Fraction 0..1 of the way from white towards the hue chromaticity, per the
// sector table, at angle t (turns) and radius r.
double SectorizedT(const StandardVisualPaletteAssets& assets, double t, double r);

// Chromaticity the seed solver aims along for hue h (turns).
Xy StandardHueChromaticity(double h);

Rgb BuildStandardMapperProbeRgb(const StandardVisualPaletteAssets& assets, const Point2d& p);
Oklab SampleSmoothedStandardRingLab(const StandardVisualPaletteAssets& assets, double angle, double spread);
StandardRuntimeDescriptor BuildStandardRuntimeDescriptor(const StandardVisualPaletteAssets& assets);

}  // namespace hue_recovered
