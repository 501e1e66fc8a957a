#pragma once

// Records shared by several function sets of the picker engine. All records
// are caller-owned, fixed-size plain data with natural alignment; their sizes
// and offsets are part of the interface (callers build them byte for byte).

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define HUE_RECOVERED_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define HUE_RECOVERED_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result codes shared by every export of the engine; codes from 3 upward mean
// something specific to the function that returns them.
#define HUE_RECOVERED_OK 0
#define HUE_RECOVERED_ERROR_NULL 1
#define HUE_RECOVERED_ERROR_INVALID 2

// Largest number of anchors a request carries.
#define HUE_RECOVERED_MAX_ANCHORS 8

// A wheel point (unit disc) or a CIE 1931 chromaticity, as each function says.
typedef struct HueRecoveredPoint {
    double x;
    double y;
} HueRecoveredPoint;

// A display (sRGB-encoded) colour, channels 0..1.
typedef struct HueRecoveredPickerRgbResult {
    double r;
    double g;
    double b;
} HueRecoveredPickerRgbResult;

// One anchor colour; `reserved` is never read (callers write 0.0).
typedef struct HueRecoveredAnchorRgb {
    double r;
    double g;
    double b;
    double reserved;
} HueRecoveredAnchorRgb;

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPoint) == 16, "HueRecoveredPoint is 16 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPoint, x) == 0, "HueRecoveredPoint.x at 0");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPoint, y) == 8, "HueRecoveredPoint.y at 8");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPickerRgbResult) == 24,
                            "HueRecoveredPickerRgbResult is 24 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRgbResult, g) == 8,
                            "HueRecoveredPickerRgbResult.g at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPickerRgbResult, b) == 16,
                            "HueRecoveredPickerRgbResult.b at 16");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredAnchorRgb) == 32, "HueRecoveredAnchorRgb is 32 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredAnchorRgb, b) == 16, "HueRecoveredAnchorRgb.b at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredAnchorRgb, reserved) == 24,
                            "HueRecoveredAnchorRgb.reserved at 24");
