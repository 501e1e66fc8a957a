#pragma once

// The older palette extractor end to end: settings, clustering, bin values,
// the greedy pick and, outside strict logic, selection and the late stages,
// the sort, and the debug record.

#include <cstdint>
#include <vector>

#include "reverse/clustering.h"
#include "reverse/extraction_settings.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

// At most paletteSize weighted colours in display order. Throws
// std::invalid_argument("invalid image") for null pixels or a size below 1.
std::vector<Rgb> ExtractHueLikePalette(const ImageView& image, int32_t paletteSize, ExtractorParams params);

}  // namespace hue_reverse
