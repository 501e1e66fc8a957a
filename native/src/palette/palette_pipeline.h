#pragma once

// A class-based composition of the palette stages, exported with the engine
// for callers that bring their own stages. It owns none of them.

#include "palette/palette_stages.h"

namespace hue_recovered {

class __attribute__((visibility("default"))) PalettePipeline {
public:
    // The remapper and the extender may be null.
    PalettePipeline(const IPaletteExtractor* extractor, const IPaletteSorter* sorter,
                    const IOutputRemapper* remapper, const IColorSpaceMapper* colorMapper,
                    const IWhiteMapper* whiteMapper, const IPaletteExtender* extender);

    StageResult ProcessImage(const ImageView& image, int paletteSize, const ExtractorParams& params,
                             PalettePackage* out) const;
    StageResult BuildWeightedXybPalette(const std::vector<PaletteEntry>& palette,
                                        std::vector<WeightedXyb>* out) const;

private:
    const IPaletteExtractor* m_extractor;
    const IPaletteSorter* m_sorter;
    const IOutputRemapper* m_remapper;
    const IColorSpaceMapper* m_colorMapper;
    const IWhiteMapper* m_whiteMapper;
    const IPaletteExtender* m_extender;
};

}  // namespace hue_recovered
