#pragma once

// Wheel renders: the standard wheel, an anchor palette or the temperature
// wheel painted into a caller's square RGBA buffer (8 bits per channel,
// premultiplied alpha, rows from the top, transparent outside the disc).
// Rows are split over up to four short-lived threads, all joined before the
// call returns.
//
// Results: HUE_RECOVERED_OK (0); HUE_RECOVERED_ERROR_NULL (1) for a null
// request or buffer; HUE_RECOVERED_ERROR_INVALID (2) when size < 1 or a used
// anchor value is not finite; HUE_RECOVERED_RENDER_ERROR_BUFFER (3) when the
// buffer holds fewer than size * size * 4 bytes. These are found before any
// byte is written, and bytes past size * size * 4 are never touched.

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUE_RECOVERED_RENDER_ERROR_BUFFER 3

#define HUE_RECOVERED_RENDER_MODE_STANDARD 0
#define HUE_RECOVERED_RENDER_MODE_ANCHORS 1
#define HUE_RECOVERED_RENDER_MODE_TEMPERATURE 2

// Request of hue_recovered_render_picker_rgba (408 bytes).
typedef struct HueRecoveredPickerRenderRequest {
    int32_t mode;          // 1 anchor palette, 2 temperature wheel, anything else the standard wheel
    int32_t size;          // width and height in pixels
    int32_t flipY;         // anchor palette and temperature wheel: non-zero puts model +y at the top
    int32_t reserved;      // not read
    int32_t compactStops;  // anchor palette: 1 draws it from compact Oklab stops of the anchors
    uint32_t anchorCount;  // read as int32: <= 0 none, above 8 taken as 8
    HueRecoveredPoint anchorPoints[HUE_RECOVERED_MAX_ANCHORS];
    HueRecoveredAnchorRgb anchorColors[HUE_RECOVERED_MAX_ANCHORS];
} HueRecoveredPickerRenderRequest;

// Request of hue_recovered_render_temperature_rgba (8 bytes).
typedef struct HueRecoveredTemperatureRenderRequest {
    int32_t size;   // width and height in pixels
    int32_t flipY;  // non-zero puts the cool end at the top
} HueRecoveredTemperatureRenderRequest;

// The wheel of the request; mode 2 is hue_recovered_render_temperature_rgba
// with {size, flipY}. The standard wheel always has model +y at the top.
int32_t hue_recovered_render_picker_rgba(const HueRecoveredPickerRenderRequest* request, uint8_t* rgba,
                                         int32_t length);

// The temperature wheel: warm at the top row, cool at the bottom (swapped by flipY).
int32_t hue_recovered_render_temperature_rgba(const HueRecoveredTemperatureRenderRequest* request, uint8_t* rgba,
                                              int32_t length);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerRenderRequest) == 408,
                            "HueRecoveredPickerRenderRequest is 408 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRenderRequest, size) == 4, "render request.size at 4");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRenderRequest, flipY) == 8, "render request.flipY at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRenderRequest, compactStops) == 16,
                            "render request.compactStops at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRenderRequest, anchorCount) == 20,
                            "render request.anchorCount at 20");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRenderRequest, anchorPoints) == 24,
                            "render request.anchorPoints at 24");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRenderRequest, anchorColors) == 152,
                            "render request.anchorColors at 152");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredTemperatureRenderRequest) == 8,
                            "HueRecoveredTemperatureRenderRequest is 8 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredTemperatureRenderRequest, flipY) == 4,
                            "temperature render request.flipY at 4");
