// Scene colours to standard-wheel points.

#include "hue_recovered_scene_inverse.h"
#include "inverse/standard_scene_inverse.h"
#include "picker/export_guard.h"
#include "quorvel_export.h"

using namespace hue_recovered;

QUORVEL_EXPORT int32_t hue_recovered_picker_standard_scene_inverse(
    const HueRecoveredStandardSceneInverseRequest* request, HueRecoveredStandardSceneInverseResult* result) {
    // Null pointers are rejected before anything else runs.
    if (request == nullptr || result == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        HueRecoveredStandardSceneInverseResult local;
        const int32_t code = SolveStandardSceneInverse(*request, &local);
        // The solver writes into a local, so the caller's result changes only on success.
        if (code == HUE_RECOVERED_OK) *result = local;
        return code;
    });
}

// Placement has no failure code of its own: whenever both pointers are non-null, the lambda writes
// the result and returns OK.
QUORVEL_EXPORT int32_t hue_recovered_picker_discrete_colors_to_points(const HueRecoveredDiscreteColorsRequest* request,
                                                                      HueRecoveredDiscretePointsResult* result) {
    if (request == nullptr || result == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&]() -> int32_t {
        HueRecoveredDiscretePointsResult local;
        PlaceDiscreteColors(*request, &local);
        *result = local;
        return HUE_RECOVERED_OK;
    });
}
