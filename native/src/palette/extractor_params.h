#pragma once

// Tuning of the histogram palette extractor: fixed defaults, some of which
// the environment may override for one call.

#include <cstdint>

namespace hue_recovered {

struct ExtractorParams {
    int32_t hueBins = 18;
    int32_t saturationBins = 5;
    int32_t valueBins = 5;
    double darkThreshold = 0.3;
    double darkGateThreshold = 0.3;
    double minOccurrenceThreshold = 0.002;
    double importanceValExp = 1.5;
    double importanceSatExp = 0.8;
    double importanceValBias = 0.0001;
    double importanceSatBias = 0.001;
    double occurrenceExp = 0.3;
    double diffHueScale = 3.0;
    double diffHueExp = 2.0;
    double diffSvExp = 1.0;
    double diffSatWeight = 0.5;
    double diffValWeight = 0.0;
    double blackbodyMinKelvin = 2400.0;
    double blackbodyMaxKelvin = 6500.0;
    double blackbodyMinPenalty = 0.1;
    double blackbodyMaxPenalty = 1.0;
    double blackbodyDistanceLimit = 0.05;
    double blackbodyDistanceExp = 0.8;
    double weightExp = 0.4;
    int32_t hueBinsOverride = 0;
    bool enableContinuityWeighting = false;
    bool enableRegionGrowingBins = false;
    double regionGrowingMergeThreshold = 0.08;
    int32_t candidatePoolLimit = 12;
    double candidateMinHueDistance = 0.08;
};

// Applies the HUE_RECOVERED_ overrides of the record's fields, each key read
// once; a key that is unset or does not parse leaves the field as it was.
void ApplyEnvironmentOverrides(ExtractorParams* params);

}  // namespace hue_recovered
