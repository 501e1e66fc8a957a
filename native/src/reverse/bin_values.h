#pragma once

// Occurrence, importance, black-body penalty and CIELUV figures of the bins,
// the scores built on them, and the steps from clustering to the candidate
// list.

#include <cstdint>
#include <vector>

#include "reverse/clustering.h"
#include "reverse/reverse_types.h"

namespace hue_reverse {

struct ColorDifferenceDebug {
    double diff = 1.0;
    int32_t closestPickIndex = -1;
    double hueDistance = 0.0;
    double satDelta = 0.0;
    double hueTerm = 0.0;
    double satTerm = 0.0;
    double dupFactor = 1.0;
    double valueDelta = 0.0;
};

// The running minimum behind ColorDifferenceDebugScore, fed one picked bin
// at a time: adding the picks in order gives the same record as scoring
// against the whole list, so a greedy step only compares with the newest pick.
struct ColorDifferenceState {
    ColorDifferenceDebug debug;
    double bound = 0.0;
};
ColorDifferenceState StartColorDifference(const ExtractorParams& params);
void AddPickToColorDifference(ColorDifferenceState* state, const Bin& bin, const Bin& pick, int32_t pickIndex,
                              const ExtractorParams& params);

void CalcBinValues(std::vector<Bin>* bins, const ExtractorParams& params, bool useSalient);
double BaseBinScore(const Bin& bin);
double ColorImportance(const Bin& bin, const ExtractorParams& params);
double ColorDifferenceScore(const Bin& bin, const std::vector<Bin>& picked, const ExtractorParams& params);
ColorDifferenceDebug ColorDifferenceDebugScore(const Bin& bin, const std::vector<Bin>& picked,
                                               const ExtractorParams& params);
std::vector<Rgb> BinsToPaletteRgb(const std::vector<Bin>& bins, const ExtractorParams& params);
void LogBinSummary(const char* label, int32_t index, const Bin& bin);

// The black-body penalty factor of a working colour (h, s, v).
double BlackBodyPenalty(double h, double s, double v, const ExtractorParams& params, bool robertson);
double BlackBodyPenaltyAtXy(const Point& xy, const ExtractorParams& params, bool robertson);

// Bins that go on to selection: occurrence against the largest count, the
// values above, the minimum-occurrence filter, and the base-score ranking of
// the candidates (indices into `candidates`, best first). False, with
// nothing written, when there is no bin or every count is 0.
struct CandidateBins {
    std::vector<Bin> candidates;
    std::vector<int32_t> ranking;
};
bool PrepareCandidates(std::vector<Bin>* clustered, const ExtractorParams& params, bool strictLogic,
                       CandidateBins* out);

}  // namespace hue_reverse
