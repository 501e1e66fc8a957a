#pragma once

// Wheel PNG files written by one background worker. generate_async returns at
// once; is_file_ready tells, per path, whether the file is pending, ready or
// failed. A file at the path is always whole: it is written beside its final
// name and renamed over it.
//
// generate_async results: 0 accepted; -3 a bad argument (null or empty path,
// a path whose last component is empty, "." or "..", a null request, size
// outside 1..4096, anchor_count above 8, wheel_radius below 0); -4 the worker
// could not be started, or memory ran out, or 4096 paths are known and none
// of them is finished (a finished path is forgotten, oldest first, to make
// room; it then reads -2). A relative path is resolved against the working
// folder at the time of the call. A request for a path that is still pending
// replaces the pending one: the newest request decides the file.
//
// is_file_ready results: 0 pending, 1 ready, -1 failed; -2 a path never given
// (or forgotten); -3 a null or empty path; -4 memory ran out.

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ASYNC_WHEEL_PNG_MAX_SIZE 4096

// Request of generate_async (416 bytes).
typedef struct GenerateAsyncRequest {
    int32_t size;              // width and height in pixels, 1..4096
    int32_t wheel_radius;      // radius of the visible disc in pixels, >= 0
    int32_t flip_y;            // handed to the renderer; non-zero flips vertically
    int32_t picker_setting_a;  // colour wheel: the render mode (0 standard, 1 anchor palette, 2 temperature)
    int32_t render_kind;       // 0 colour wheel, anything else the temperature wheel
    int32_t picker_setting_b;  // colour wheel: 1 draws the anchor palette from compact stops
    uint32_t anchor_count;     // anchors used, 0..8
    HueRecoveredPoint anchors[HUE_RECOVERED_MAX_ANCHORS];
    HueRecoveredAnchorRgb anchor_colors[HUE_RECOVERED_MAX_ANCHORS];
} GenerateAsyncRequest;

int32_t generate_async(const char* path, const GenerateAsyncRequest* request);
int32_t is_file_ready(const char* path);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(GenerateAsyncRequest) == 416, "GenerateAsyncRequest is 416 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(GenerateAsyncRequest, wheel_radius) == 4, "request.wheel_radius at 4");
HUE_RECOVERED_STATIC_ASSERT(offsetof(GenerateAsyncRequest, picker_setting_a) == 12, "request.picker_setting_a at 12");
HUE_RECOVERED_STATIC_ASSERT(offsetof(GenerateAsyncRequest, render_kind) == 16, "request.render_kind at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(GenerateAsyncRequest, picker_setting_b) == 20, "request.picker_setting_b at 20");
HUE_RECOVERED_STATIC_ASSERT(offsetof(GenerateAsyncRequest, anchor_count) == 24, "request.anchor_count at 24");
HUE_RECOVERED_STATIC_ASSERT(offsetof(GenerateAsyncRequest, anchors) == 32, "request.anchors at 32");
HUE_RECOVERED_STATIC_ASSERT(offsetof(GenerateAsyncRequest, anchor_colors) == 160, "request.anchor_colors at 160");
