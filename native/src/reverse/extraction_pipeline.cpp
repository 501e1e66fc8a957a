/*
 * Turns one image into an ordered palette. It resolves the run settings, clusters pixels into
 * bins, filters candidates, runs the greedy picks and palette selection, applies optional
 * refinements, converts to RGB, sorts when allowed, runs the reorder, representative and
 * light-remap passes, and appends a debug record. strictLogic skips every refinement and post-sort
 * pass, and each wrapper flag turns off one stage. palette and paletteBins are carried together
 * through the sort and the later passes, which read the same filtered candidate bins.
 */
#include "reverse/extraction_pipeline.h"

#include <algorithm>
#include <stdexcept>

#include "reverse/bin_values.h"
#include "reverse/color_conversions.h"
#include "reverse/debug_record.h"
#include "reverse/greedy_pick.h"
#include "reverse/light_remap.h"
#include "reverse/palette_refinements.h"
#include "reverse/palette_reorder.h"
#include "reverse/palette_scoring.h"
#include "reverse/palette_selection.h"
#include "reverse/path_sort.h"
#include "reverse/representatives.h"

namespace hue_reverse {

namespace {

// Logged in the start line; the record writes the same text as a separate literal.
constexpr const char* kVersion = "reverse-v3 extract2-cluster-calcbin-pick-sort pure-hsv-greedy";

// Rebuilds the palette in finalPath order, e.g. [2,0,1] on A,B,C gives C,A,B. Bins follow in step
// only when there is one bin per colour; otherwise paletteBins is left in its old order.
void SortStage(std::vector<Rgb>* palette, std::vector<Bin>* paletteBins) {
    const SortExecutionDebug sort = ComputeSortExecutionDebug(*palette, SorterConfig{});
    std::vector<Rgb> colours;
    for (int32_t i : sort.finalPath) colours.push_back((*palette)[static_cast<size_t>(i)]);
    const bool withBins = paletteBins->size() == palette->size();
    std::vector<Bin> bins;
    if (withBins) {
        for (int32_t i : sort.finalPath) bins.push_back((*paletteBins)[static_cast<size_t>(i)]);
    }
    HueDebugLog(
        "sort path_before=%s path_after_direction=%s final_path=%s dir_scores=%.6f/%.6f dir_reversed=%d "
        "warm_cool_reversed=%d warm=%d cool=%d bridge=%d front_warm=%d back_warm=%d",
        JoinIndices(sort.pathBeforeDirection).c_str(), JoinIndices(sort.path).c_str(),
        JoinIndices(sort.finalPath).c_str(), sort.directionForwardScore, sort.directionReverseScore,
        sort.directionReversed ? 1 : 0, sort.warmCoolReversed ? 1 : 0, sort.warmCount, sort.coolCount,
        sort.hasYellowGreenBridge ? 1 : 0, sort.frontWarmBeforeTailCheck ? 1 : 0, sort.backWarmBeforeTailCheck ? 1 : 0);
    *palette = std::move(colours);
    if (withBins) *paletteBins = std::move(bins);
}

}  // namespace

std::vector<Rgb> ExtractHueLikePalette(const ImageView& image, int32_t paletteSize, ExtractorParams params) {
    const RunConfiguration run = ResolveRunConfiguration(params);
    const ExtractorParams& p = run.params;
    // Settings are resolved before this check. An invalid image throws, while a non-positive size
    // just returns empty.
    if (image.pixels == nullptr || image.width < 1 || image.height < 1) throw std::invalid_argument("invalid image");
    if (paletteSize <= 0) return {};

    ClusterResult clustered = ClusterForPalette(image, run, paletteSize);
    CandidateBins source;
    // When PrepareCandidates fails, an empty palette comes back and no debug record is written.
    if (!PrepareCandidates(&clustered.bins, p, run.strictLogic, &source)) return {};
    // Refers into source, which lives to the end of the function, so the reference stays valid for
    // every later stage and for the record.
    const std::vector<Bin>& bins = source.candidates;
    HueDebugLog("extract start version=%s width=%d height=%d palette_size=%d bins=%zu avg_v=%.6f", kVersion,
                image.width, image.height, paletteSize, bins.size(), clustered.avgV);

    const GreedyStage greedy = RunGreedyStage(source, p, paletteSize);
    SelectionInputs selectionInputs;
    selectionInputs.greedy = &greedy.palette;
    selectionInputs.source = &bins;
    selectionInputs.params = p;
    selectionInputs.paletteSize = paletteSize;
    selectionInputs.strictLogic = run.strictLogic;
    selectionInputs.disablePathSelection = run.wrapper.disablePathSelection;
    selectionInputs.disableStructuredSelection = run.wrapper.disableStructuredSelection;
    selectionInputs.sourceRegionCount = greedy.sourceRegionCount;
    selectionInputs.sourceHueSpan = greedy.sourceHueSpan;
    const SelectionResult selection = SelectPalette(selectionInputs);
    // A copy, because the refinements below edit picked in place.
    std::vector<Bin> picked = selection.chosen;

    bool splitSelected = false;
    if (!run.strictLogic) {
        if (!run.wrapper.disableBridgeRefine) {
            SubstituteMissingYellowGreen(&picked, bins);
            RefineObservedWarmBridge(&picked, bins);
        }
        if (!run.wrapper.disableSplitSourceSelection) splitSelected = SelectSplitPaletteFromSource(&picked, bins);
    }

    // Only the "structured" strategy adds a structure term, scaled by 0.1; the score is only
    // logged.
    const double structure = selection.strategy == "structured" ? 0.1 * HueLikeStructureScore(picked) : 0.0;
    LogPaletteScore("picked", ScorePickedPalette(picked, bins, p, paletteSize, structure));
    LogSourceSupport("picked", EvaluateSourceSupport(picked, bins));
    // Finds each picked bin's candidate index by exact match on count, h, s and v, and the first
    // match wins. A bin changed by the refinements may match none, and then it is not logged.
    for (const Bin& bin : picked) {
        for (size_t i = 0; i < bins.size(); ++i) {
            const Bin& s = bins[i];
            if (s.count == bin.count && s.h == bin.h && s.s == bin.s && s.v == bin.v) {
                LogBinSummary("picked", static_cast<int32_t>(i), s);
                break;
            }
        }
    }
    std::vector<Rgb> palette = BinsToPaletteRgb(picked, p);
    if (run.scaleToFullBrightness) {
        for (Rgb& c : palette) c = SetRgbMaxExact(c, 1.0);
    }
    // A snapshot taken before sorting and the later passes; the record sorts these again.
    const std::vector<Rgb> inputColors = palette;
    std::vector<Bin> paletteBins = picked;

    const bool preserve =
        DecidePreservePickedOrder(run.strictLogic, splitSelected, selection.structured, picked, bins);
    // A palette of fewer than two colours is never sorted.
    if (!preserve && palette.size() >= 2) SortStage(&palette, &paletteBins);

    if (!run.strictLogic) {
        // Runs only when the picked order was kept, selection was structured and exactly five bins
        // were picked.
        if (preserve && selection.structured && picked.size() == 5) {
            ReorderStructuredCoolFirstPalette(&palette, &paletteBins, bins);
        }
        if (!run.wrapper.disableDominantFamilyRep) {
            ApplyDominantYellowGreenFamilyRepresentative(&palette, &paletteBins, bins);
        }
        // Roles start from the preserve decision. The split-tail reorder may change them before
        // the representative and light-remap passes read them.
        std::vector<PaletteRole> roles = InitialRoles(preserve, palette.size());
        if (!run.wrapper.disableSplitTailReorder) ReorderSplitPaletteTail(&palette, &roles, &paletteBins);
        if (!run.wrapper.disableRoleSourceRep) ApplyRoleSourceRepresentative(&palette, paletteBins, roles, bins);
        if (!run.wrapper.disableCorridorCompletion) ApplyPickedCorridorCompletion(&palette, &paletteBins, bins);
        if (!run.wrapper.disableLightRemap && !palette.empty()) ApplyLightRemap(&palette, roles, ProcessEnvironment);
    }

    DebugRecordInputs record;
    record.image = &image;
    record.paletteSize = paletteSize;
    record.params = &p;
    record.darkThreshold = p.darkThreshold;
    record.avgV = clustered.avgV;
    record.rawBins = &clustered.bins;
    record.bins = &bins;
    record.pickSteps = &greedy.steps;
    record.pickedBins = &picked;
    record.inputColors = &inputColors;
    record.palette = &palette;
    record.wrapper = &run.wrapper;
    // Under strict logic this is true whatever preserve is; otherwise it is true only when the
    // sort stage was allowed.
    record.applied = run.strictLogic || !preserve;
    record.preservePickedOrder = preserve;
    // The record points at locals, and the append runs before the return, so every pointer is
    // still live.
    AppendExtractionDebugJson(record);
    return palette;
}

}  // namespace hue_reverse
