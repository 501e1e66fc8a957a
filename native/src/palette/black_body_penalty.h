#pragma once

// Scoring rules of the histogram bins: whites near the black-body locus
// weigh less, and a saturated blue may be kept apart from a bin a fold would
// merge it into.

#include "palette/extractor_params.h"
#include "picker/color_math.h"

namespace hue_recovered {

struct Bin;

// Display colour of an HSV colour by the six-sector table, a hue of exactly
// one turn reading as red and anything outside 0..6 sectors, or s <= 0, as
// grey.
Rgb SectorHsvToRgb(const Hsv& hsv);

class BlackBodyPenalty {
public:
    // A factor from blackbodyMinPenalty (on the locus) to blackbodyMaxPenalty
    // (blackbodyDistanceLimit or further from it, in xy).
    double Score(const Hsv& hsv, const ExtractorParams& params) const;
};

// Reads HUE_RECOVERED_ENABLE_HIGH_CONTRAST_BLUE_FORCE_RETENTION on every call.
bool ShouldForceRetainBlueContrast(const Bin& a, const Bin& b, double distance);

}  // namespace hue_recovered
