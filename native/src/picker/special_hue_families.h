#pragma once

// Hue families of an anchor palette: anchors whose hues lie close together
// form one family with one representative hue; the families are spread
// evenly around the rim, starting after the widest hue gap.

#include <vector>

#include "picker/color_types.h"

namespace hue_recovered {

struct SpecialHueFamily {
    double hue = 0.0;    // radians, [0, 2pi)
    double angle = 0.0;  // radians, in [hue of the first family, that + 2pi)
};

// Families in wheel order; empty for empty input. Only the anchor colours
// are used.
std::vector<SpecialHueFamily> BuildSpecialHueFamilies(const std::vector<VisualPaletteAnchor>& anchors);

// Rim colour of a hue (radians): the fully saturated colour of that hue
// through the wide-gamut display conversion at luminance 0.835.
Rgb BuildSpecialEdgeDisplayRgb(double hue);

// One anchor per family on the unit circle at the family's angle.
std::vector<VisualPaletteAnchor> BuildSpecialDisplayAnchors(const std::vector<VisualPaletteAnchor>& anchors);

// CIE xy to display colour at relative luminance 0.835 (black when y is ~0).
Rgb WideGamutXyToDisplayRgb(const Xy& xy);

}  // namespace hue_recovered
