/*
 * Turns the HUE_NATIVE_ environment keys into one run's configuration, and supplies the
 * locale-independent number parsing and the standard-error trace log that the stages share.
 * ResolveRunConfiguration first maps the wrapper-mode key to a mode group. The group fixes whether
 * strict logic is on and which stage switches are forced off or read from their own keys. It then
 * reads the cluster axis and gate, may reset the bin grid, and applies the numeric overrides to
 * the run's copy of the params. Every key is read through the EnvironmentLookup passed in, so a
 * caller can supply any table in place of the process environment.
 */
#include "reverse/extraction_settings.h"

#include <locale.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace hue_reverse {

// Created once on first use as a function-local static, then shared by number parsing and by
// logging.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

namespace {

// The comparison is exact and case-sensitive against each listed spelling. A null value matches
// nothing, so an unset key falls to each caller's default.
bool OneOf(const char* value, std::initializer_list<const char*> spellings) {
    if (value == nullptr) return false;
    for (const char* spelling : spellings) {
        if (std::strcmp(value, spelling) == 0) return true;
    }
    return false;
}

enum class ModeGroup { kProcess, kExtract, kStrict, kSelection, kPostSort, kLocal, kOther };

// An unset or empty mode counts as kExtract, so a run with no wrapper-mode key is strict with
// every stage switch off. Any unlisted spelling becomes kOther.
ModeGroup GroupOf(const char* mode) {
    if (mode == nullptr || mode[0] == '\0') return ModeGroup::kExtract;
    if (OneOf(mode, {"process_image_for_hue_app", "PROCESS_IMAGE_FOR_HUE_APP", "ios_process", "IOS_PROCESS"})) {
        return ModeGroup::kProcess;
    }
    if (OneOf(mode, {"extract_palette_and_white", "EXTRACT_PALETTE_AND_WHITE", "ios_extract", "IOS_EXTRACT"})) {
        return ModeGroup::kExtract;
    }
    if (OneOf(mode, {"strict_so", "STRICT_SO", "native_research", "NATIVE_RESEARCH"})) return ModeGroup::kStrict;
    if (OneOf(mode, {"selection_only", "SELECTION_ONLY"})) return ModeGroup::kSelection;
    if (OneOf(mode, {"postsort_only", "POSTSORT_ONLY"})) return ModeGroup::kPostSort;
    if (OneOf(mode, {"full_local", "FULL_LOCAL", "product_local", "PRODUCT_LOCAL"})) return ModeGroup::kLocal;
    return ModeGroup::kOther;
}

// Forces all five post-sort switches to one value without reading their keys.
void SetPostSortSwitches(WrapperDebugState* w, bool off) {
    w->disableDominantFamilyRep = off;
    w->disableSplitTailReorder = off;
    w->disableRoleSourceRep = off;
    w->disableCorridorCompletion = off;
    w->disableLightRemap = off;
}

// Forces all four selection switches to one value without reading their keys.
void SetSelectionSwitches(WrapperDebugState* w, bool off) {
    w->disablePathSelection = off;
    w->disableStructuredSelection = off;
    w->disableBridgeRefine = off;
    w->disableSplitSourceSelection = off;
}

// Each switch follows its own key; an unset key leaves that stage on (false).
void ReadPostSortSwitches(WrapperDebugState* w, const EnvironmentLookup& lookup) {
    w->disableDominantFamilyRep = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_DOMINANT_FAMILY_REP"));
    w->disableSplitTailReorder = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_SPLIT_TAIL_REORDER"));
    w->disableRoleSourceRep = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_ROLE_SOURCE_REP"));
    w->disableCorridorCompletion = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_CORRIDOR_COMPLETION"));
    w->disableLightRemap = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_LIGHT_REMAP"));
}

void ReadSelectionSwitches(WrapperDebugState* w, const EnvironmentLookup& lookup) {
    w->disablePathSelection = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_PATH_SELECTION"));
    w->disableStructuredSelection = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_STRUCTURED_SELECTION"));
    w->disableBridgeRefine = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_BRIDGE_REFINE"));
    w->disableSplitSourceSelection = EnvironmentFlagOn(lookup("HUE_NATIVE_DISABLE_SPLIT_SOURCE_SELECTION"));
}

}  // namespace

const char* ProcessEnvironment(const char* key) { return std::getenv(key); }

bool EnvironmentFlagOn(const char* value) { return OneOf(value, {"1", "true", "TRUE", "on", "ON"}); }

// strtod_l with the C locale means "0.5" reads as 0.5 even under a comma-decimal process locale.
// end == value refuses text with no number, and *end != '\0' refuses "1.5x" or a trailing space.
bool ParseEnvironmentNumber(const char* value, double* out) {
    if (value == nullptr || value[0] == '\0') return false;
    char* end = nullptr;
    const double parsed = strtod_l(value, &end, CLocale());
    if (end == value || *end != '\0') return false;
    // nan and inf parse, but would poison every score they reach.
    if (!std::isfinite(parsed)) return false;
    *out = parsed;
    return true;
}

bool ReadEnvironmentNumber(const EnvironmentLookup& lookup, const char* key, double* out) {
    return ParseEnvironmentNumber(lookup(key), out);
}

RunConfiguration ResolveRunConfiguration(const ExtractorParams& params, const EnvironmentLookup& lookup) {
    RunConfiguration run;
    run.params = params;
    WrapperDebugState& w = run.wrapper;
    // The mode is resolved first because it decides whether the strict key is consulted at all.
    const ModeGroup group = GroupOf(lookup("HUE_NATIVE_WRAPPER_MODE"));
    const auto strictFromKey = [&] { return EnvironmentFlagOn(lookup("HUE_NATIVE_STRICT_SO_LOGIC")); };
    switch (group) {
        case ModeGroup::kProcess:
        case ModeGroup::kExtract:
            // Both groups are strict with every selection and post-sort stage off. They differ
            // only in the recorded name and in scaleToFullBrightness, which only kExtract sets.
            w.mode = group == ModeGroup::kProcess ? "process_image_for_hue_app" : "extract_palette_and_white";
            run.strictLogic = true;
            SetPostSortSwitches(&w, true);
            SetSelectionSwitches(&w, true);
            run.scaleToFullBrightness = group == ModeGroup::kExtract;
            break;
        case ModeGroup::kStrict:
            w.mode = "strict_so";
            // Strict logic is fixed on here, but each stage key can still switch its own stage
            // off.
            run.strictLogic = true;
            ReadPostSortSwitches(&w, lookup);
            ReadSelectionSwitches(&w, lookup);
            break;
        case ModeGroup::kSelection:
            w.mode = "selection_only";
            // The strict key decides here; post-sort stages are all off and selection stages
            // follow their keys.
            run.strictLogic = strictFromKey();
            SetPostSortSwitches(&w, true);
            ReadSelectionSwitches(&w, lookup);
            break;
        case ModeGroup::kPostSort:
            w.mode = "postsort_only";
            // The mirror of selection_only: selection stages are all off and post-sort stages
            // follow their keys.
            run.strictLogic = strictFromKey();
            SetSelectionSwitches(&w, true);
            ReadPostSortSwitches(&w, lookup);
            break;
        case ModeGroup::kLocal:
            w.mode = "product_local";
            run.strictLogic = strictFromKey();
            ReadPostSortSwitches(&w, lookup);
            ReadSelectionSwitches(&w, lookup);
            break;
        case ModeGroup::kOther:
            run.strictLogic = strictFromKey();
            // The recorded name shows whether the strict key turned strict logic on.
            w.mode = run.strictLogic ? "strict_so_env" : "baseline";
            ReadPostSortSwitches(&w, lookup);
            ReadSelectionSwitches(&w, lookup);
            break;
    }
    // Copied so the debug record reports the strictness that was actually used.
    w.strictSo = run.strictLogic;

    const char* axis = lookup("HUE_NATIVE_REVERSE_CLUSTER_AXIS_MODE");
    // Any other spelling, including an unset key, gives kHsv.
    run.axisMode = OneOf(axis, {"shv", "SHV", "legacy_shv", "LEGACY_SHV"}) ? ReverseClusterAxisMode::kShv
                                                                          : ReverseClusterAxisMode::kHsv;
    const char* gate = lookup("HUE_NATIVE_REVERSE_CLUSTER_GATE");
    // Any other spelling, including an unset key, gives kValue.
    run.gateMode = OneOf(gate, {"saturation", "SATURATION", "sat", "SAT"}) ? ClusterGateMode::kSaturation
                                                                           : ClusterGateMode::kValue;
    bool resetGrid;
    // Strict logic always flattens and resets the grid, ignoring both cluster keys.
    if (run.strictLogic) {
        run.flatten = true;
        resetGrid = true;
    } else {
        resetGrid = EnvironmentFlagOn(lookup("HUE_NATIVE_REVERSE_CLUSTER_DIMS"));
        run.flatten = EnvironmentFlagOn(lookup("HUE_NATIVE_REVERSE_CLUSTER_FLATTEN"));
    }
    if (resetGrid) {
        // kShv gets 4 hue bins and kHsv gets 64, with 10 saturation and 4 value bins either way.
        // For kHsv these equal the ExtractorParams defaults, so the reset only changes counts the
        // caller set otherwise.
        run.params.hueBins = run.axisMode == ReverseClusterAxisMode::kShv ? 4 : 64;
        run.params.saturationBins = 10;
        run.params.valueBins = 4;
    }

    // Each override replaces the caller's value only when its key parses. Unset, malformed or
    // non-finite text leaves the field as passed in.
    ReadEnvironmentNumber(lookup, "HUE_NATIVE_DIFF_HUE_SCALE", &run.params.diffHueScale);
    ReadEnvironmentNumber(lookup, "HUE_NATIVE_DIFF_HUE_EXP", &run.params.diffHueExp);
    ReadEnvironmentNumber(lookup, "HUE_NATIVE_DIFF_SV_EXP", &run.params.diffSvExp);
    ReadEnvironmentNumber(lookup, "HUE_NATIVE_DIFF_SAT_WEIGHT", &run.params.diffSatWeight);
    ReadEnvironmentNumber(lookup, "HUE_NATIVE_DIFF_VAL_WEIGHT", &run.params.diffValWeight);
    ReadEnvironmentNumber(lookup, "HUE_NATIVE_OCCURRENCE_EXP", &run.params.occurrenceExp);
    return run;
}

void HueDebugLog(const char* format, ...) {
    constexpr size_t kMessage = 1024;
    constexpr char kPrefix[] = "[HueExtractor] ";
    // The buffer holds the prefix, up to 1023 message bytes and one more slot. vsnprintf's
    // terminator lands in that slot and is later replaced by the newline.
    char line[sizeof kPrefix - 1 + kMessage + 1];
    std::memcpy(line, kPrefix, sizeof kPrefix - 1);
    char* const message = line + sizeof kPrefix - 1;
    // A null format yields an empty message, so the line is just the prefix and a newline.
    message[0] = '\0';
    if (format != nullptr) {
        // uselocale changes this thread only.
        const locale_t previous = uselocale(CLocale());
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, kMessage, format, args);
        va_end(args);
        uselocale(previous);
    }
    const size_t length = std::strlen(message);
    // The line is written with an explicit length, so it needs no terminator after the newline.
    message[length] = '\n';
    // One write per line, so that lines of concurrent runs never mix.
    const ssize_t written = ::write(STDERR_FILENO, line, sizeof kPrefix - 1 + length + 1);
    (void)written;
}

}  // namespace hue_reverse
