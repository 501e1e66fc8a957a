#pragma once

// A short, varied list of candidate bins for the structured selection: the
// strongest bins, then representatives of the warm, cool, bridge and teal
// colours, then bins far enough in hue from what is already there.

#include <cstdint>
#include <vector>

#include "palette/debug_records.h"
#include "palette/extractor_params.h"
#include "palette/histogram_bins.h"

namespace hue_recovered {

struct CandidatePoolEntry {
    Bin bin;
    int32_t sourceIndex = 0;
    bool baseKeep = false;
    bool coverageRepresentative = false;
    bool warmSeed = false;
    bool coolSeed = false;
    bool bridgeSeed = false;
    bool diversityKeep = false;
    bool structureKeep = false;
};

// `diagnostics` may be null.
std::vector<CandidatePoolEntry> BuildCandidatePool(const std::vector<Bin>& bins, int paletteSize,
                                                   const ExtractorParams& params, PickDiagnosticsDebug* diagnostics);

}  // namespace hue_recovered
