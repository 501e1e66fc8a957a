#pragma once

// Judging a palette of bins against the source bins: how well it covers the
// significant source colours, whether its ends and middle are backed by
// them, and the total by which greedy, structured and path palettes are
// compared.

#include <cstdint>
#include <vector>

#include "reverse/bin_values.h"

namespace hue_reverse {

struct SourceSupportBreakdown {
    double significant_total = 0.0;
    double covered = 0.0;
    double missing = 0.0;
    double left_endpoint = 0.0;
    double right_endpoint = 0.0;
    double bridge = 0.0;
    double endpoint_validity = 0.0;
    double bridge_validity = 0.0;
    double source_hue_span = 0.0;
    int32_t significant_regions = 0;
};

struct PaletteScoreBreakdown {
    double dominance = 0.0;
    double coverage = 0.0;
    double transition = 0.0;
    double endpoint_layer = 0.0;
    double source_support = 0.0;
    double missing_support = 0.0;
    double redundancy = 0.0;
    double structure = 0.0;
    double total = 0.0;
};

// The source's significance figures: base-score sum and maximum, the
// threshold a significant bin reaches and the count of significant octants.
struct SourceSignificance {
    double sumBase = 0.0;
    double maxBase = 0.0;
    double threshold = 0.0;
    int32_t significantRegions = 0;
};
SourceSignificance MeasureSourceSignificance(const std::vector<Bin>& source);

int32_t HueOctant(double h);
double SupportMatch(const Bin& source, const Bin& palette);

SourceSupportBreakdown EvaluateSourceSupport(const std::vector<Bin>& picked, const std::vector<Bin>& source);
PaletteScoreBreakdown ScorePickedPalette(const std::vector<Bin>& picked, const std::vector<Bin>& source,
                                         const ExtractorParams& params, int32_t paletteSize, double structure);
double TransitionScore(const std::vector<Bin>& picked, const SourceSupportBreakdown& support,
                       const ExtractorParams& params, int32_t paletteSize);
double SourceAwareRedundancyPenalty(const std::vector<Bin>& picked, const SourceSupportBreakdown& support);
double EndpointBridgeReward(const std::vector<Bin>& picked);
double HueLikeStructureScore(const std::vector<Bin>& picked);

// The coverage term: an octant's first weight earns a bonus.
double OctantCoverage(const std::vector<Bin>& picked);

// "<name> score ..." and "<name> support ..." trace lines.
void LogPaletteScore(const char* name, const PaletteScoreBreakdown& score);
void LogSourceSupport(const char* name, const SourceSupportBreakdown& support);

}  // namespace hue_reverse
