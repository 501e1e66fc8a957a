#pragma once

// The stages of the image palette pipeline. Every operation is const, checks
// its output pointers for null and reports through a StageResult with a
// fixed English message; a stage keeps no state between calls.

#include <vector>

#include "palette/debug_records.h"
#include "palette/extractor_params.h"
#include "palette/palette_types.h"
#include "picker/color_space_mapper.h"

namespace hue_recovered {

class IPaletteExtractor {
public:
    virtual ~IPaletteExtractor() = default;
    // The four debug records are optional.
    virtual StageResult Extract(const ImageView& image, int paletteSize, const ExtractorParams& params,
                                std::vector<PaletteEntry>* outPalette, double* outMetric,
                                std::vector<PickStepDebug>* pickSteps, StructuredSelectionDebug* structured,
                                ExtractorBinsDebug* bins, PickDiagnosticsDebug* diagnostics) const = 0;
};

class IPaletteSorter {
public:
    virtual ~IPaletteSorter() = default;
    virtual StageResult Sort(std::vector<PaletteEntry>* palette) const = 0;
};

class IOutputRemapper {
public:
    virtual ~IOutputRemapper() = default;
    virtual StageResult Remap(std::vector<PaletteEntry>* palette) const = 0;
};

class IWhiteMapper {
public:
    virtual ~IWhiteMapper() = default;
    virtual StageResult CalculateWhite(const std::vector<WeightedXyb>& palette, WhiteResult* out) const = 0;
};

class IWhiteTargetMapper {
public:
    virtual ~IWhiteTargetMapper() = default;
    virtual StageResult CalcTargetColor(const Xy& in, Xy* out) const = 0;
};

class IPaletteExtender {
public:
    virtual ~IPaletteExtender() = default;
    virtual StageResult Extend(const std::vector<PaletteEntry>& palette, int targetSize,
                               std::vector<PaletteEntry>* out) const = 0;
};

}  // namespace hue_recovered
