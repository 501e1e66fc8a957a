#pragma once

// Special wheels computed on the fly from a point: the built-in special
// palette (the standard picker's special display mode, smoothed around the
// ring and shaped radially) and the anchor palette (up to 8 anchors, drawn
// from the anchors' hue families).

#include <array>
#include <vector>

#include "picker/color_types.h"
#include "picker/picker_replay.h"

namespace hue_recovered {

Rgb BuildSpecialVisualPaletteRgb(const PickerReplay& replay, const Point2d& p);

// Keeps the stops built from the last anchor sequence per thread, so a render
// over one anchor set builds the families once per worker.
Rgb BuildSpecialVisualPaletteRgbFromAnchors(const std::vector<VisualPaletteAnchor>& anchors, const Point2d& p);

// Gaussian-weighted mean Oklab of the replay's display colours around the
// ring of radius R at angle (radians); width in turns.
Oklab SampleSmoothedRingLab(const PickerReplay& replay, double angle, double radius, double width);

// Near-white in the middle, the rim colour E at the edge, chroma following the
// special radial chroma curve; hue in radians, rr the point's radius.
Rgb ShapeSpecialRadially(const Oklab& edge, double hue, double rr);

// The special radial chroma curve's 11 knots as (radius, factor) points.
std::array<Point2d, 11> SpecialRadialChromaCurvePoints();

}  // namespace hue_recovered
