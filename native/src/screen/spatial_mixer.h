#pragma once

// Lights placed in a room take colours from boxes of the room: each screen
// zone owns a box, and a zone colour paints every light inside its box, later
// zone records painting over earlier ones. Works in place on the caller's
// records: no allocation per call.

#include <cstdint>
#include <string>
#include <utility>

#include "hue_recovered_screen.h"
#include "picker/color_types.h"

namespace hue_recovered {

struct Location {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// RGB and the weight of an effect's answer.
struct SpatialColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double alpha = 0.0;
};

// Axis-aligned box between two corners, bounds included; depth (y) only
// counts when includeY is set.
struct SpatialArea {
    Location cornerA;
    Location cornerB;
    bool includeY = false;
    std::string name;

    SpatialArea() = default;
    SpatialArea(const Location& a, const Location& b, std::string areaName, bool withY)
        : cornerA(a), cornerB(b), includeY(withY), name(std::move(areaName)) {}

    bool Contains(const Location& p) const;
};

// The room box of each screen zone.
const SpatialArea& ZoneSpatialArea(uint32_t zone);

// Blends one answer into the running colour: a weight of 1 replaces it, 0
// leaves it.
void BlendSpatialColor(SpatialColor* accumulated, const SpatialColor& answer);

// A mixed colour made ready for a light: channels clamped to 0..1 (not
// finite: 0) and its chromaticity and brightness. The chromaticity of a mix
// that was not finite is not a colour of it: NaN, which the exports replace by
// their defaults.
void ConvertMixedColour(const SpatialColor& mixed, Rgb* colour, Xyb* xyb);

// The body of hue_recovered_spatial_render after its argument checks
// (lightCount >= 1, lights and outputs non-null). Only the first use of the
// colour tables can throw, and it does so before any output is written.
void SpatialRender(double brightness, const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                   const HueRecoveredSpatialZoneColor* zones, int32_t zoneCount,
                   HueRecoveredSpatialLightOutput* outputs);

}  // namespace hue_recovered
