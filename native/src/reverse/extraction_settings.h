#pragma once

// Settings of one extraction run: the tuning record, the run configuration
// read from the HUE_NATIVE_ environment keys at the start of every run, and
// the trace log every stage writes to.

#include <locale.h>

#include <cstdint>
#include <functional>
#include <string>

namespace hue_reverse {

struct ExtractorParams {
    int32_t hueBins = 64;
    int32_t saturationBins = 10;
    int32_t valueBins = 4;
    double darkThreshold = 0.3;
    double minOccurrenceThreshold = 0.002;
    double importanceSatExp = 0.8;
    double importanceValExp = 1.5;
    double importanceSatBias = 0.001;
    double importanceValBias = 0.0001;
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
    double paletteWeightExp = 0.4;
};

enum class ClusterGateMode { kValue, kSaturation };
enum class ReverseClusterAxisMode { kHsv, kShv };

// The resolved wrapper mode; each switch is true when its stage is off.
struct WrapperDebugState {
    std::string mode;
    bool strictSo = false;
    bool disableDominantFamilyRep = false;
    bool disableSplitTailReorder = false;
    bool disableRoleSourceRep = false;
    bool disableCorridorCompletion = false;
    bool disableLightRemap = false;
    bool disablePathSelection = false;
    bool disableStructuredSelection = false;
    bool disableBridgeRefine = false;
    bool disableSplitSourceSelection = false;
};

struct RunConfiguration {
    ExtractorParams params;  // the run's own copy, overrides applied
    bool strictLogic = true;
    bool flatten = true;
    ClusterGateMode gateMode = ClusterGateMode::kValue;
    ReverseClusterAxisMode axisMode = ReverseClusterAxisMode::kHsv;
    bool scaleToFullBrightness = false;
    WrapperDebugState wrapper;
};

// The C locale as an object: numbers are read and written with it whatever
// the process locale is. Never freed (it may be used during exit).
locale_t CLocale();

// Returns the value of an environment key, or null when it is unset.
using EnvironmentLookup = std::function<const char*(const char* key)>;

// The process environment (getenv).
const char* ProcessEnvironment(const char* key);

// On for exactly "1", "true", "TRUE", "on" or "ON".
bool EnvironmentFlagOn(const char* value);

// A number as strtod reads it in the C locale, whatever the process locale:
// leading white space allowed, nothing after it. Empty text, trailing text
// and values that are not finite ("nan", "inf") are refused.
bool ParseEnvironmentNumber(const char* value, double* out);

// Reads a number key; false (and `out` untouched) when it is unset or refused.
bool ReadEnvironmentNumber(const EnvironmentLookup& lookup, const char* key, double* out);

RunConfiguration ResolveRunConfiguration(const ExtractorParams& params,
                                         const EnvironmentLookup& lookup = ProcessEnvironment);

// Writes "[HueExtractor] <message>\n" to standard error with one write, the
// message formatted as vsnprintf does in the C locale and cut to 1023 bytes.
void HueDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hue_reverse
