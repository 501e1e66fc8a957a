// Wheel render exports.

#include <thread>

#include "hue_recovered_render.h"
#include "picker/export_guard.h"
#include "quorvel_export.h"
#include "render/row_bands.h"
#include "render/wheel_render.h"

using namespace hue_recovered;

// Null pointers are rejected before the guard. The thread count comes from the reported cores and
// the image size, which is also the row count; the buffer length, size and mode are checked inside
// RenderPickerRgba, which returns the final code.
QUORVEL_EXPORT int32_t hue_recovered_render_picker_rgba(const HueRecoveredPickerRenderRequest* request, uint8_t* rgba,
                                                        int32_t length) {
    if (request == nullptr || rgba == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        const int workers = WheelRenderWorkerCount(std::thread::hardware_concurrency(), request->size);
        return RenderPickerRgba(*request, rgba, length, workers);
    });
}

// Works as the picker export does, for the temperature wheel.
QUORVEL_EXPORT int32_t hue_recovered_render_temperature_rgba(const HueRecoveredTemperatureRenderRequest* request,
                                                             uint8_t* rgba, int32_t length) {
    if (request == nullptr || rgba == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        const int workers = WheelRenderWorkerCount(std::thread::hardware_concurrency(), request->size);
        return RenderTemperatureRgba(*request, rgba, length, workers);
    });
}
