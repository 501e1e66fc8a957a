#pragma once

// Wheel renders into premultiplied RGBA buffers, with the thread count given
// by the caller (the exports pass the one the platform allows).

#include <cstdint>
#include <vector>

#include "hue_recovered_render.h"
#include "picker/color_types.h"

namespace hue_recovered {

// One colour stop of a compact anchor palette: polar angle (radians, [0, 2pi))
// and Oklab colour.
struct AngularLabStop {
    double angle = 0.0;
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// The anchors' display anchors (one per hue family) as stops sorted by angle.
std::vector<AngularLabStop> BuildCompactStops(const std::vector<VisualPaletteAnchor>& anchors);

// Colour of a compact anchor palette at a model point: the stops blended
// around the ring, white at the centre, chroma rising along the special
// radial curve. `stops` must not be empty.
Rgb CompactStopRgb(const std::vector<AngularLabStop>& stops, const Point2d& p);

// TemperatureDisplay::NormalizedToWheelRgb, bit for bit, from a table of the
// 256 base colours built once.
Rgb TemperatureWheelRgb(double normalized);

// The anchors a render request carries (at most 8).
std::vector<VisualPaletteAnchor> RenderRequestAnchors(const HueRecoveredPickerRenderRequest& request);

// Same results as the exports, on exactly `workers` threads (1: the calling
// thread). May throw std::bad_alloc.
int32_t RenderPickerRgba(const HueRecoveredPickerRenderRequest& request, uint8_t* rgba, int32_t length, int workers);
int32_t RenderTemperatureRgba(const HueRecoveredTemperatureRenderRequest& request, uint8_t* rgba, int32_t length,
                              int workers);

}  // namespace hue_recovered
