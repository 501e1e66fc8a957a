/*
 * Turns an image into a palette: the view is checked, the histogram is built by BuildBins (rebuilt
 * once with a dark threshold of 0 when too few bins survive), and the kept bins become candidates,
 * narrowed by the candidate pool outside strict mode. Structured or family-coverage selection then
 * picks the entries; when it is skipped or returns nothing, a greedy pick weighs each candidate's
 * base score by its distance to the bins already picked. Every debug output is an optional
 * pointer, reset once the image passes validation and filled along the way.
 */
#include "palette/histogram_palette_extractor.h"

#include <algorithm>
#include <cmath>

#include "palette/black_body_penalty.h"
#include "palette/candidate_pool.h"
#include "palette/histogram_bins.h"
#include "palette/structured_inputs.h"
#include "palette/structured_selection.h"
#include "palette/tuning_environment.h"

namespace hue_recovered {

namespace {

// Returns nullptr for a usable view, otherwise the message to fail with. Strict mode adds up-front
// checks; outside it, only a null pixel pointer is caught before the shared checks.
const char* ValidateImage(const ImageView& image, bool strict) {
    const int64_t width = image.width;
    const int64_t height = image.height;
    const int64_t stride = image.stride;
    const int format = static_cast<int>(image.format);
    if (strict) {
        // Strict mode assumes 3 bytes per pixel for Bgr24 and 4 for every other format; the shared
        // check below uses BytesPerPixel instead.
        const int64_t bytes = image.format == PixelFormat::Bgr24 ? 3 : 4;
        if (height == 0 || width == 0 || stride < 1 || image.pixels == nullptr ||
            format > static_cast<int>(PixelFormat::Rgba32) || stride < bytes * width) {
            return "image view is invalid";
        }
    } else if (image.pixels == nullptr) {
        return "image view is invalid";
    }
    // The shared checks also catch zero or negative sides and strides, which the non-strict branch
    // lets through.
    if (width < 1 || height < 1 || stride < 1) return "image view is invalid";
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        return "image view is invalid";
    }
    if (format > 3 || stride < width * BytesPerPixel(image.format)) return "image format/stride is invalid";
    return nullptr;
}

// Copies a bin's scores into its debug record and derives the remap figures, which exist only in
// this record.
BinDebug ToBinDebug(const Bin& bin) {
    BinDebug d;
    d.h = bin.h;
    d.s = bin.s;
    d.v = bin.v;
    d.count = bin.count;
    d.continuitySupport = bin.continuitySupport;
    d.gradientMean = bin.gradientMean;
    d.lowGradientShare = bin.lowGradientShare;
    d.occurrenceNorm = bin.occurrenceNorm;
    d.importance = bin.importance;
    d.importanceValueTerm = bin.importanceValueTerm;
    d.importanceSatTerm = bin.importanceSatTerm;
    d.occurrenceScore = bin.occurrenceScore;
    d.bblPenalty = bin.bblPenalty;
    d.baseScore = bin.baseScore;
    // Hue from turns to degrees, the unit of the bell centres and widths below.
    const double H = bin.h * 360.0;
    const double vc = Clamp01(bin.v);
    // A Gaussian bump of height 1 at `centre`: at H = 228 bell(228, 34) is 1, at H = 262 it is
    // exp(-1), about 0.37.
    const auto bell = [H](double centre, double width) {
        const double x = (H - centre) / width;
        return std::exp(-(x * x));
    };
    // Two bumps, one near 228 degrees and one near 272, each scaled and the sum clamped to 1. At H
    // = 228: 0.92 * 1 + 0.84 * exp(-(44/28)^2), about 0.92 + 0.07 = 0.99.
    d.remapCoolLiftWeight = Clamp01(0.92 * bell(228, 34) + 0.84 * bell(272, 28));
    // The target starts at 0.82 and gains up to 0.03 as s rises from 0.35 to 0.80, up to 0.05 as v
    // falls from 0.78 to 0.50, and up to 0.13 from the cool lift; s 0.8, v 0.5, lift 1 gives 1.03,
    // which the clamp cuts to 0.98.
    const double t = 0.82 + 0.03 * Clamp01((bin.s - 0.35) / 0.45) + 0.05 * Clamp01((0.78 - bin.v) / 0.28) +
                     0.13 * d.remapCoolLiftWeight;
    d.remapTargetMax = std::clamp(t, 0.82, 0.98);
    // How far the bin's clamped value lies below the target; 0 once it reaches it.
    d.remapTargetGain = std::max(0.0, d.remapTargetMax - vc);
    // Base score scaled by target over value, with value floored at 0.12 so very dark bins cannot
    // inflate it without bound; e.g. base 1.2, target 0.9, v 0.6 gives 1.8, inside the [1, 2.5]
    // clamp.
    d.remapProxyScore = std::clamp(bin.baseScore * (d.remapTargetMax / std::max(0.12, vc)), 1.0, 2.5);
    d.highContrastForceRetained = bin.highContrastForceRetained;
    d.highContrastForceRetentionReason = bin.highContrastForceRetentionReason;
    return d;
}

// Any regime other than 1 or 2 is reported as 0.
int32_t DebugRegime(int32_t regime) { return regime == 1 || regime == 2 ? regime : 0; }

// Appends to `out`, which Extract has reset beforehand; each slot record carries its position in
// the result's slot vector as its index.
void FillBinsDebug(const BuildBinsResult& result, ExtractorBinsDebug* out) {
    out->rawBins.reserve(result.rawBins.size());
    for (const Bin& bin : result.rawBins) out->rawBins.push_back(ToBinDebug(bin));
    out->filteredBins.reserve(result.bins.size());
    for (const Bin& bin : result.bins) out->filteredBins.push_back(ToBinDebug(bin));
    for (size_t i = 0; i < result.splitPressureSlots.size(); ++i) {
        const BuildBinsResult::SlotSplitPressure& s = result.splitPressureSlots[i];
        out->splitPressureSlots.push_back({static_cast<int32_t>(i), s.rawBoundaryScore, s.rawVariationScore,
                                           s.slotPressureIndex, DebugRegime(s.activeRegime)});
    }
    for (size_t i = 0; i < result.componentStructureSlots.size(); ++i) {
        const BuildBinsResult::SlotComponentStructure& s = result.componentStructureSlots[i];
        out->componentStructureSlots.push_back({static_cast<int32_t>(i), s.componentCount, s.largestComponentBins,
                                                s.occupiedSubBins, s.largestComponentShare, s.fragmentedShare,
                                                DebugRegime(s.activeRegime)});
    }
    out->rawHueSlotAcceptedPixels = result.rawHueSlotAcceptedPixels;
    out->rawHueSlotRawSubBins = result.rawHueSlotRawSubBins;
    out->pathOwnership = result.pathOwnership;
}

// Defaults that callers overwrite when they know more: the structured input score starts as the
// base score, no closest pick (-1), and the pool source is the candidate's own index.
CandidateDebug CandidateOf(const Bin& bin, int32_t index, const PathOwnershipDebug& ownership) {
    CandidateDebug c;
    c.index = index;
    c.h = bin.h;
    c.s = bin.s;
    c.v = bin.v;
    c.baseScore = bin.baseScore;
    c.structuredInputScore = bin.baseScore;
    c.gradientMean = bin.gradientMean;
    c.lowGradientShare = bin.lowGradientShare;
    c.selectiveSaturationDampener = SelectiveSaturationDampener(bin, &ownership);
    c.importance = bin.importance;
    c.occurrenceScore = bin.occurrenceScore;
    c.bblPenalty = bin.bblPenalty;
    c.closestPickIndex = -1;
    c.candidatePoolSourceIndex = index;
    return c;
}

// Weight is occurrenceNorm raised to weightExp: occurrenceNorm 0.25 with weightExp 0.5 gives 0.5.
PaletteEntry ToEntry(const Bin& bin, const ExtractorParams& params, PaletteRole role) {
    PaletteEntry entry;
    entry.rgb = SectorHsvToRgb({bin.h, bin.s, bin.v});
    entry.weight = std::pow(bin.occurrenceNorm, params.weightExp);
    entry.role = role;
    return entry;
}

}  // namespace

StageResult HistogramPaletteExtractor::Extract(const ImageView& image, int paletteSize, const ExtractorParams& params,
                                               std::vector<PaletteEntry>* outPalette, double* outMetric,
                                               std::vector<PickStepDebug>* pickSteps,
                                               StructuredSelectionDebug* structured, ExtractorBinsDebug* binsDebug,
                                               PickDiagnosticsDebug* diagnostics) const {
    // Both failures return before any output is touched, so outputs from an earlier call stay as
    // they were.
    if (outPalette == nullptr) return StageResult::Fail("out palette is null");
    const bool strict = StrictExtractorMode();
    if (const char* invalid = ValidateImage(image, strict)) return StageResult::Fail(invalid);

    // Clearing comes only after validation, so a later early return still leaves the outputs empty
    // rather than stale.
    outPalette->clear();
    if (pickSteps != nullptr) pickSteps->clear();
    if (structured != nullptr) *structured = StructuredSelectionDebug{};
    if (binsDebug != nullptr) *binsDebug = ExtractorBinsDebug{};
    if (diagnostics != nullptr) *diagnostics = PickDiagnosticsDebug{};
    if (outMetric != nullptr) *outMetric = 0.0;

    BuildBinsResult result = BuildBins(image, params, params.darkThreshold);
    const bool regionGrowingRequested =
        params.enableRegionGrowingBins || TuningFlag("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS");
    // Suppression applies only when region growing is requested, through params or the environment
    // flag; the disable flag is read with true as its second argument.
    const bool rerunSuppressed =
        regionGrowingRequested && TuningFlagOr("HUE_RECOVERED_REGION_GROWING_DISABLE_FALLBACK_RERUN", true);
    const uint64_t pixels = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    // A rerun without the dark threshold can only help when the threshold rejected pixels: e.g.
    // palette size 6, 4 bins, 90,000 of 100,000 pixels accepted and threshold 0.1 lead to a rerun.
    if (result.nonEmptyBinCount < paletteSize && result.acceptedPixelTotal < pixels && params.darkThreshold > 0.0) {
        if (rerunSuppressed) {
            result.diagnostics.fallbackRerunSuppressedByRegionGrowing = true;
        } else {
            // The whole first result is replaced, so its diagnostics are gone; the flag is set
            // afterwards to survive the assignment.
            result = BuildBins(image, params, 0.0);
            result.diagnostics.fallbackRerunTriggered = true;
        }
    }
    // Metric and debug copies come from the final result, rerun or not.
    if (outMetric != nullptr) *outMetric = result.extractorMetric;
    if (binsDebug != nullptr) FillBinsDebug(result, binsDebug);
    if (diagnostics != nullptr) *diagnostics = result.diagnostics;

    // Reached with debug outputs already filled; the palette stays empty.
    if (paletteSize <= 0 || result.bins.empty()) return StageResult::Ok();

    // Candidates.
    std::vector<Bin> candidates;
    std::vector<CandidatePoolEntry> pool;
    // Strict mode never uses the pool; outside it an environment flag can switch it off.
    const bool usePool = !strict && !TuningFlag("HUE_RECOVERED_DISABLE_CANDIDATE_POOL");
    if (usePool) {
        // The structured debug below reads pool counts back from *diagnostics, so it must run
        // after this call.
        pool = BuildCandidatePool(result.bins, paletteSize, params, diagnostics);
        candidates.reserve(pool.size());
        // Candidates stay parallel to `pool`: candidates[i] is pool[i].bin, which the debug loop
        // relies on.
        for (const CandidatePoolEntry& entry : pool) candidates.push_back(entry.bin);
    } else {
        candidates = result.bins;
    }
    const PathOwnershipDebug& ownership = result.pathOwnership;
    // Computed for every path; its vectors may be shorter than the candidates, hence the guarded
    // lookups below.
    const StructuredInputRedistribution inputs = BuildStructuredInputRedistribution(candidates, &ownership);
    if (structured != nullptr) {
        structured->candidatePoolSize = static_cast<int32_t>(candidates.size());
        structured->candidatePoolInputSize = static_cast<int32_t>(result.bins.size());
        if (diagnostics != nullptr) {
            const PickDiagnosticsDebug& d = *diagnostics;
            structured->candidatePoolLimit = d.candidatePoolLimit;
            structured->baseKeep = d.baseKeepTarget;
            structured->baseKeepRetained = d.baseKeepRetained;
            structured->candidatePoolDuplicateRejects = d.candidatePoolDuplicateRejects;
            structured->candidatePoolHueDistanceRejects = d.candidatePoolHueDistanceRejects;
            structured->candidatePoolKeepForStructure = d.keepForStructureKept;
            structured->candidatePoolBridgeBiasHits = d.bridgeBiasHits;
            structured->candidatePoolFamilyBiasHits = d.familyBiasHits;
            structured->candidatePoolLowSatHits = d.lowSatHits;
            structured->candidatePoolCoverageRepresentatives = d.coverageRepresentativesKept;
            structured->candidatePoolWarmSeedKept = d.warmSeedKept;
            structured->candidatePoolCoolSeedKept = d.coolSeedKept;
            structured->candidatePoolBridgeSeedKept = d.bridgeSeedKept;
            structured->candidatePoolDiversityKept = d.candidatePoolDiversityKept;
            structured->candidatePoolJumpStructureExpansionKept = d.candidatePoolJumpStructureExpansionKept;
        } else {
            // Without diagnostics, the reported limit falls back to the candidate count.
            structured->candidatePoolLimit = static_cast<int32_t>(candidates.size());
        }
        structured->topStructuredCombos.clear();
        structured->familyCoveragePicks.clear();
        structured->candidatePool.reserve(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            CandidateDebug c = CandidateOf(candidates[i], static_cast<int32_t>(i), ownership);
            c.score = candidates[i].baseScore;
            c.difference = 1.0;
            c.structuredInputScore = i < inputs.scores.size() ? inputs.scores[i] : candidates[i].baseScore;
            c.structuredInputDelta = i < inputs.deltas.size() ? inputs.deltas[i] : 0.0;
            c.spatialPeakEnergy = i < inputs.peakEnergies.size() ? inputs.peakEnergies[i] : 0.0;
            if (usePool) {
                const CandidatePoolEntry& e = pool[i];
                c.candidatePoolSourceIndex = e.sourceIndex;
                c.candidatePoolBaseKeep = e.baseKeep;
                c.candidatePoolCoverageRepresentative = e.coverageRepresentative;
                c.candidatePoolWarmSeed = e.warmSeed;
                c.candidatePoolCoolSeed = e.coolSeed;
                c.candidatePoolBridgeSeed = e.bridgeSeed;
                c.candidatePoolDiversityKeep = e.diversityKeep;
                c.candidatePoolStructureKeep = e.structureKeep;
            }
            structured->candidatePool.push_back(c);
        }
    }
    const bool bypass = ShouldBypassStructuredSelectionForWarmVioletArc(candidates, &ownership);

    // Selection outside strict mode.
    StructuredBinSelection selection;
    // Selection stays empty in strict mode, when disabled or bypassed, and then the greedy pick
    // runs; a flag swaps in family-coverage selection.
    if (!strict && !TuningFlag("HUE_RECOVERED_DISABLE_STRUCTURED_SELECTION") && !bypass) {
        StructuredSelectionTrace trace;
        selection = TuningFlag("HUE_RECOVERED_USE_FAMILY_COVERAGE_SELECTION")
                        ? SelectFamilyCoverageBins(candidates, paletteSize, &trace)
                        : SelectStructuredBins(candidates, paletteSize, &ownership, &inputs.scores, &trace);
        if (structured != nullptr) {
            structured->topStructuredCombos = std::move(trace.combos);
            structured->familyCoveragePicks = std::move(trace.familyCoveragePicks);
        }
    }
    // A non-empty selection becomes the palette directly, with the roles it chose.
    if (!selection.bins.empty()) {
        if (structured != nullptr) {
            structured->used = true;
            // Marks candidates already matched, so two equal selected bins map to two different
            // candidates.
            std::vector<bool> matched(candidates.size(), false);
            for (size_t i = 0; i < selection.bins.size(); ++i) {
                const Bin& chosen = selection.bins[i];
                int32_t index = -1;
                for (size_t j = 0; j < candidates.size(); ++j) {
                    const Bin& c = candidates[j];
                    // Selected bins are matched back by near-equal H, S, V (1e-8) and base score
                    // (1e-10); an unmatched pick is recorded as index -1.
                    if (!matched[j] && std::fabs(c.h - chosen.h) <= 1e-8 && std::fabs(c.s - chosen.s) <= 1e-8 &&
                        std::fabs(c.v - chosen.v) <= 1e-8 && std::fabs(c.baseScore - chosen.baseScore) <= 1e-10) {
                        matched[j] = true;
                        index = static_cast<int32_t>(j);
                        break;
                    }
                }
                structured->selectedIndices.push_back(index);
                structured->selectedRoles.push_back(
                    i < selection.roles.size() ? static_cast<int32_t>(selection.roles[i]) : 0);
                structured->selectedH.push_back(chosen.h);
                structured->selectedS.push_back(chosen.s);
                structured->selectedV.push_back(chosen.v);
                structured->selectedBaseScores.push_back(chosen.baseScore);
            }
        }
        for (size_t i = 0; i < selection.bins.size(); ++i) {
            outPalette->push_back(ToEntry(selection.bins[i], params,
                                          i < selection.roles.size() ? selection.roles[i] : PaletteRole::None));
        }
        return StageResult::Ok();
    }

    // Greedy pick.
    const size_t limit = std::min(static_cast<size_t>(paletteSize), candidates.size());
    std::vector<Bin> picked;
    picked.reserve(limit);
    std::vector<CandidateDebug> stepCandidates;
    // Candidates shrink as picks are made, so the loop also ends when they run out.
    while (picked.size() < limit && !candidates.empty()) {
        if (pickSteps != nullptr) stepCandidates.clear();
        // With a zero start and the strict comparison at 541, only a positive score can win, and
        // ties keep the earlier candidate.
        double bestScore = 0.0;
        size_t bestIndex = 0;
        bool found = false;
        for (size_t ci = 0; ci < candidates.size(); ++ci) {
            const Bin& c = candidates[ci];
            double difference = 1.0;
            int32_t closest = -1;
            double satTerm = 0.0, hueTerm = 0.0, valueTerm = 0.0;
            // The first pick has difference 1, so it is simply the highest base score.
            if (!picked.empty()) {
                // Starting value of the minimum over the picks; the smallest distance to any
                // picked bin replaces it.
                difference = params.diffSvExp + 1.0;
                for (size_t pi = 0; pi < picked.size(); ++pi) {
                    const Bin& p = picked[pi];
                    const double d = std::fabs(c.h - p.h);
                    const double dc = std::min(d, 1.0 - d);
                    // Circular hue distance doubled, scaled and capped at 1, then weighted by the
                    // lower saturation so greyish pairs barely differ by hue: h 0.1 and 0.9 give
                    // dc 0.2, x 0.4 at scale 1, and with exponent 1 and lower s 0.5, ht 0.2.
                    const double x = std::min(1.0, 2.0 * dc * params.diffHueScale);
                    const double ht = std::min(c.s, p.s) * std::pow(x, params.diffHueExp);
                    const double st = std::pow(std::fabs(c.s - p.s), params.diffSvExp) * params.diffSatWeight;
                    const double vt = std::fabs(c.v - p.v) * params.diffValWeight;
                    const double D = st + ht + vt;
                    if (D < difference) {
                        difference = D;
                        closest = static_cast<int32_t>(pi);
                        satTerm = st;
                        hueTerm = ht;
                        valueTerm = vt;
                    }
                    // An identical pick leaves nothing smaller to find, so the scan over picks
                    // stops.
                    if (D == 0.0) break;
                }
            }
            // A candidate equal to a picked bin scores 0 and is never chosen.
            const double score = difference * c.baseScore;
            if (score > bestScore) {
                bestScore = score;
                bestIndex = ci;
                found = true;
            }
            if (pickSteps != nullptr) {
                CandidateDebug debug = CandidateOf(c, static_cast<int32_t>(ci), ownership);
                debug.score = score;
                debug.difference = difference;
                debug.closestPickIndex = closest;
                debug.satTerm = satTerm;
                debug.hueTerm = hueTerm;
                debug.valueTerm = valueTerm;
                // Greedy debug gives no pool source, since ci indexes the shrinking candidate
                // list.
                debug.candidatePoolSourceIndex = -1;
                stepCandidates.push_back(debug);
            }
        }
        // The palette may end shorter than the limit when no candidate scores above 0.
        if (!found || bestScore <= 0.0) break;
        if (pickSteps != nullptr) {
            // Stable sort keeps candidate order among equal scores; only the top five are
            // recorded.
            std::stable_sort(stepCandidates.begin(), stepCandidates.end(),
                             [](const CandidateDebug& a, const CandidateDebug& b) { return a.score > b.score; });
            if (stepCandidates.size() > 5) stepCandidates.resize(5);
            PickStepDebug step;
            step.pickNumber = static_cast<int32_t>(picked.size());
            step.bestIndex = static_cast<int32_t>(bestIndex);
            step.bestScore = bestScore;
            step.topCandidates = stepCandidates;
            pickSteps->push_back(std::move(step));
        }
        picked.push_back(candidates[bestIndex]);
        // Removing the winner means a bin is picked at most once; later candidate indices shift
        // down.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(bestIndex));
    }
    // Greedy picks carry no role.
    for (const Bin& bin : picked) outPalette->push_back(ToEntry(bin, params, PaletteRole::None));
    return StageResult::Ok();
}

}  // namespace hue_recovered
