// The image palette export: the stages wired by hand, every debug record
// collected for the optional debug document.

#include <optional>

#include "hue_recovered_palette.h"
#include "palette/debug_json.h"
#include "palette/extractor_params.h"
#include "palette/histogram_palette_extractor.h"
#include "palette/hue_output_remapper.h"
#include "palette/hue_palette_sorter.h"
#include "palette/set_max.h"
#include "palette/tuning_environment.h"
#include "palette/white_mappers.h"
#include "picker/color_space_mapper.h"
#include "picker/color_temperature.h"
#include "picker/export_guard.h"
#include "quorvel_export.h"

using namespace hue_recovered;

namespace {

// Turns the caller's format code into a pixel layout. Strict mode changes the table: code 0 reads
// as Bgra32 instead of Rgb24, and code 3, otherwise Bgra32, is refused. Codes above 3 are refused
// in both modes.
std::optional<PixelFormat> MapPixelFormat(uint32_t format, bool strict) {
    switch (format) {
        case 0:
            return strict ? PixelFormat::Bgra32 : PixelFormat::Rgb24;
        case 1:
            return PixelFormat::Bgr24;
        case 2:
            return PixelFormat::Rgba32;
        case 3:
            if (!strict) return PixelFormat::Bgra32;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Runs extract, set max, sort, remap, xyb conversion and white in that order. It writes the
// package only after all of them succeed, so any failed stage returns the stage error with the
// package untouched.
int32_t ProcessImage(const HueExtractRequest& request, HueRecoveredPackage* out) {
    const std::optional<PixelFormat> format = MapPixelFormat(request.pixelFormat, StrictExtractorMode());
    if (!format) return HUE_RECOVERED_ERROR_INVALID;
    const ImageView view{request.pixels, request.width, request.height, request.stride, *format};

    const HistogramPaletteExtractor extractor;
    const HuePaletteSorter sorter;
    const HueOutputRemapper remapper;
    const WarpMapper warpMapper;
    const ColorLibCsmMapper csmMapper;
    const SaturationWhiteTargetMapper targetMapper;
    // The white mapper is handed the address of targetMapper, which is declared before it and
    // therefore destroyed after it.
    const WhiteMapperSp whiteMapper(&targetMapper);
    const bool defaultMode = DefaultEntryPointMode();
    // Default mode converts through the warp mapper and any other mode through the colour-library
    // mapper. The cast gives both branches of the conditional the same reference type.
    const IColorSpaceMapper& mapper = defaultMode ? static_cast<const IColorSpaceMapper&>(warpMapper) : csmMapper;

    ExtractorParams params;
    ApplyEnvironmentOverrides(&params);
    std::vector<PaletteEntry> palette;
    double metric = 0.0;
    std::vector<PickStepDebug> pickSteps;
    StructuredSelectionDebug structured;
    ExtractorBinsDebug bins;
    PickDiagnosticsDebug diagnostics;
    if (extractor.Extract(view, request.paletteSize, params, &palette, &metric, &pickSteps, &structured, &bins,
                          &diagnostics)
            .failed) {
        return HUE_RECOVERED_PALETTE_ERROR_STAGE;
    }
    // Later stages change the palette in place, so the copies taken between them are what the
    // debug document shows for each step.
    const std::vector<PaletteEntry> picked = palette;
    // Set max runs only in default mode and the remap only outside it, so exactly one of the two
    // can change the palette.
    if (defaultMode) ApplySetMax(&palette);
    const std::vector<PaletteEntry> afterSetMax = palette;
    if (sorter.Sort(&palette).failed) return HUE_RECOVERED_PALETTE_ERROR_STAGE;
    const std::vector<PaletteEntry> afterSort = palette;
    if (!defaultMode && remapper.Remap(&palette).failed) return HUE_RECOVERED_PALETTE_ERROR_STAGE;

    std::vector<WeightedXyb> xybPalette;
    xybPalette.reserve(palette.size());
    for (const PaletteEntry& entry : palette) {
        Xyb xyb;
        if (mapper.RgbToXyb(entry.rgb, &xyb).failed) return HUE_RECOVERED_PALETTE_ERROR_STAGE;
        xybPalette.push_back({xyb.x, xyb.y, xyb.brightness, entry.weight});
    }
    WhiteResult white;
    if (whiteMapper.CalculateWhite(xybPalette, &white).failed) return HUE_RECOVERED_PALETTE_ERROR_STAGE;
    // Mired is derived only from a positive temperature; otherwise the value CalculateWhite left
    // stands.
    if (white.kelvin > 0.0) white.mired = ColorTemperature::TemperatureToMired(white.kelvin);

    RecoveredDebug debug;
    debug.pickSteps = &pickSteps;
    debug.bins = &bins;
    debug.structured = &structured;
    debug.diagnostics = &diagnostics;
    debug.picked = &picked;
    // Nothing runs between extraction and set max, so both records point at the same snapshot.
    debug.beforeSetMax = &picked;
    debug.afterSetMax = &afterSetMax;
    debug.afterSort = &afterSort;
    // In default mode no remap ran, so this equals afterSort. The record holds pointers to locals,
    // so it must be written while they are alive.
    debug.afterRemap = &palette;
    debug.xybPalette = &xybPalette;
    debug.white = white;
    debug.extractorMetric = metric;
    // The document is a by-product: nothing about it may fail the call.
    try {
        WriteRecoveredDebug(debug);
    } catch (...) {
    }

    // Colours past HUE_RECOVERED_PALETTE_MAX_COLORS are dropped. xybPalette has one entry per
    // palette entry, so the same index stays in range for both.
    const size_t count = std::min<size_t>(palette.size(), HUE_RECOVERED_PALETTE_MAX_COLORS);
    out->count = static_cast<int32_t>(count);
    out->extractorMetric = metric;
    out->whiteKelvin = white.kelvin;
    out->whiteMired = white.mired;
    out->whiteBrightness = white.brightness;
    for (size_t i = 0; i < count; ++i) {
        const PaletteEntry& entry = palette[i];
        out->colors[i] = {entry.rgb.r, entry.rgb.g, entry.rgb.b, entry.weight};
        const WeightedXyb& xyb = xybPalette[i];
        out->xyb[i] = {xyb.x, xyb.y, xyb.brightness, xyb.weight};
    }
    return HUE_RECOVERED_OK;
}

}  // namespace

QUORVEL_EXPORT int32_t hue_recovered_process_image(const HueExtractRequest* request, HueRecoveredPackage* out) {
    // Null arguments are answered before the guard, with their own error code.
    if (request == nullptr || out == nullptr) return HUE_RECOVERED_ERROR_NULL;
    // An allocation failure is a failed stage; the package is written only at
    // the very end, so it stays untouched.
    return GuardedExport(HUE_RECOVERED_PALETTE_ERROR_STAGE, [&] { return ProcessImage(*request, out); });
}
