#pragma once

// Outside strict logic the greedy palette competes with a path-aware palette
// (a beam search over a short list of strong bins that scores each partial
// palette whole) and, for five colours, a structured one (two far anchors, a
// companion near each and a bridge between them).

#include <cstdint>
#include <string>
#include <vector>

#include "reverse/palette_scoring.h"

namespace hue_reverse {

struct BeamState {
    std::vector<int32_t> indices;
    std::vector<Bin> bins;
    double dominance = 0.0;
    double score = 0.0;
};

// Beam order: higher score, then higher dominance, then the lexicographically
// smaller index list; a figure that is not a number counts as -infinity.
bool BeamStateBefore(const BeamState& x, const BeamState& y);

std::vector<int32_t> BuildCandidateIndexList(const std::vector<Bin>& source, int32_t limit);
std::vector<Bin> PickPaletteGlobalPathAware(const std::vector<Bin>& source, const ExtractorParams& params,
                                            int32_t paletteSize);
std::vector<Bin> PickPaletteStructured(const std::vector<Bin>& source, const ExtractorParams& params);

// The gate a path or structured palette passes before it may compete.
bool PassesValidityGate(const std::vector<Bin>& palette, const std::vector<Bin>& source);

// Same length, and at every position h, s, v within 1e-9 and the same count.
bool SamePalette(const std::vector<Bin>& a, const std::vector<Bin>& b);

struct SelectionInputs {
    const std::vector<Bin>* greedy = nullptr;
    const std::vector<Bin>* source = nullptr;
    ExtractorParams params;
    int32_t paletteSize = 0;
    bool strictLogic = true;
    bool disablePathSelection = false;
    bool disableStructuredSelection = false;
    int32_t sourceRegionCount = 0;
    double sourceHueSpan = 0.0;
};

struct SelectionResult {
    std::vector<Bin> chosen;
    double score = 0.0;
    bool structured = false;
    std::string strategy;  // "greedy", "path" or "structured"
};

// The final choice among palettes already scored (their totals with the
// selection's bonuses): a short greedy palette counts as -infinity, a path
// must beat the best strictly, a structured palette wins up to 0.04 below it;
// the strategy is named by content.
SelectionResult ChooseFinalPalette(const std::vector<Bin>& greedy, double greedyTotal, const std::vector<Bin>& path,
                                   double pathTotal, const std::vector<Bin>& structured, double structuredTotal,
                                   int32_t paletteSize, bool strictLogic);

// Scores and logs the three palettes and keeps one.
SelectionResult SelectPalette(const SelectionInputs& inputs);

}  // namespace hue_reverse
