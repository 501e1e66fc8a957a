#pragma once

// The order of a five-colour palette outside the general sorter: whether the
// picked order is kept, the structured palette turned cool-first, the role of
// each position, and the split palette's fixed order.

#include <cstdint>
#include <vector>

#include "reverse/clustering.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

enum class PaletteRole : int32_t {
    kNone = 0,
    kCoolDark = 1,
    kCoolLight = 2,
    kWarmSoft = 3,
    kWarmStrong = 4,
    kWarm = 5,
    kYellowTail = 6,
};

bool DecidePreservePickedOrder(bool strictLogic, bool splitSelected, bool structured, const std::vector<Bin>& picked,
                               const std::vector<Bin>& source);

void ReorderStructuredCoolFirstPalette(std::vector<Rgb>* palette, std::vector<Bin>* paletteBins,
                                       const std::vector<Bin>& source);

// The roles of a preserved palette; empty when the order was not preserved.
std::vector<PaletteRole> InitialRoles(bool preservePickedOrder, size_t paletteSize);

// The caller checks the stage switch.
void ReorderSplitPaletteTail(std::vector<Rgb>* palette, std::vector<PaletteRole>* roles,
                             std::vector<Bin>* paletteBins);

}  // namespace hue_reverse
