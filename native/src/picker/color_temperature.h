#pragma once

// Colour-temperature arithmetic (Robertson's method, the black-body locus,
// kelvin and mired) and the temperature wheel's display colours.

#include <array>

#include "picker/color_types.h"

namespace hue_recovered {

// One of Robertson's isotemperature lines in the CIE 1960 (u, v) plane.
struct RobertsonRow {
    double mired;
    double u;
    double v;
    double t;  // slope
};
using RobertsonTable = std::array<RobertsonRow, 31>;

// Robertson's published 31 lines (0 to 600 mired), and the same points with
// every slope -0.5.
const RobertsonTable& RobertsonIsotemperatureLines();
const RobertsonTable& RobertsonBlendLines();

class ColorTemperature {
public:
    ColorTemperature() = delete;

    // Correlated colour temperature in kelvin; below the locus it blends into
    // a slope -0.5 table. 0 for an invalid chromaticity.
    static double CctFromXy(const Xy& xy);
    // Plain Robertson CCT in kelvin; 0 for an invalid chromaticity.
    static double CctCieFromXy(const Xy& xy);

    static Xy BblXyFromTemperature(double kelvin);
    // The locus point shifted by a Duv that grows towards cool whites.
    static Xy BblAnsiXyFromTemperature(double kelvin);

    static double TemperatureToMired(double kelvin);
    static double MiredToTemperature(double mired);
};

// The temperature wheel: 1000 K (normalised 0) to 20000 K (normalised 1),
// linear in mired.
class TemperatureDisplay {
public:
    TemperatureDisplay() = delete;

    static constexpr double MinKelvin = 1000.0;
    static constexpr double MaxKelvin = 20000.0;
    static constexpr double MinMired = 50.0;
    static constexpr double MaxMired = 1000.0;
    static constexpr int WheelLutSize = 256;

    static double ClampNormalized(double n);
    static double NormalizedToMired(double n);
    static double NormalizedToKelvin(double n);
    static double KelvinToNormalized(double kelvin);

    // Display colour of the light's white.
    static Rgb XyToLightRgb(const Xy& xy, double brightness);
    static Rgb KelvinToLightRgb(double kelvin, double brightness);
    static Rgb NormalizedToLightRgb(double n, double brightness);

    // The wheel's gradient (Oklab between four anchors) and the same gradient
    // read through a 256-entry table with linear filtering.
    static Rgb NormalizedToWheelBaseRgb(double n);
    static Rgb NormalizedToWheelRgb(double n);
};

}  // namespace hue_recovered
