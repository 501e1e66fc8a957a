/*
 * Serialises a palette run's debug record as one line of JSON and writes it to a file path set
 * through the exported setter. The path lives in a static string that is guarded by a static
 * mutex, so setting and reading it may happen from different threads. FormatRecoveredDebug walks
 * the record in a fixed key order and feeds a JsonLine builder, putting static empty objects in
 * place of null sub-records so every section is always present. WriteRecoveredDebug does nothing
 * while the path is empty. Otherwise it formats, appends a newline and hands the bytes to an
 * atomic file write with owner-only read and write permission.
 */
#include "palette/debug_json.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <span>

#include "hue_recovered_palette.h"
#include "palette/tuning_environment.h"
#include "picker/export_guard.h"
#include "png/file_writer.h"
#include "quorvel_export.h"

namespace hue_recovered {

namespace {

// Function-local statics are built on first use, so the mutex and path exist before any exported
// call reaches them.
std::mutex& PathMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& PathText() {
    static std::string path;
    return path;
}

// One line of JSON built in order; keys are fixed words that need no escape.
class JsonLine {
public:
    // Commas are placed by m_first. Open makes the next item the first in its container, so no
    // comma precedes it. Close marks a finished value, so a following sibling gets one.
    void Open(char bracket) {
        Separate();
        m_text += bracket;
        m_first = true;
    }
    void Close(char bracket) {
        m_text += bracket;
        m_first = false;
    }
    // Sets m_first so the value after the colon gets no comma. Example: Open('{'), Key("a"),
    // Number(1), Key("b") yields {"a":1,"b":.
    void Key(const char* key) {
        Separate();
        m_text += '"';
        m_text += key;
        m_text += "\":";
        m_first = true;
    }
    void Number(double value) {
        Separate();
        // JSON has no NaN or infinity, so non-finite values become null.
        if (!std::isfinite(value)) {
            m_text += "null";
            return;
        }
        char buffer[32];
        // General format with 6 significant digits, so 0.1234567 prints as 0.123457. The longest
        // form, such as -1.23457e+308, fits easily in 32 bytes.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
        m_text.append(buffer, end);
    }
    // Both integer kinds share AppendInteger; its 24-byte buffer holds the 20 characters of the
    // longest int64 or uint64.
    void Integer(int64_t value) { AppendInteger(value); }
    void Unsigned(uint64_t value) { AppendInteger(value); }
    void Bool(bool value) {
        Separate();
        m_text += value ? "true" : "false";
    }
    void Word(const char* word) {
        Separate();
        m_text += '"';
        m_text += word;
        m_text += '"';
    }

    // The Field overloads pick Number, Integer, Unsigned or Bool by argument type. int32_t goes
    // through Integer widened to int64.
    void Field(const char* key, double value) {
        Key(key);
        Number(value);
    }
    void Field(const char* key, int32_t value) {
        Key(key);
        Integer(value);
    }
    void Field(const char* key, uint64_t value) {
        Key(key);
        Unsigned(value);
    }
    void Field(const char* key, bool value) {
        Key(key);
        Bool(value);
    }
    // Element formatting is chosen at compile time: floating types as numbers, signed types as
    // integers, everything else as unsigned.
    template <typename T>
    void Array(const char* key, const std::vector<T>& values) {
        Key(key);
        Open('[');
        for (const T& value : values) {
            if constexpr (std::is_floating_point_v<T>) {
                Number(value);
            } else if constexpr (std::is_signed_v<T>) {
                Integer(value);
            } else {
                Unsigned(value);
            }
        }
        Close(']');
    }

    // Hands over the text by move, so it belongs after the final Close.
    std::string Take() { return std::move(m_text); }

private:
    // Every writer calls this before appending, which is why the bookkeeping lives only in
    // m_first.
    void Separate() {
        if (!m_first) m_text += ',';
        m_first = false;
    }
    template <typename T>
    void AppendInteger(T value) {
        Separate();
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        m_text.append(buffer, end);
    }

    std::string m_text;
    // True means the next item needs no leading comma.
    bool m_first = true;
};

// A null palette reads as a static empty vector, so its key still appears, as [].
const std::vector<PaletteEntry>& OrEmpty(const std::vector<PaletteEntry>* palette) {
    static const std::vector<PaletteEntry> empty;
    return palette != nullptr ? *palette : empty;
}

// Each entry becomes {"rgb":{r,g,b},"weight":…,"role":…}, with the role enum written as its
// integer value.
void WritePaletteJson(JsonLine& json, const char* key, const std::vector<PaletteEntry>* palette) {
    json.Key(key);
    json.Open('[');
    for (const PaletteEntry& entry : OrEmpty(palette)) {
        json.Open('{');
        json.Key("rgb");
        json.Open('{');
        json.Field("r", entry.rgb.r);
        json.Field("g", entry.rgb.g);
        json.Field("b", entry.rgb.b);
        json.Close('}');
        json.Field("weight", entry.weight);
        json.Field("role", static_cast<int32_t>(entry.role));
        json.Close('}');
    }
    json.Close(']');
}

void WriteOutputFlow(JsonLine& json, const RecoveredDebug& debug) {
    json.Key("outputFlow");
    json.Open('{');
    WritePaletteJson(json, "picked", debug.picked);
    WritePaletteJson(json, "beforeSetMax", debug.beforeSetMax);
    WritePaletteJson(json, "afterSetMax", debug.afterSetMax);
    WritePaletteJson(json, "afterSort", debug.afterSort);
    WritePaletteJson(json, "afterRemap", debug.afterRemap);
    // finalPalette repeats the afterRemap list, so both keys carry the same entries.
    WritePaletteJson(json, "finalPalette", debug.afterRemap);
    json.Key("xybPalette");
    json.Open('[');
    // A null XYB list still writes the key with an empty array.
    if (debug.xybPalette != nullptr) {
        for (const WeightedXyb& xyb : *debug.xybPalette) {
            json.Open('{');
            json.Field("x", xyb.x);
            json.Field("y", xyb.y);
            json.Field("brightness", xyb.brightness);
            json.Field("weight", xyb.weight);
            json.Close('}');
        }
    }
    json.Close(']');
    json.Key("white");
    json.Open('{');
    json.Field("kelvin", debug.white.kelvin);
    json.Field("mired", debug.white.mired);
    json.Field("brightness", debug.white.brightness);
    json.Close('}');
    json.Close('}');
}

// A null step list writes "pickSteps":[]. Each step lists its top candidates with the same
// per-candidate fields as the scoring terms.
void WritePickSteps(JsonLine& json, const std::vector<PickStepDebug>* steps) {
    json.Key("pickSteps");
    json.Open('[');
    if (steps != nullptr) {
        for (const PickStepDebug& step : *steps) {
            json.Open('{');
            json.Field("pickNumber", step.pickNumber);
            json.Field("bestIndex", step.bestIndex);
            json.Field("bestScore", step.bestScore);
            json.Key("topCandidates");
            json.Open('[');
            for (const CandidateDebug& c : step.topCandidates) {
                json.Open('{');
                json.Field("index", c.index);
                json.Field("score", c.score);
                json.Field("difference", c.difference);
                json.Field("h", c.h);
                json.Field("s", c.s);
                json.Field("v", c.v);
                json.Field("baseScore", c.baseScore);
                json.Field("importance", c.importance);
                json.Field("occurrenceScore", c.occurrenceScore);
                json.Field("bblPenalty", c.bblPenalty);
                json.Field("closestPickIndex", c.closestPickIndex);
                json.Field("satTerm", c.satTerm);
                json.Field("hueTerm", c.hueTerm);
                json.Field("valueTerm", c.valueTerm);
                json.Close('}');
            }
            json.Close(']');
            json.Close('}');
        }
    }
    json.Close(']');
}

// Only raw bins carry gradientMean and lowGradientShare; the filtered list is written with
// withGradient false and omits them.
void WriteBins(JsonLine& json, const char* key, const std::vector<BinDebug>& bins, bool withGradient) {
    json.Key(key);
    json.Open('[');
    for (const BinDebug& bin : bins) {
        json.Open('{');
        json.Field("h", bin.h);
        json.Field("s", bin.s);
        json.Field("v", bin.v);
        json.Field("count", bin.count);
        json.Field("continuitySupport", bin.continuitySupport);
        if (withGradient) {
            json.Field("gradientMean", bin.gradientMean);
            json.Field("lowGradientShare", bin.lowGradientShare);
        }
        json.Field("occurrenceNorm", bin.occurrenceNorm);
        json.Field("importance", bin.importance);
        json.Field("importanceValueTerm", bin.importanceValueTerm);
        json.Field("importanceSatTerm", bin.importanceSatTerm);
        json.Field("occurrenceScore", bin.occurrenceScore);
        json.Field("bblPenalty", bin.bblPenalty);
        json.Field("baseScore", bin.baseScore);
        json.Field("remapCoolLiftWeight", bin.remapCoolLiftWeight);
        json.Field("remapTargetMax", bin.remapTargetMax);
        json.Field("remapTargetGain", bin.remapTargetGain);
        json.Field("remapProxyScore", bin.remapProxyScore);
        json.Field("highContrastForceRetained", bin.highContrastForceRetained);
        json.Field("highContrastForceRetentionReason", bin.highContrastForceRetentionReason);
        json.Close('}');
    }
    json.Close(']');
}

// 2 maps to BROKEN, 1 to MID, and any other value, including negatives, to STABLE.
const char* SplitRegimeWord(int32_t regime) {
    return regime == 2 ? "BROKEN" : regime == 1 ? "MID" : "STABLE";
}

// Same mapping as the split regime: 2 FRAGMENTED, 1 MIXED, anything else COHERENT.
const char* ComponentRegimeWord(int32_t regime) {
    return regime == 2 ? "FRAGMENTED" : regime == 1 ? "MIXED" : "COHERENT";
}

// Regimes are written as quoted words rather than numbers; the words are fixed literals, so they
// need no escaping.
void WriteSlots(JsonLine& json, const ExtractorBinsDebug& bins) {
    json.Key("splitPressureSlots");
    json.Open('[');
    for (const SplitPressureSlotDebug& slot : bins.splitPressureSlots) {
        json.Open('{');
        json.Field("slotIndex", slot.slotIndex);
        json.Field("rawBoundaryScore", slot.rawBoundaryScore);
        json.Field("rawVariationScore", slot.rawVariationScore);
        json.Field("slotPressureIndex", slot.slotPressureIndex);
        json.Key("activeRegime");
        json.Word(SplitRegimeWord(slot.activeRegime));
        json.Close('}');
    }
    json.Close(']');
    json.Key("componentStructureSlots");
    json.Open('[');
    for (const ComponentStructureSlotDebug& slot : bins.componentStructureSlots) {
        json.Open('{');
        json.Field("slotIndex", slot.slotIndex);
        json.Field("componentCount", slot.componentCount);
        json.Field("largestComponentBins", slot.largestComponentBins);
        json.Field("occupiedSubBins", slot.occupiedSubBins);
        json.Field("largestComponentShare", slot.largestComponentShare);
        json.Field("fragmentedShare", slot.fragmentedShare);
        json.Key("activeRegime");
        json.Word(ComponentRegimeWord(slot.activeRegime));
        json.Close('}');
    }
    json.Close(']');
}

// Flat object of connected-component measures; every field is written in full, including when the
// record is default-valued.
void WritePathOwnership(JsonLine& json, const PathOwnershipDebug& p) {
    json.Key("pathOwnership");
    json.Open('{');
    json.Field("acceptedPixelCount", p.acceptedPixelCount);
    json.Field("componentCount", p.componentCount);
    json.Field("significantComponentCount", p.significantComponentCount);
    json.Field("dominantComponentPixels", p.dominantComponentPixels);
    json.Field("dominantComponentCoverage", p.dominantComponentCoverage);
    json.Field("ownedComponentMatchesDominant", p.ownedComponentMatchesDominant);
    json.Field("ownedComponentPixels", p.ownedComponentPixels);
    json.Field("ownedComponentCoverage", p.ownedComponentCoverage);
    json.Field("ownedComponentEndpointCount", p.ownedComponentEndpointCount);
    json.Field("ownedComponentJunctionCount", p.ownedComponentJunctionCount);
    json.Field("ownedComponentSpan", p.ownedComponentSpan);
    json.Field("ownedComponentAspectRatio", p.ownedComponentAspectRatio);
    json.Field("ownedComponentExtent", p.ownedComponentExtent);
    json.Field("ownedComponentEndpointDistance", p.ownedComponentEndpointDistance);
    json.Field("ownedComponentSatellitePixels", p.ownedComponentSatellitePixels);
    json.Field("ownedComponentSignificantSatelliteCount", p.ownedComponentSignificantSatelliteCount);
    json.Field("jumpComponentCount", p.jumpComponentCount);
    json.Field("jumpSignificantComponentCount", p.jumpSignificantComponentCount);
    json.Field("jumpMergePermissionGranted", p.jumpMergePermissionGranted);
    json.Field("jumpOwnedComponentPixels", p.jumpOwnedComponentPixels);
    json.Field("jumpOwnedComponentCoverage", p.jumpOwnedComponentCoverage);
    json.Field("jumpOwnedComponentAspectRatio", p.jumpOwnedComponentAspectRatio);
    json.Field("jumpOwnedComponentExtent", p.jumpOwnedComponentExtent);
    json.Field("jumpOwnedComponentEndpointDistance", p.jumpOwnedComponentEndpointDistance);
    json.Field("jumpOwnedComponentSatellitePixels", p.jumpOwnedComponentSatellitePixels);
    json.Field("mergePermissionLocalClustersMerged", p.mergePermissionLocalClustersMerged);
    json.Field("mergePermissionThresholdPreservedBins", p.mergePermissionThresholdPreservedBins);
    json.Field("fragmentStartCount", p.fragmentStartCount);
    json.Field("isolatedPixelCount", p.isolatedPixelCount);
    json.Field("dominantComponentSeamEdges", p.dominantComponentSeamEdges);
    json.Field("dominantComponentSmoothEdges", p.dominantComponentSmoothEdges);
    json.Field("dominantComponentSeamRatio", p.dominantComponentSeamRatio);
    json.Field("ownedComponentSeamEdges", p.ownedComponentSeamEdges);
    json.Field("ownedComponentSmoothEdges", p.ownedComponentSmoothEdges);
    json.Field("ownedComponentSeamRatio", p.ownedComponentSeamRatio);
    json.Close('}');
}

// Written only when diagnostics are shown. The two per-slot arrays come from the bins record
// rather than the diagnostics record.
void WritePickDiagnostics(JsonLine& json, const PickDiagnosticsDebug& d, const ExtractorBinsDebug& bins) {
    json.Key("pickDiagnostics");
    json.Open('{');
    json.Field("totalSampledPixels", d.totalSampledPixels);
    json.Field("rejectedValueGatePixels", d.rejectedValueGatePixels);
    json.Field("rejectedSaturationGatePixels", d.rejectedSaturationGatePixels);
    json.Field("acceptedPixels", d.acceptedPixels);
    json.Field("fallbackRerunTriggered", d.fallbackRerunTriggered);
    json.Field("fallbackRerunSuppressedByRegionGrowing", d.fallbackRerunSuppressedByRegionGrowing);
    json.Array("rawHueSlotAcceptedPixels", bins.rawHueSlotAcceptedPixels);
    json.Array("rawHueSlotRawSubBins", bins.rawHueSlotRawSubBins);
    json.Field("continuityWeightingEnabled", d.continuityWeightingEnabled);
    json.Field("regionGrowingBinsEnabled", d.regionGrowingBinsEnabled);
    json.Field("regionGrowingMergeThreshold", d.regionGrowingMergeThreshold);
    json.Field("regionGrowingComponentCount", d.regionGrowingComponentCount);
    json.Field("continuityBoostedPixels", d.continuityBoostedPixels);
    json.Field("continuityBinsTouched", d.continuityBinsTouched);
    json.Field("continuityLeftMatches", d.continuityLeftMatches);
    json.Field("continuityUpMatches", d.continuityUpMatches);
    json.Field("continuityDiagMatches", d.continuityDiagMatches);
    json.Field("continuitySupportSum", d.continuitySupportSum);
    json.Field("rawNonEmptyBins", d.rawNonEmptyBins);
    json.Field("hueBinCount", d.hueBinCount);
    json.Field("filteredBinCount", d.filteredBinCount);
    json.Field("filteredBinsRemovedByThreshold", d.filteredBinsRemovedByThreshold);
    json.Field("rawHueNonEmptySlots", d.rawHueNonEmptySlots);
    json.Field("rawHueMaxRunLength", d.rawHueMaxRunLength);
    json.Field("filteredHueNonEmptySlots", d.filteredHueNonEmptySlots);
    json.Field("filteredHueMaxRunLength", d.filteredHueMaxRunLength);
    json.Field("candidatePoolInputSize", d.candidatePoolInputSize);
    json.Field("candidatePoolLimit", d.candidatePoolLimit);
    json.Field("baseKeepTarget", d.baseKeepTarget);
    json.Field("baseKeepRetained", d.baseKeepRetained);
    json.Field("coverageRepresentativesKept", d.coverageRepresentativesKept);
    json.Field("warmSeedKept", d.warmSeedKept);
    json.Field("coolSeedKept", d.coolSeedKept);
    json.Field("bridgeSeedKept", d.bridgeSeedKept);
    json.Field("candidatePoolDiversityKept", d.candidatePoolDiversityKept);
    json.Field("candidatePoolJumpStructureExpansionKept", d.candidatePoolJumpStructureExpansionKept);
    json.Field("candidatePoolDuplicateRejects", d.candidatePoolDuplicateRejects);
    json.Field("candidatePoolHueDistanceRejects", d.candidatePoolHueDistanceRejects);
    json.Field("keepForStructureKept", d.keepForStructureKept);
    json.Field("bridgeBiasHits", d.bridgeBiasHits);
    json.Field("familyBiasHits", d.familyBiasHits);
    json.Field("lowSatHits", d.lowSatHits);
    json.Field("tailCandidatesBlockedByFullPool", d.tailCandidatesBlockedByFullPool);
    json.Field("tailCandidatesStructureFalse", d.tailCandidatesStructureFalse);
    json.Field("candidatePoolWarmCount", d.candidatePoolWarmCount);
    json.Field("candidatePoolWarmBaseKeepCount", d.candidatePoolWarmBaseKeepCount);
    json.Field("candidatePoolWarmDiversityKeepCount", d.candidatePoolWarmDiversityKeepCount);
    json.Field("candidatePoolWarmStructureKeepCount", d.candidatePoolWarmStructureKeepCount);
    json.Field("candidatePoolWarmSeedCount", d.candidatePoolWarmSeedCount);
    json.Field("candidatePoolWarmCoverageCount", d.candidatePoolWarmCoverageCount);
    json.Field("candidatePoolWarmSmallGapPairs", d.candidatePoolWarmSmallGapPairs);
    json.Close('}');
}

// Full candidate record, including the candidate-pool origin tags copied from the pool entry.
void WriteCandidate(JsonLine& json, const CandidateDebug& c) {
    json.Open('{');
    json.Field("index", c.index);
    json.Field("score", c.score);
    json.Field("difference", c.difference);
    json.Field("h", c.h);
    json.Field("s", c.s);
    json.Field("v", c.v);
    json.Field("baseScore", c.baseScore);
    json.Field("structuredInputScore", c.structuredInputScore);
    json.Field("structuredInputDelta", c.structuredInputDelta);
    json.Field("spatialPeakEnergy", c.spatialPeakEnergy);
    json.Field("gradientMean", c.gradientMean);
    json.Field("lowGradientShare", c.lowGradientShare);
    json.Field("selectiveSaturationDampener", c.selectiveSaturationDampener);
    json.Field("importance", c.importance);
    json.Field("occurrenceScore", c.occurrenceScore);
    json.Field("bblPenalty", c.bblPenalty);
    json.Field("closestPickIndex", c.closestPickIndex);
    json.Field("satTerm", c.satTerm);
    json.Field("hueTerm", c.hueTerm);
    json.Field("valueTerm", c.valueTerm);
    json.Field("candidatePoolSourceIndex", c.candidatePoolSourceIndex);
    json.Field("candidatePoolBaseKeep", c.candidatePoolBaseKeep);
    json.Field("candidatePoolCoverageRepresentative", c.candidatePoolCoverageRepresentative);
    json.Field("candidatePoolWarmSeed", c.candidatePoolWarmSeed);
    json.Field("candidatePoolCoolSeed", c.candidatePoolCoolSeed);
    json.Field("candidatePoolBridgeSeed", c.candidatePoolBridgeSeed);
    json.Field("candidatePoolDiversityKeep", c.candidatePoolDiversityKeep);
    json.Field("candidatePoolStructureKeep", c.candidatePoolStructureKeep);
    json.Close('}');
}

// counters is true only when pick diagnostics are shown. Without it, the candidate-pool counters
// are left out, while the pool, selections, combos and family picks are always written.
void WriteStructuredSelection(JsonLine& json, const StructuredSelectionDebug& s, bool counters) {
    json.Key("structuredSelection");
    json.Open('{');
    json.Field("used", s.used);
    json.Field("candidatePoolSize", s.candidatePoolSize);
    if (counters) {
        json.Field("candidatePoolInputSize", s.candidatePoolInputSize);
        json.Field("candidatePoolLimit", s.candidatePoolLimit);
        json.Field("baseKeep", s.baseKeep);
        json.Field("baseKeepRetained", s.baseKeepRetained);
        json.Field("candidatePoolDuplicateRejects", s.candidatePoolDuplicateRejects);
        json.Field("candidatePoolHueDistanceRejects", s.candidatePoolHueDistanceRejects);
        json.Field("candidatePoolKeepForStructure", s.candidatePoolKeepForStructure);
        json.Field("candidatePoolBridgeBiasHits", s.candidatePoolBridgeBiasHits);
        json.Field("candidatePoolFamilyBiasHits", s.candidatePoolFamilyBiasHits);
        json.Field("candidatePoolLowSatHits", s.candidatePoolLowSatHits);
        json.Field("candidatePoolCoverageRepresentatives", s.candidatePoolCoverageRepresentatives);
        json.Field("candidatePoolWarmSeedKept", s.candidatePoolWarmSeedKept);
        json.Field("candidatePoolCoolSeedKept", s.candidatePoolCoolSeedKept);
        json.Field("candidatePoolBridgeSeedKept", s.candidatePoolBridgeSeedKept);
        json.Field("candidatePoolDiversityKept", s.candidatePoolDiversityKept);
        json.Field("candidatePoolJumpStructureExpansionKept", s.candidatePoolJumpStructureExpansionKept);
    }
    json.Key("candidatePool");
    json.Open('[');
    for (const CandidateDebug& c : s.candidatePool) WriteCandidate(json, c);
    json.Close(']');
    // The parallel arrays are written in turn; each is emitted as the vector stands, without
    // checking that their lengths agree.
    json.Array("selectedIndices", s.selectedIndices);
    json.Array("selectedRoles", s.selectedRoles);
    json.Array("selectedH", s.selectedH);
    json.Array("selectedS", s.selectedS);
    json.Array("selectedV", s.selectedV);
    json.Array("selectedBaseScores", s.selectedBaseScores);
    json.Key("topStructuredCombos");
    json.Open('[');
    for (const StructuredComboDebug& c : s.topStructuredCombos) {
        json.Open('{');
        json.Field("score", c.score);
        json.Field("sumBase", c.sumBase);
        json.Field("remapPredictiveBonus", c.remapPredictiveBonus);
        json.Field("remapPredictiveBlueSum", c.remapPredictiveBlueSum);
        json.Field("remapPredictiveBestBlue", c.remapPredictiveBestBlue);
        json.Field("selectiveSaturationPenalty", c.selectiveSaturationPenalty);
        json.Field("coolLadderRedundancyPenalty", c.coolLadderRedundancyPenalty);
        json.Field("maxPairDistance", c.maxPairDistance);
        json.Field("avgMinNeighbor", c.avgMinNeighbor);
        json.Field("bridgeBonus", c.bridgeBonus);
        json.Field("mixedBonus", c.mixedBonus);
        json.Field("jumpContinuityBonus", c.jumpContinuityBonus);
        json.Field("jumpContinuityReconnectGain", c.jumpContinuityReconnectGain);
        json.Field("jumpContinuityExtentGate", c.jumpContinuityExtentGate);
        json.Field("jumpContinuitySeamGate", c.jumpContinuitySeamGate);
        json.Field("jumpContinuityComboAlignment", c.jumpContinuityComboAlignment);
        json.Field("dustyBridgePenalty", c.dustyBridgePenalty);
        json.Field("duplicatePenalty", c.duplicatePenalty);
        json.Field("olivePenalty", c.olivePenalty);
        json.Array("candidateIndices", c.candidateIndices);
        json.Close('}');
    }
    json.Close(']');
    json.Key("familyCoveragePicks");
    json.Open('[');
    for (const FamilyCoveragePickDebug& p : s.familyCoveragePicks) {
        json.Open('{');
        json.Field("pickedIndex", p.pickedIndex);
        json.Field("pickedScore", p.pickedScore);
        json.Field("selectorStage", p.selectorStage);
        json.Field("skippedForDuplicateHue", p.skippedForDuplicateHue);
        json.Close('}');
    }
    json.Close(']');
    json.Close('}');
}

}  // namespace

// A null path clears the stored text, which makes WriteRecoveredDebug skip writing.
void DebugJsonPath::Set(const char* path) {
    std::lock_guard<std::mutex> lock(PathMutex());
    if (path == nullptr) {
        PathText().clear();
    } else {
        PathText() = path;
    }
}

// Returns a copy taken under the lock, so a concurrent Set cannot change the string while a caller
// uses it.
std::string DebugJsonPath::Get() {
    std::lock_guard<std::mutex> lock(PathMutex());
    return PathText();
}

// Null sub-records fall back to static defaults, so the output keeps the same keys whether or not
// each stage produced data.
std::string FormatRecoveredDebug(const RecoveredDebug& debug, bool pickDiagnostics) {
    static const ExtractorBinsDebug emptyBins;
    static const StructuredSelectionDebug emptyStructured;
    static const PickDiagnosticsDebug emptyDiagnostics;
    const ExtractorBinsDebug& bins = debug.bins != nullptr ? *debug.bins : emptyBins;
    const StructuredSelectionDebug& structured = debug.structured != nullptr ? *debug.structured : emptyStructured;
    const PickDiagnosticsDebug& diagnostics = debug.diagnostics != nullptr ? *debug.diagnostics : emptyDiagnostics;
    // Diagnostics appear only when the caller asks and the record's own enabled flag is set. The
    // same condition decides the structured-selection counters.
    const bool diagnosticsShown = pickDiagnostics && diagnostics.enabled;

    JsonLine json;
    json.Open('{');
    json.Field("recovered", true);
    json.Field("extractorMetric", debug.extractorMetric);
    // The top-level palette key is written from the picked list, the same list as
    // outputFlow.picked.
    WritePaletteJson(json, "palette", debug.picked);
    WriteOutputFlow(json, debug);
    WritePickSteps(json, debug.pickSteps);
    WriteBins(json, "rawBins", bins.rawBins, true);
    WriteBins(json, "filteredBins", bins.filteredBins, false);
    WriteSlots(json, bins);
    WritePathOwnership(json, bins.pathOwnership);
    if (diagnosticsShown) WritePickDiagnostics(json, diagnostics, bins);
    WriteStructuredSelection(json, structured, diagnosticsShown);
    json.Close('}');
    return json.Take();
}

void WriteRecoveredDebug(const RecoveredDebug& debug) {
    // The path is copied once here, so a Set during formatting does not affect this write.
    const std::string path = DebugJsonPath::Get();
    if (path.empty()) return;
    // The diagnostics flag is read on every write.
    std::string text = FormatRecoveredDebug(debug, TuningFlag("HUE_RECOVERED_PICK_DIAGNOSTICS"));
    // The trailing newline makes each written file a single complete line.
    text += '\n';
    // The string's characters are viewed as bytes for the span; the span covers the appended
    // newline too.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // S_IRUSR | S_IWUSR gives the file owner read and write permission only.
    WriteFileBytesAtomically(path, std::span<const uint8_t>(bytes, text.size()), nullptr, S_IRUSR | S_IWUSR);
}

}  // namespace hue_recovered

// Runs the setter through GuardedExport with HUE_RECOVERED_OK as its first argument. The body
// itself always returns HUE_RECOVERED_OK, and a null path disables debug output.
QUORVEL_EXPORT int32_t hue_recovered_set_debug_json_path(const char* path) {
    return hue_recovered::GuardedExport(HUE_RECOVERED_OK, [&] {
        hue_recovered::DebugJsonPath::Set(path);
        return HUE_RECOVERED_OK;
    });
}
