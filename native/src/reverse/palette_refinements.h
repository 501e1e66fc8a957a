#pragma once

// Late changes to a five-bin pick, each a no-op unless the image shows the
// structure it looks for: a strong yellow-green in place of a surplus red, a
// soft warm orange bridging a cool pair and a yellow-green group, and the
// split palette of two blues, a soft and a strong warm and a yellow taken
// straight from the source bins.

#include <vector>

#include "reverse/clustering.h"

namespace hue_reverse {

// Hue in degrees, [0, 360).
double HueDegrees(double h);

void SubstituteMissingYellowGreen(std::vector<Bin>* picked, const std::vector<Bin>& source);
void RefineObservedWarmBridge(std::vector<Bin>* picked, const std::vector<Bin>& source);

// True when it replaced the five picked bins. The caller checks strict
// logic and the stage switch.
bool SelectSplitPaletteFromSource(std::vector<Bin>* picked, const std::vector<Bin>& source);

}  // namespace hue_reverse
