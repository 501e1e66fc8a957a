#pragma once

#include "palette/palette_stages.h"
#include "picker/color_types.h"

namespace hue_recovered {

// Orders a palette as one smooth open path through colour space that avoids
// stepping across the near-white region, the heavier end first; from ten
// colours on, by hue.
// The factor on a path leg between two mapped chromaticities for crossing or
// touching the two near-white regions.
double WhitePenalty(const Xy& a, const Xy& b);

class HuePaletteSorter final : public IPaletteSorter {
public:
    StageResult Sort(std::vector<PaletteEntry>* palette) const override;
};

}  // namespace hue_recovered
