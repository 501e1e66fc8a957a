#include "palette/set_max.h"

#include <algorithm>

namespace hue_recovered {

namespace {

// The brightest channel comes back as exactly 1: the encoding formula gives
// 1.055 - 0.055, one step below it, which a caller scaling by 255 and
// truncating would send as 254.
double EncodeLifted(double linear) { return linear >= 1.0 ? 1.0 : Clamp01(SrgbEncode(linear)); }

}  // namespace

Rgb SetMax(const Rgb& rgb) {
    double r = SrgbDecode(rgb.r);
    double g = SrgbDecode(rgb.g);
    double b = SrgbDecode(rgb.b);
    const double m = std::max({r, g, b});
    if (m > 0.0) {
        r /= m;
        g /= m;
        b /= m;
    } else {
        r = g = b = 1.0;
    }
    return {EncodeLifted(r), EncodeLifted(g), EncodeLifted(b)};
}

void ApplySetMax(std::vector<PaletteEntry>* palette) {
    if (palette == nullptr) return;
    for (PaletteEntry& entry : *palette) entry.rgb = SetMax(entry.rgb);
}

}  // namespace hue_recovered
