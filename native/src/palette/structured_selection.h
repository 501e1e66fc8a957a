#pragma once

// Five-colour palettes chosen as a whole: every combination of five
// candidates scored for strength, spread and a warm, a cool and a bridge
// colour (structured selection), or the strongest warm and cool families
// first (family coverage); then the layout roles of the five.

#include <vector>

#include "palette/debug_records.h"
#include "palette/histogram_bins.h"
#include "palette/palette_types.h"

namespace hue_recovered {

struct StructuredBinSelection {
    std::vector<Bin> bins;
    std::vector<PaletteRole> roles;  // one per bin
};

struct StructuredSelectionTrace {
    std::vector<StructuredComboDebug> combos;
    std::vector<FamilyCoveragePickDebug> familyCoveragePicks;
};

// Empty unless given exactly five bins.
StructuredBinSelection AssignStructuredRoles(std::vector<Bin> bins);

// The exhaustive search looks at no more than this many candidates, the
// strongest by base score (ties in candidate order): C(20, 5) = 15,504
// combinations. The default pool never holds more.
inline constexpr size_t kMaxStructuredCandidates = 20;

// `ownership`, `scores` and `trace` may be null; scores shorter than the bins
// fall back to the base scores.
StructuredBinSelection SelectStructuredBins(const std::vector<Bin>& bins, int paletteSize,
                                            const PathOwnershipDebug* ownership, const std::vector<double>* scores,
                                            StructuredSelectionTrace* trace);

StructuredBinSelection SelectFamilyCoverageBins(const std::vector<Bin>& bins, int paletteSize,
                                                StructuredSelectionTrace* trace);

}  // namespace hue_recovered
