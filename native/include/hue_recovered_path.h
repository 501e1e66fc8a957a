#pragma once

// Picker paths and frames: from the user's colour points on the wheel (up to
// 8 pickers), the control points, the gradient points laid along wheel-friendly
// paths between them, and a dense curve through the gradient points; a frame
// adds the display colour and CIE xy of every control and gradient point, on
// the standard wheel or on a registered special session.
//
// Outputs are written only on success (code 0).

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUE_RECOVERED_PATH_MAX_PICKERS 8
#define HUE_RECOVERED_PATH_MAX_CONTROL 8
#define HUE_RECOVERED_PATH_MAX_GRADIENT 32
#define HUE_RECOVERED_PATH_MAX_CURVE 256

// 168 bytes. The first 36 bytes are the path configuration.
typedef struct HueRecoveredPickerPathRequest {
    int32_t controlCount;    // control points: 2..5, any other value means 3
    int32_t maxPoints;       // cap (and, without `adaptive`, target) of the gradient point count
    int32_t distribution;    // 2 equal arc length, 1 longest segment first, other: even per segment
    int32_t curveMode;       // 0..7 (0 and above 7: the gradient points themselves)
    double curveDensity;     // samples per segment max(2, trunc(21 * density + 0.5))
    double adaptiveSpacing;  // gradient points per unit of path length, with `adaptive`
    int32_t adaptive;        // non-zero: the gradient count follows the path length
    int32_t pickerCount;     // 1..8
    HueRecoveredPoint pickers[HUE_RECOVERED_PATH_MAX_PICKERS];
} HueRecoveredPickerPathRequest;

// 4752 bytes. Unused entries of the three arrays are written as 0.
typedef struct HueRecoveredPickerPathResult {
    int32_t pickerCount;  // control points written
    int32_t gradientCount;
    int32_t curveCount;
    int32_t padding;      // never written
    HueRecoveredPoint pickers[HUE_RECOVERED_PATH_MAX_CONTROL];
    HueRecoveredPoint gradient[HUE_RECOVERED_PATH_MAX_GRADIENT];
    HueRecoveredPoint curve[HUE_RECOVERED_PATH_MAX_CURVE];
} HueRecoveredPickerPathResult;

// 184 bytes.
typedef struct HueRecoveredPickerFrameRequest {
    HueRecoveredPickerPathRequest path;
    int32_t special;           // non-zero: colours from the session named by sessionToken
    int32_t flipY;             // special sessions: non-zero negates y for the colour lookup
    const char* sessionToken;  // read only when `special` is set
} HueRecoveredPickerFrameRequest;

// 64 bytes: one control or gradient point with its colour.
typedef struct HueRecoveredPickerFrameColor {
    HueRecoveredPoint point;  // exactly as in the point lists
    double r;                 // display colour 0..1
    double g;
    double b;
    double reserved;  // always 0.0
    double x;         // CIE 1931 chromaticity of the colour
    double y;
} HueRecoveredPickerFrameColor;

// 7320 bytes. Unused list entries and colour records keep what the caller put
// there (allocate the record zero-filled).
typedef struct HueRecoveredPickerFrameResult {
    HueRecoveredPickerPathResult path;
    int32_t pickerColorCount;    // equals the control-point count
    int32_t gradientColorCount;  // equals the gradient count
    HueRecoveredPickerFrameColor pickerColors[HUE_RECOVERED_PATH_MAX_CONTROL];
    HueRecoveredPickerFrameColor gradientColors[HUE_RECOVERED_PATH_MAX_GRADIENT];
} HueRecoveredPickerFrameResult;

// 0 written; 1 a pointer is null; 2 pickerCount outside 1..8 or a number is not
// finite; 3 the path could not be built (or a point of it is not finite);
// 4 a list would exceed its capacity (8 control, 32 gradient, 256 curve
// points): the lists before it are written with their counts, the rest of the
// record is untouched.
int32_t hue_recovered_build_picker_path(const HueRecoveredPickerPathRequest* request,
                                        HueRecoveredPickerPathResult* result);

// As hue_recovered_build_picker_path, and 5 when `special` is set and the token
// names no registered session. With 4 or 5 the point lists written so far stay
// written and no colour is written.
int32_t hue_recovered_build_picker_frame(const HueRecoveredPickerFrameRequest* request,
                                         HueRecoveredPickerFrameResult* result);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerPathRequest) == 168, "HueRecoveredPickerPathRequest is 168 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerPathRequest, curveDensity) == 16, "path request.curveDensity at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerPathRequest, adaptive) == 32, "path request.adaptive at 32");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerPathRequest, pickerCount) == 36, "path request.pickerCount at 36");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerPathRequest, pickers) == 40, "path request.pickers at 40");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerPathResult) == 4752, "HueRecoveredPickerPathResult is 4752 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerPathResult, pickers) == 16, "path result.pickers at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerPathResult, gradient) == 144, "path result.gradient at 144");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerPathResult, curve) == 656, "path result.curve at 656");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerFrameRequest) == 184, "HueRecoveredPickerFrameRequest is 184 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameRequest, special) == 168, "frame request.special at 168");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameRequest, flipY) == 172, "frame request.flipY at 172");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameRequest, sessionToken) == 176,
                            "frame request.sessionToken at 176");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerFrameColor) == 64, "HueRecoveredPickerFrameColor is 64 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameColor, r) == 16, "frame colour.r at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameColor, reserved) == 40, "frame colour.reserved at 40");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameColor, x) == 48, "frame colour.x at 48");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerFrameResult) == 7320, "HueRecoveredPickerFrameResult is 7320 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameResult, pickerColorCount) == 4752,
                            "frame result.pickerColorCount at 4752");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameResult, gradientColorCount) == 4756,
                            "frame result.gradientColorCount at 4756");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameResult, pickerColors) == 4760,
                            "frame result.pickerColors at 4760");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerFrameResult, gradientColors) == 5272,
                            "frame result.gradientColors at 5272");
