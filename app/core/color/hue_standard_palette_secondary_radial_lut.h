#pragma once

#include <array>
#include <vector>

namespace quorvel {

enum class HueStandardPaletteHueBand { red, warm, yellowGreen, green, cyan, blue, pink, magenta };

struct HueStandardPaletteBandAnchor {
    double hue01;
    HueStandardPaletteHueBand band;
};

// One point of a band's saturation -> radius curve.
struct HueStandardPaletteBandCurveStop {
    double saturation;
    double radius01;
    friend bool operator==(const HueStandardPaletteBandCurveStop&, const HueStandardPaletteBandCurveStop&) = default;
};

struct HueStandardPaletteSectorBlend {
    HueStandardPaletteHueBand fromBand;
    HueStandardPaletteHueBand toBand;
    double t;
};

// Per hue band, where an HSV saturation sits radially on the standard wheel.
// Between two band anchors the two bands' curves are blended linearly.
class HueStandardPaletteSecondaryRadialLut {
public:
    static const std::array<HueStandardPaletteBandAnchor, 8>& anchors();

    // Anchors are inclusive and the earlier sector wins at an anchor.
    HueStandardPaletteSectorBlend sectorBlendForHue01(double hue01) const;
    const std::vector<HueStandardPaletteBandCurveStop>& curveStopsForBand(HueStandardPaletteHueBand band) const;
    std::vector<HueStandardPaletteBandCurveStop> blendedCurveForHue01(double hue01) const;
    double warpedRadius01ForSemanticSaturation(double hue01, double saturation) const;

    static double radius01FromCurveForSemanticSaturation(const std::vector<HueStandardPaletteBandCurveStop>& stops,
                                                         double saturation);
};

} // namespace quorvel
