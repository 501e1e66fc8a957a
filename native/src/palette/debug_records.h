/*
 * Plain aggregates whose fields all start at zero, false or empty, so a record that no stage fills
 * still prints as zeros. RecoveredDebug only points at them through const pointers, and
 * FormatRecoveredDebug prints a null one as empty. Because field names double as printed keys,
 * renaming a field changes the document's text. CandidateDebug serves both the per-pick top lists
 * and the structured candidate pool, and BinDebug serves both bin lists. PathOwnershipDebug is
 * held by value inside ExtractorBinsDebug, so it exists whenever the bins record does.
 */
#pragma once

// Records that account for one extraction: filled by the extractor and the
// stages it calls, printed by the debug document. Field names are the keys
// that print them.

#include <cstdint>
#include <vector>

namespace hue_recovered {

// One scored candidate, stored both in a pick step's topCandidates and in the structured
// selection's candidatePool; closestPickIndex and the satTerm, hueTerm and valueTerm values sit
// beside its score in the same record.
struct CandidateDebug {
    int32_t index = 0;
    double score = 0.0;
    double difference = 0.0;
    double h = 0.0;
    double s = 0.0;
    double v = 0.0;
    double baseScore = 0.0;
    double structuredInputScore = 0.0;
    double structuredInputDelta = 0.0;
    double spatialPeakEnergy = 0.0;
    double gradientMean = 0.0;
    double lowGradientShare = 0.0;
    double selectiveSaturationDampener = 0.0;
    double importance = 0.0;
    double occurrenceScore = 0.0;
    double bblPenalty = 0.0;
    int32_t closestPickIndex = 0;
    double satTerm = 0.0;
    double hueTerm = 0.0;
    double valueTerm = 0.0;
    int32_t candidatePoolSourceIndex = 0;
    // The candidatePool flags are separate bools, so the type allows any number of them to be true
    // at once; all start false.
    bool candidatePoolBaseKeep = false;
    bool candidatePoolCoverageRepresentative = false;
    bool candidatePoolWarmSeed = false;
    bool candidatePoolCoolSeed = false;
    bool candidatePoolBridgeSeed = false;
    bool candidatePoolDiversityKeep = false;
    bool candidatePoolStructureKeep = false;
};

// One round of picking; the steps live in the vector that RecoveredDebug points at, and pickNumber
// is stored beside the chosen bestIndex and bestScore.
struct PickStepDebug {
    int32_t pickNumber = 0;
    int32_t bestIndex = 0;
    double bestScore = 0.0;
    std::vector<CandidateDebug> topCandidates;  // at most five
};

// One histogram bin, shared by the rawBins and filteredBins lists of ExtractorBinsDebug.
struct BinDebug {
    double h = 0.0;
    double s = 0.0;
    double v = 0.0;
    int32_t count = 0;
    double continuitySupport = 0.0;
    double gradientMean = 0.0;
    double lowGradientShare = 0.0;
    double occurrenceNorm = 0.0;
    double importance = 0.0;
    double importanceValueTerm = 0.0;
    double importanceSatTerm = 0.0;
    double occurrenceScore = 0.0;
    double bblPenalty = 0.0;
    double baseScore = 0.0;
    double remapCoolLiftWeight = 0.0;
    double remapTargetMax = 0.0;
    double remapTargetGain = 0.0;
    double remapProxyScore = 0.0;
    bool highContrastForceRetained = false;
    // Stored as a plain int32_t beside the flag above; it defaults to 0, just as the flag defaults
    // to false.
    int32_t highContrastForceRetentionReason = 0;
};

// Regimes: 0 STABLE, 1 MID, 2 BROKEN.
struct SplitPressureSlotDebug {
    int32_t slotIndex = 0;
    double rawBoundaryScore = 0.0;
    double rawVariationScore = 0.0;
    double slotPressureIndex = 0.0;
    // Defaults to 0, so a slot that no stage fills reads as STABLE.
    int32_t activeRegime = 0;
};

// Regimes: 0 COHERENT, 1 MIXED, 2 FRAGMENTED.
struct ComponentStructureSlotDebug {
    int32_t slotIndex = 0;
    int32_t componentCount = 0;
    int32_t largestComponentBins = 0;
    int32_t occupiedSubBins = 0;
    double largestComponentShare = 0.0;
    double fragmentedShare = 0.0;
    // Defaults to 0, so a slot that no stage fills reads as COHERENT.
    int32_t activeRegime = 0;
};

// Counts of pixels, components, endpoints, junctions and edges are int32_t, while coverage, span,
// aspect, extent, distance and ratio values are doubles.
struct PathOwnershipDebug {
    int32_t acceptedPixelCount = 0;
    int32_t componentCount = 0;
    int32_t significantComponentCount = 0;
    int32_t dominantComponentPixels = 0;
    double dominantComponentCoverage = 0.0;
    bool ownedComponentMatchesDominant = false;
    int32_t ownedComponentPixels = 0;
    double ownedComponentCoverage = 0.0;
    int32_t ownedComponentEndpointCount = 0;
    int32_t ownedComponentJunctionCount = 0;
    double ownedComponentSpan = 0.0;
    double ownedComponentAspectRatio = 0.0;
    double ownedComponentExtent = 0.0;
    double ownedComponentEndpointDistance = 0.0;
    int32_t ownedComponentSatellitePixels = 0;
    int32_t ownedComponentSignificantSatelliteCount = 0;
    int32_t jumpComponentCount = 0;
    int32_t jumpSignificantComponentCount = 0;
    bool jumpMergePermissionGranted = false;
    int32_t jumpOwnedComponentPixels = 0;
    double jumpOwnedComponentCoverage = 0.0;
    double jumpOwnedComponentAspectRatio = 0.0;
    double jumpOwnedComponentExtent = 0.0;
    double jumpOwnedComponentEndpointDistance = 0.0;
    int32_t jumpOwnedComponentSatellitePixels = 0;
    int32_t mergePermissionLocalClustersMerged = 0;
    int32_t mergePermissionThresholdPreservedBins = 0;
    int32_t fragmentStartCount = 0;
    int32_t isolatedPixelCount = 0;
    int32_t dominantComponentSeamEdges = 0;
    int32_t dominantComponentSmoothEdges = 0;
    double dominantComponentSeamRatio = 0.0;
    int32_t ownedComponentSeamEdges = 0;
    int32_t ownedComponentSmoothEdges = 0;
    double ownedComponentSeamRatio = 0.0;
};

struct ExtractorBinsDebug {
    std::vector<BinDebug> rawBins;
    std::vector<BinDebug> filteredBins;
    // Per-hue-slot totals held as uint64_t, the same width as the pixel counters of
    // PickDiagnosticsDebug; nothing in the type ties their length to the bin lists.
    std::vector<uint64_t> rawHueSlotAcceptedPixels;
    std::vector<uint64_t> rawHueSlotRawSubBins;
    std::vector<SplitPressureSlotDebug> splitPressureSlots;
    std::vector<ComponentStructureSlotDebug> componentStructureSlots;
    // Held by value, so it is present, at its zero defaults, in every bins record.
    PathOwnershipDebug pathOwnership;
};

// Pixel totals are uint64_t, while bin, slot, keep and hit counts are int32_t.
struct PickDiagnosticsDebug {
    bool enabled = false;
    bool continuityWeightingEnabled = false;
    bool regionGrowingBinsEnabled = false;
    bool fallbackRerunTriggered = false;
    bool fallbackRerunSuppressedByRegionGrowing = false;
    uint64_t totalSampledPixels = 0;
    uint64_t rejectedValueGatePixels = 0;
    uint64_t rejectedSaturationGatePixels = 0;
    uint64_t acceptedPixels = 0;
    double regionGrowingMergeThreshold = 0.0;
    int32_t regionGrowingComponentCount = 0;
    int32_t hueBinCount = 0;
    int32_t rawNonEmptyBins = 0;
    int32_t filteredBinCount = 0;
    int32_t filteredBinsRemovedByThreshold = 0;
    int32_t rawHueNonEmptySlots = 0;
    int32_t rawHueMaxRunLength = 0;
    int32_t filteredHueNonEmptySlots = 0;
    int32_t filteredHueMaxRunLength = 0;
    int32_t continuityBoostedPixels = 0;
    int32_t continuityBinsTouched = 0;
    int32_t continuityLeftMatches = 0;
    int32_t continuityUpMatches = 0;
    int32_t continuityDiagMatches = 0;
    double continuitySupportSum = 0.0;
    int32_t candidatePoolInputSize = 0;
    int32_t candidatePoolLimit = 0;
    int32_t baseKeepTarget = 0;
    int32_t baseKeepRetained = 0;
    int32_t coverageRepresentativesKept = 0;
    int32_t warmSeedKept = 0;
    int32_t coolSeedKept = 0;
    int32_t bridgeSeedKept = 0;
    int32_t candidatePoolDiversityKept = 0;
    int32_t candidatePoolJumpStructureExpansionKept = 0;
    int32_t candidatePoolDuplicateRejects = 0;
    int32_t candidatePoolHueDistanceRejects = 0;
    int32_t keepForStructureKept = 0;
    int32_t bridgeBiasHits = 0;
    int32_t familyBiasHits = 0;
    int32_t lowSatHits = 0;
    int32_t tailCandidatesBlockedByFullPool = 0;
    int32_t tailCandidatesStructureFalse = 0;
    int32_t candidatePoolWarmCount = 0;
    int32_t candidatePoolWarmBaseKeepCount = 0;
    int32_t candidatePoolWarmDiversityKeepCount = 0;
    int32_t candidatePoolWarmStructureKeepCount = 0;
    int32_t candidatePoolWarmSeedCount = 0;
    int32_t candidatePoolWarmCoverageCount = 0;
    int32_t candidatePoolWarmSmallGapPairs = 0;
};

// candidateIndices is a plain vector, so the type sets no fixed size for a combination.
struct StructuredComboDebug {
    double score = 0.0;
    double sumBase = 0.0;
    double remapPredictiveBonus = 0.0;
    double remapPredictiveBlueSum = 0.0;
    double remapPredictiveBestBlue = 0.0;
    double selectiveSaturationPenalty = 0.0;
    double coolLadderRedundancyPenalty = 0.0;
    double maxPairDistance = 0.0;
    double avgMinNeighbor = 0.0;
    double bridgeBonus = 0.0;
    double mixedBonus = 0.0;
    double jumpContinuityBonus = 0.0;
    double jumpContinuityReconnectGain = 0.0;
    double jumpContinuityExtentGate = 0.0;
    double jumpContinuitySeamGate = 0.0;
    double jumpContinuityComboAlignment = 0.0;
    double dustyBridgePenalty = 0.0;
    double duplicatePenalty = 0.0;
    double olivePenalty = 0.0;
    std::vector<int32_t> candidateIndices;
};

struct FamilyCoveragePickDebug {
    int32_t pickedIndex = 0;
    double pickedScore = 0.0;
    int32_t selectorStage = 0;
    bool skippedForDuplicateHue = false;
};

// A record left at its defaults has used false, zero counts and empty lists. Many of its counters
// carry the same counts, under candidatePool-prefixed names, that PickDiagnosticsDebug also holds;
// the two are separate fields of RecoveredDebug, and nothing here keeps them equal.
struct StructuredSelectionDebug {
    bool used = false;
    int32_t candidatePoolSize = 0;
    int32_t candidatePoolInputSize = 0;
    int32_t candidatePoolLimit = 0;
    int32_t baseKeep = 0;
    int32_t baseKeepRetained = 0;
    int32_t candidatePoolDuplicateRejects = 0;
    int32_t candidatePoolHueDistanceRejects = 0;
    int32_t candidatePoolKeepForStructure = 0;
    int32_t candidatePoolBridgeBiasHits = 0;
    int32_t candidatePoolFamilyBiasHits = 0;
    int32_t candidatePoolLowSatHits = 0;
    int32_t candidatePoolCoverageRepresentatives = 0;
    int32_t candidatePoolWarmSeedKept = 0;
    int32_t candidatePoolCoolSeedKept = 0;
    int32_t candidatePoolBridgeSeedKept = 0;
    int32_t candidatePoolDiversityKept = 0;
    int32_t candidatePoolJumpStructureExpansionKept = 0;
    std::vector<CandidateDebug> candidatePool;
    std::vector<StructuredComboDebug> topStructuredCombos;
    std::vector<FamilyCoveragePickDebug> familyCoveragePicks;
    // selectedIndices, selectedRoles and the selectedH, selectedS, selectedV and
    // selectedBaseScores lists are separate vectors; nothing in the type makes their lengths
    // match.
    std::vector<int32_t> selectedIndices;
    std::vector<int32_t> selectedRoles;
    std::vector<double> selectedH;
    std::vector<double> selectedS;
    std::vector<double> selectedV;
    std::vector<double> selectedBaseScores;
};

}  // namespace hue_recovered
