#pragma once

#include "palette/palette_stages.h"

namespace hue_recovered {

// Bins the image's pixels, reruns the binning with an open gate when too few
// bins came out, and chooses the palette: by the structured or family
// coverage selection outside strict mode, otherwise by a greedy pick that
// trades each bin's score against its distance from the colours chosen.
class HistogramPaletteExtractor final : public IPaletteExtractor {
public:
    StageResult Extract(const ImageView& image, int paletteSize, const ExtractorParams& params,
                        std::vector<PaletteEntry>* outPalette, double* outMetric,
                        std::vector<PickStepDebug>* pickSteps, StructuredSelectionDebug* structured,
                        ExtractorBinsDebug* bins, PickDiagnosticsDebug* diagnostics) const override;
};

// Views beyond these are refused before any working memory is allocated:
// the bins' counters and the per-pixel work stay in range, and a caller's
// wrong size cannot start a multi-gigabyte allocation.
inline constexpr int64_t kMaxImageSide = 65535;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

}  // namespace hue_recovered
