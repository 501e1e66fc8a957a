#pragma once

// Palette colours replaced by better representatives from the source bins:
// the yellow-green family of an image dominated by it, the strong warm
// position of a split palette, and the completion of a palette whose largest
// hue family leaves a structural gap.

#include <vector>

#include "reverse/clustering.h"
#include "reverse/palette_reorder.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

// The bin's working colour as display RGB, weight 0.
Rgb BinRepresentativeRgb(const Bin& bin);

// The callers check the stage switches.
void ApplyDominantYellowGreenFamilyRepresentative(std::vector<Rgb>* palette, std::vector<Bin>* paletteBins,
                                                  const std::vector<Bin>& source);
void ApplyRoleSourceRepresentative(std::vector<Rgb>* palette, const std::vector<Bin>& paletteBins,
                                   const std::vector<PaletteRole>& roles, const std::vector<Bin>& source);
void ApplyPickedCorridorCompletion(std::vector<Rgb>* palette, std::vector<Bin>* picked,
                                   const std::vector<Bin>& sourceBins);

}  // namespace hue_reverse
