#pragma once

// Lights placed in a room take colours from boxes of the room: each screen
// zone owns a box, and a zone colour paints every light inside its box, later
// zone records painting over earlier ones. Works in place on the caller's
// records: no allocation per call.

#include <cstdint>

#include "hue_recovered_screen.h"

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

    bool Contains(const Location& p) const;
};

// The room box of each screen zone.
const SpatialArea& ZoneSpatialArea(uint32_t zone);

// Blends one answer into the running colour: a weight of 1 replaces it, 0
// leaves it.
void BlendSpatialColor(SpatialColor* accumulated, const SpatialColor& answer);

// The body of hue_recovered_spatial_render after its argument checks
// (lightCount >= 1, lights and outputs non-null). Only the first use of the
// colour tables can throw, and it does so before any output is written.
void SpatialRender(double brightness, const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                   const HueRecoveredSpatialZoneColor* zones, int32_t zoneCount,
                   HueRecoveredSpatialLightOutput* outputs);

}  // namespace hue_recovered
