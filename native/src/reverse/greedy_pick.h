#pragma once

// The greedy palette: the source summaries, the two spread measures that
// gate the later selections, and the pick itself, one bin per step, each time
// the candidate with the highest base score times its colour difference from
// the bins already picked.

#include <cstdint>
#include <vector>

#include "reverse/bin_values.h"

namespace hue_reverse {

struct CandidateDebug {
    int32_t index = -1;
    double score = 0.0;
    double diff = 0.0;
    double familyMass = 0.0;
    double familyBoost = 1.0;
    double warmChainPenalty = 1.0;
    ColorDifferenceDebug difference;
};

struct PickStepDebug {
    int32_t pickNumber = 0;
    int32_t bestIndex = -1;
    double bestScore = 0.0;
    std::vector<CandidateDebug> topCandidates;  // at most six, best first
};

struct GreedyStage {
    std::vector<Bin> palette;  // copies of the picked candidates, in pick order
    std::vector<PickStepDebug> steps;
    int32_t sourceRegionCount = 0;
    double sourceHueSpan = 0.0;
};

// The shortest arc of the hue circle holding the hue of every bin whose base
// score is at least minScore; 0 for fewer than two such bins.
double SignificantHueSpan(const std::vector<Bin>& bins, double minScore);

// The normalised mass of each candidate's hue family (0..1); it does not
// depend on the picks.
std::vector<double> FamilyMasses(const std::vector<Bin>& candidates);

// One pick step without family masses and candidate lines; -1 when no
// candidate scores above 0.
int32_t PickColorFromHistogram(const std::vector<Bin>& candidates, const std::vector<Bin>& picked,
                               const ExtractorParams& params, int32_t pickNumber, PickStepDebug* debug);

// Summaries, spread measures and up to paletteSize picks over the candidates
// ranked by base score.
GreedyStage RunGreedyStage(const CandidateBins& source, const ExtractorParams& params, int32_t paletteSize);

}  // namespace hue_reverse
