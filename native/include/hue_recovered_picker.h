#pragma once

// The standard picker entry points: display point to CIE xy and to display
// colour (standard wheel, built-in special palette or a palette of up to 8
// anchors), and the inverse calls of the standard wheel.
//
// Every function returns HUE_RECOVERED_OK (0) on success, HUE_RECOVERED_ERROR_NULL
// (1) when a pointer is null, and writes its output only on success.

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Request of hue_recovered_picker_display_point_to_xy / _to_rgb (416 bytes).
typedef struct HueRecoveredPickerDisplayPointRequest {
    double x;             // display point x
    double y;             // display point y
    int32_t flipY;        // non-zero: special-palette requests negate y
    int32_t special;      // 0: standard wheel; non-zero: special palette
    int32_t anchorCount;  // used anchor slots; < 1 means none; at most 8 are read
    int32_t padding;
    HueRecoveredPoint anchorPoints[HUE_RECOVERED_MAX_ANCHORS];      // model frame
    HueRecoveredAnchorRgb anchorColors[HUE_RECOVERED_MAX_ANCHORS];
} HueRecoveredPickerDisplayPointRequest;

// Request of hue_recovered_picker_xy_to_display_point (24 bytes).
typedef struct HueRecoveredPickerXyRequest {
    double x;       // CIE x
    double y;       // CIE y
    int32_t flipY;  // with seed set: negate the result's y
    int32_t seed;   // non-zero: seed solver, special-palette orientation of the result
} HueRecoveredPickerXyRequest;

// Request of hue_recovered_picker_display_rgb_to_point (32 bytes).
typedef struct HueRecoveredPickerDisplayRgbRequest {
    double r;         // display red 0..1
    double g;         // display green 0..1
    double b;         // display blue 0..1
    int32_t flipY;    // does not change the result
    int32_t special;  // must be 0
} HueRecoveredPickerDisplayRgbRequest;

// CIE xy chromaticity shown at a display point. 0 or 1.
int32_t hue_recovered_picker_display_point_to_xy(const HueRecoveredPickerDisplayPointRequest* request,
                                                 HueRecoveredPoint* out);

// Display colour (0..1) shown at a display point. 0 or 1.
int32_t hue_recovered_picker_display_point_to_rgb(const HueRecoveredPickerDisplayPointRequest* request,
                                                  HueRecoveredPickerRgbResult* out);

// Display point of the standard wheel for a CIE xy chromaticity.
// 0, 1, or 2 when no point is found.
int32_t hue_recovered_picker_xy_to_display_point(const HueRecoveredPickerXyRequest* request,
                                                 HueRecoveredPoint* out);

// Display point of the standard wheel that shows a display colour.
// 0, 1, 2 when `special` is set, 3 when no point is found.
int32_t hue_recovered_picker_display_rgb_to_point(const HueRecoveredPickerDisplayRgbRequest* request,
                                                  HueRecoveredPoint* out);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerDisplayPointRequest) == 416,
                            "HueRecoveredPickerDisplayPointRequest is 416 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayPointRequest, y) == 8, "request.y at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayPointRequest, flipY) == 16,
                            "request.flipY at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayPointRequest, special) == 20,
                            "request.special at 20");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayPointRequest, anchorCount) == 24,
                            "request.anchorCount at 24");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayPointRequest, anchorPoints) == 32,
                            "request.anchorPoints at 32");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayPointRequest, anchorColors) == 160,
                            "request.anchorColors at 160");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerXyRequest) == 24, "HueRecoveredPickerXyRequest is 24 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerXyRequest, flipY) == 16, "xy request.flipY at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerXyRequest, seed) == 20, "xy request.seed at 20");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerDisplayRgbRequest) == 32,
                            "HueRecoveredPickerDisplayRgbRequest is 32 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayRgbRequest, b) == 16, "rgb request.b at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayRgbRequest, flipY) == 24,
                            "rgb request.flipY at 24");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerDisplayRgbRequest, special) == 28,
                            "rgb request.special at 28");
