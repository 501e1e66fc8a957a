#pragma once

#include <vector>

#include "palette/palette_types.h"

namespace hue_recovered {

// Lifts a colour to full brightness: its largest channel becomes 1 while the
// channel ratios in linear light stay; black becomes white.
Rgb SetMax(const Rgb& rgb);

// SetMax on every entry's colour; weights and roles stay.
void ApplySetMax(std::vector<PaletteEntry>* palette);

}  // namespace hue_recovered
