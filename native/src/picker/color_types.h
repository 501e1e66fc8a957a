#pragma once

// Value types shared by the picker engine and the palette pipelines.

namespace hue_recovered {

// Display (sRGB-encoded) colour, nominally 0..1 per channel.
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// CIE 1931 chromaticity.
struct Xy {
    double x = 0.0;
    double y = 0.0;
};

// Chromaticity plus brightness (the largest display channel, 0..1).
struct Xyb {
    double x = 0.0;
    double y = 0.0;
    double brightness = 0.0;
};

// A point of a wheel's unit disc, y up in the model frame.
struct Point2d {
    double x = 0.0;
    double y = 0.0;
};

// Angle in turns (counter-clockwise from +x) and radius 0..1.
struct PolarPoint {
    double angle = 0.0;
    double radius = 0.0;
};

struct VisualPaletteAnchor {
    Point2d point;
    Rgb rgb;
};

struct Oklab {
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// Result of every mapper, wheel, curve and path operation. The message is a
// static string, "" on success; callers test `failed`.
struct MapperStatus {
    bool failed = false;
    const char* message = "";

    static constexpr MapperStatus Ok() { return {}; }
    static constexpr MapperStatus Fail(const char* text) { return {true, text}; }
};

// The palette pipelines call the same record a stage result.
using StageResult = MapperStatus;

}  // namespace hue_recovered
