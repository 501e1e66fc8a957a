/*
 * Runs caller-supplied palette stages in a fixed order and collects their outputs into one
 * package. The order is: extract, extend when short, set max when the environment asks, sort,
 * optional remap, weighted xyb conversion, then white. The pipeline only stores the stage
 * pointers. Each call clears the package first and returns the first failed stage's result
 * unchanged, leaving the package with whatever had been written up to then.
 */
#include "palette/palette_pipeline.h"

#include "palette/set_max.h"
#include "palette/tuning_environment.h"
#include "picker/color_temperature.h"

namespace hue_recovered {

PalettePipeline::PalettePipeline(const IPaletteExtractor* extractor, const IPaletteSorter* sorter,
                                 const IOutputRemapper* remapper, const IColorSpaceMapper* colorMapper,
                                 const IWhiteMapper* whiteMapper, const IPaletteExtender* extender)
    : m_extractor(extractor),
      m_sorter(sorter),
      m_remapper(remapper),
      m_colorMapper(colorMapper),
      m_whiteMapper(whiteMapper),
      m_extender(extender) {}

// Clears out and appends one entry per palette entry, in order, carrying each entry's weight. A
// mapper failure returns at once and leaves the entries made so far.
StageResult PalettePipeline::BuildWeightedXybPalette(const std::vector<PaletteEntry>& palette,
                                                     std::vector<WeightedXyb>* out) const {
    if (out == nullptr) return StageResult::Fail("out xyb palette is null");
    if (m_colorMapper == nullptr) return StageResult::Fail("pipeline dependency is null");
    out->clear();
    out->reserve(palette.size());
    for (const PaletteEntry& entry : palette) {
        Xyb xyb;
        const StageResult result = m_colorMapper->RgbToXyb(entry.rgb, &xyb);
        if (result.failed) return result;
        out->push_back({xyb.x, xyb.y, xyb.brightness, entry.weight});
    }
    return StageResult::Ok();
}

StageResult PalettePipeline::ProcessImage(const ImageView& image, int paletteSize, const ExtractorParams& params,
                                          PalettePackage* out) const {
    if (out == nullptr) return StageResult::Fail("out package is null");
    // The remapper and the extender are optional and are tested only where they are used.
    if (m_extractor == nullptr || m_sorter == nullptr || m_colorMapper == nullptr || m_whiteMapper == nullptr) {
        return StageResult::Fail("pipeline dependency is null");
    }
    out->palette.clear();
    out->xybPalette.clear();
    out->white = {};
    out->extractorMetric = 0.0;

    // No debug records are requested, unlike the image export, which collects all four.
    StageResult result = m_extractor->Extract(image, paletteSize, params, &out->palette, &out->extractorMetric,
                                              nullptr, nullptr, nullptr, nullptr);
    if (result.failed) return result;

    // The extender runs only when the extractor returned fewer colours than asked for. The long
    // long cast keeps the comparison signed, so a zero or negative paletteSize never extends.
    if (m_extender != nullptr && static_cast<long long>(out->palette.size()) < paletteSize) {
        std::vector<PaletteEntry> extended;
        result = m_extender->Extend(out->palette, paletteSize, &extended);
        if (result.failed) return result;
        out->palette = std::move(extended);
    }

    // Here set max is gated by its own environment mode. It runs after extension and before the
    // sort, on every entry.
    if (PreSortSetMaxMode()) ApplySetMax(&out->palette);

    result = m_sorter->Sort(&out->palette);
    if (result.failed) return result;
    if (m_remapper != nullptr) {
        result = m_remapper->Remap(&out->palette);
        if (result.failed) return result;
    }
    result = BuildWeightedXybPalette(out->palette, &out->xybPalette);
    if (result.failed) return result;
    result = m_whiteMapper->CalculateWhite(out->xybPalette, &out->white);
    if (result.failed) return result;
    // Mired is derived only from a positive temperature; otherwise the value CalculateWhite left
    // stands.
    if (out->white.kelvin > 0.0) out->white.mired = ColorTemperature::TemperatureToMired(out->white.kelvin);
    return StageResult::Ok();
}

}  // namespace hue_recovered
