#pragma once

#include "palette/palette_stages.h"

namespace hue_recovered {

// Orders a palette as one smooth open path through colour space that avoids
// stepping across the near-white region, the heavier end first; from ten
// colours on, by hue.
class HuePaletteSorter final : public IPaletteSorter {
public:
    StageResult Sort(std::vector<PaletteEntry>* palette) const override;
};

}  // namespace hue_recovered
