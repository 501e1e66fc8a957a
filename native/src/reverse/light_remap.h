#pragma once

// The last colour stage outside strict logic: a muddy, dark or low-ended
// palette has its colours lifted in Oklab lightness toward a target, their
// chroma trimmed, warm accents nudged and cyan-to-violet colours evened in
// brightness.

#include <vector>

#include "reverse/extraction_settings.h"
#include "reverse/palette_reorder.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

// The caller checks the stage switch. Rewritten colours carry weight 0.
void ApplyLightRemap(std::vector<Rgb>* palette, const std::vector<PaletteRole>& roles,
                     const EnvironmentLookup& lookup);

}  // namespace hue_reverse
