#pragma once

// Special palette sessions: a colour wheel drawn from a caller's own palette,
// registered once under a text token ("special-session:v1:" and the palette's
// stop tokens joined by "|") and then mapped by that token.
//
// Registrations live in a process-wide registry for the rest of the run; a
// token names fixed content, so registering it again replaces its wheel.
// Registration and the descriptor export write diagnostic lines to standard
// error; the mapping calls print nothing. Outputs are written only on success.

#include "hue_recovered_picker.h"
#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Registration request (800 bytes).
typedef struct HueRecoveredSpecialSessionDescriptor {
    int32_t version;  // the application writes 2; not read
    int32_t padding0;
    const char* token;  // NUL-terminated session token
    int32_t anchorCount;  // anchors used: min(anchorCount, 8); none when < 1
    int32_t padding1;
    HueRecoveredPoint anchorPoints[HUE_RECOVERED_MAX_ANCHORS];
    HueRecoveredAnchorRgb anchorColors[HUE_RECOVERED_MAX_ANCHORS];
    int32_t rimCount;  // rim entries used: min(rimCount, 8); none when < 1
    int32_t padding2;
    HueRecoveredPoint rimPoints[HUE_RECOVERED_MAX_ANCHORS];
    HueRecoveredAnchorRgb rimColors[HUE_RECOVERED_MAX_ANCHORS];
} HueRecoveredSpecialSessionDescriptor;

// A point of a session's wheel (32 bytes).
typedef struct HueRecoveredSpecialSessionPointRequest {
    const char* token;
    double x;
    double y;
    int32_t flipY;  // non-zero: y is negated before use
    int32_t padding;
} HueRecoveredSpecialSessionPointRequest;

// A chromaticity to place on a session's wheel (64 bytes).
typedef struct HueRecoveredSpecialSessionInverseRequest {
    const char* token;
    double x;       // CIE x
    double y;       // CIE y
    int32_t flipY;  // non-zero: the result's y is negated
    int32_t padding;
    double reserved[3];       // not read
    int32_t reservedInt[2];   // not read
} HueRecoveredSpecialSessionInverseRequest;

// Registers (or replaces) the session named by request->token.
// 0 stored; 1 request or token null, or token empty; 2 a used anchor or rim
// value is not a finite number.
int32_t hue_recovered_special_session_upsert(const HueRecoveredSpecialSessionDescriptor* request);

// CIE xy / display colour of the session's wheel at a display point.
// 0 written; 1 request or out null; 2 token null, empty or not registered,
// or the point is not finite.
int32_t hue_recovered_special_session_display_point_to_xy(const HueRecoveredSpecialSessionPointRequest* request,
                                                          HueRecoveredPoint* outXy);
int32_t hue_recovered_special_session_display_point_to_rgb(const HueRecoveredSpecialSessionPointRequest* request,
                                                           HueRecoveredPickerRgbResult* out);

// Display point of the session's wheel that best shows a chromaticity.
// 0 written; 1 request or out null; 2 token null, empty or not registered,
// the chromaticity is not finite, or no point is found.
int32_t hue_recovered_special_session_xy_to_display_point(const HueRecoveredSpecialSessionInverseRequest* request,
                                                          HueRecoveredPoint* outPoint);

// Display point of the session's wheel that best shows a display colour
// (channels clamped to 0..1; `special` is not read).
// 0 written; 1 token, request or out null, or token empty; 2 not registered;
// 3 no point found (also for a colour that is not finite).
int32_t hue_recovered_special_session_display_rgb_to_point(const char* token,
                                                           const HueRecoveredPickerDisplayRgbRequest* request,
                                                           HueRecoveredPoint* outPoint);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(void*) == 8, "the session records carry 64-bit pointers");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredSpecialSessionDescriptor) == 800,
                            "HueRecoveredSpecialSessionDescriptor is 800 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionDescriptor, token) == 8, "descriptor.token at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionDescriptor, anchorCount) == 16,
                            "descriptor.anchorCount at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionDescriptor, anchorPoints) == 24,
                            "descriptor.anchorPoints at 24");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionDescriptor, anchorColors) == 152,
                            "descriptor.anchorColors at 152");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionDescriptor, rimCount) == 408,
                            "descriptor.rimCount at 408");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionDescriptor, rimPoints) == 416,
                            "descriptor.rimPoints at 416");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionDescriptor, rimColors) == 544,
                            "descriptor.rimColors at 544");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredSpecialSessionPointRequest) == 32,
                            "HueRecoveredSpecialSessionPointRequest is 32 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionPointRequest, x) == 8, "point request.x at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionPointRequest, flipY) == 24,
                            "point request.flipY at 24");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredSpecialSessionInverseRequest) == 64,
                            "HueRecoveredSpecialSessionInverseRequest is 64 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionInverseRequest, flipY) == 24,
                            "inverse request.flipY at 24");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionInverseRequest, reserved) == 32,
                            "inverse request.reserved at 32");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionInverseRequest, reservedInt) == 56,
                            "inverse request.reservedInt at 56");
