#pragma once

// What the structured selection starts from: a structured input score per
// candidate, the dampener of pale flat blues, and the test that leaves a
// warm-violet arc to the greedy pick.

#include <vector>

#include "palette/debug_records.h"
#include "palette/histogram_bins.h"

namespace hue_recovered {

struct StructuredInputRedistribution {
    std::vector<double> scores;
    std::vector<double> deltas;
    std::vector<double> peakEnergies;
};

// `ownership` may be null (read as an all-zero record).
StructuredInputRedistribution BuildStructuredInputRedistribution(const std::vector<Bin>& bins,
                                                                 const PathOwnershipDebug* ownership);

// A factor from 0.18 to 1.
double SelectiveSaturationDampener(const Bin& bin, const PathOwnershipDebug* ownership);

bool ShouldBypassStructuredSelectionForWarmVioletArc(const std::vector<Bin>& bins,
                                                     const PathOwnershipDebug* ownership);

}  // namespace hue_recovered
