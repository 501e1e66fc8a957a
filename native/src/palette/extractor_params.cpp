/*
 * Writes the HUE_RECOVERED_ environment tuning over an ExtractorParams record, key by key, through
 * the tuning_environment readers. Numbers go through OverrideNumber and switches through
 * OverrideFlag. The hue bin override and the two candidate pool settings are read directly, so
 * that the pool limit and the hue distance can be clamped. Fields without a key, such as hueBins,
 * the dark thresholds, diffValWeight, the Kelvin bounds and weightExp, keep whatever the record
 * held.
 */
#include "palette/extractor_params.h"

#include <algorithm>

#include "palette/tuning_environment.h"

namespace hue_recovered {

namespace {

// Writes only when TuningNumber yields a value; that value is stored as read, with no range check.
void OverrideNumber(const char* key, double* field) {
    if (const auto value = TuningNumber(key)) *field = *value;
}

// An unset flag leaves the field; a set one decides it either way.
void OverrideFlag(const char* key, bool* field) {
    if (TuningText(key) != nullptr) *field = TuningFlag(key);
}

}  // namespace

void ApplyEnvironmentOverrides(ExtractorParams* params) {
    // A null record is ignored rather than dereferenced.
    if (params == nullptr) return;
    OverrideNumber("HUE_RECOVERED_IMPORTANCE_VAL_EXP", &params->importanceValExp);
    OverrideNumber("HUE_RECOVERED_IMPORTANCE_SAT_EXP", &params->importanceSatExp);
    OverrideNumber("HUE_RECOVERED_IMPORTANCE_VAL_BIAS", &params->importanceValBias);
    OverrideNumber("HUE_RECOVERED_IMPORTANCE_SAT_BIAS", &params->importanceSatBias);
    OverrideNumber("HUE_RECOVERED_OCCURRENCE_EXP", &params->occurrenceExp);

    OverrideNumber("HUE_RECOVERED_DIFF_HUE_SCALE", &params->diffHueScale);
    OverrideNumber("HUE_RECOVERED_DIFF_HUE_EXP", &params->diffHueExp);
    OverrideNumber("HUE_RECOVERED_DIFF_SV_EXP", &params->diffSvExp);
    OverrideNumber("HUE_RECOVERED_DIFF_SAT_WEIGHT", &params->diffSatWeight);

    // Taken as read, with no clamp applied here, unlike the pool limit below.
    if (const auto slots = TuningInteger("HUE_RECOVERED_HUE_BINS_OVERRIDE")) params->hueBinsOverride = *slots;

    OverrideFlag("HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING", &params->enableContinuityWeighting);
    OverrideFlag("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS", &params->enableRegionGrowingBins);
    OverrideNumber("HUE_RECOVERED_REGION_GROWING_MERGE_THRESHOLD", &params->regionGrowingMergeThreshold);

    OverrideNumber("HUE_RECOVERED_BLACKBODY_MIN_PENALTY", &params->blackbodyMinPenalty);
    OverrideNumber("HUE_RECOVERED_BLACKBODY_MAX_PENALTY", &params->blackbodyMaxPenalty);
    OverrideNumber("HUE_RECOVERED_BLACKBODY_DISTANCE_LIMIT", &params->blackbodyDistanceLimit);
    OverrideNumber("HUE_RECOVERED_BLACKBODY_DISTANCE_EXP", &params->blackbodyDistanceExp);

    if (const auto limit = TuningInteger("HUE_RECOVERED_CANDIDATE_POOL_LIMIT")) {
        // Raised to at least 1: a key of 0 or -4 gives a limit of 1.
        params->candidatePoolLimit = std::max<int32_t>(1, *limit);
    }
    if (const auto distance = TuningNumber("HUE_RECOVERED_CANDIDATE_MIN_HUE_DISTANCE")) {
        // Negative distances become 0.0: -0.2 gives 0.0, while 0.15 stays 0.15.
        params->candidateMinHueDistance = std::max(0.0, *distance);
    }
}

}  // namespace hue_recovered
