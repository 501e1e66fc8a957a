#pragma once

#include "palette/palette_stages.h"

namespace hue_recovered {

// Gives a sorted palette its layout roles and, when the palette is dark, dull
// or has a very dark member, lifts the colours that show worst on a light
// (blues and violets, the middle colour, warm accents).
class HueOutputRemapper final : public IOutputRemapper {
public:
    StageResult Remap(std::vector<PaletteEntry>* palette) const override;
};

}  // namespace hue_recovered
