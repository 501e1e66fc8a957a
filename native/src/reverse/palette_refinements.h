#pragma once

// Late changes to a five-bin pick, each a no-op unless the image shows the
// structure it looks for: a strong yellow-green in place of a surplus red, a
// soft warm orange bridging a cool pair and a yellow-green group, and the
// split palette of two blues, a soft and a strong warm and a yellow taken
// straight from the source bins.

#include <cstdint>
#include <functional>
#include <vector>

#include "reverse/clustering.h"

namespace hue_reverse {

// Hue in degrees, [0, 360).
double HueDegrees(double h);

// Hue families the late stages share.
bool SoftWarmOrange(const Bin& b);
bool CoolBlue(const Bin& b);
bool YellowGreen(const Bin& b);

// The index of the best-scoring bin of `source` that meets `predicate` and is
// not in `excluded`, or -1. Visits the source in order: the first of equal
// scores wins, and a score that is not a number never does.
int32_t SearchSource(const std::vector<Bin>& source, const std::vector<int32_t>& excluded,
                     const std::function<bool(const Bin&)>& predicate,
                     const std::function<double(const Bin&)>& score);

void SubstituteMissingYellowGreen(std::vector<Bin>* picked, const std::vector<Bin>& source);
void RefineObservedWarmBridge(std::vector<Bin>* picked, const std::vector<Bin>& source);

// True when it replaced the five picked bins. The caller checks strict
// logic and the stage switch.
bool SelectSplitPaletteFromSource(std::vector<Bin>* picked, const std::vector<Bin>& source);

}  // namespace hue_reverse
