#pragma once

// Descriptor exports: the data a wheel is drawn from, copied into flat
// caller-owned records, for a registered special session and for the
// standard wheel. Array slots beyond the written counts are 0.

#include "hue_recovered_records.h"
#include "hue_recovered_special_session.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUE_RECOVERED_SESSION_EDGE_LAB_COUNT 96
#define HUE_RECOVERED_STANDARD_ANCHOR_COUNT 6
#define HUE_RECOVERED_STANDARD_RING_COUNT 144
#define HUE_RECOVERED_STANDARD_CHROMA_CURVE_COUNT 13
#define HUE_RECOVERED_SPECIAL_RADIAL_CURVE_COUNT 11

// An Oklab colour.
typedef struct HueRecoveredOklab {
    double L;
    double a;
    double b;
} HueRecoveredOklab;

// A registered session (3568 bytes). `session` has the registration layout:
// version 2, the caller's token pointer echoed, the synthesized anchors and
// rim (at most 8 each).
typedef struct HueRecoveredSpecialSessionRuntimeDescriptor {
    HueRecoveredSpecialSessionDescriptor session;
    int32_t sectorCount;  // one sector per dominant colour, at most 8
    int32_t padding0;
    double sectorCenter01[HUE_RECOVERED_MAX_ANCHORS];  // rim position, turns
    HueRecoveredAnchorRgb sectorEdgeRgb[HUE_RECOVERED_MAX_ANCHORS];
    double sectorBlendPrev01[HUE_RECOVERED_MAX_ANCHORS];  // blend width toward the previous sector, turns
    double sectorBlendNext01[HUE_RECOVERED_MAX_ANCHORS];  // blend width toward the next sector, turns
    uint32_t edgeCount;
    int32_t padding1;
    HueRecoveredOklab edgeLab[HUE_RECOVERED_SESSION_EDGE_LAB_COUNT];  // the rim sampled at k / 96
} HueRecoveredSpecialSessionRuntimeDescriptor;

// The standard wheel (5312 bytes).
typedef struct HueRecoveredStandardWheelDescriptor {
    int32_t version;      // 2
    int32_t anchorCount;  // 6
    HueRecoveredPoint anchorPoints[HUE_RECOVERED_STANDARD_ANCHOR_COUNT];  // display frame (y down)
    HueRecoveredAnchorRgb anchorColors[HUE_RECOVERED_STANDARD_ANCHOR_COUNT];
    int32_t ringCount;  // 144
    int32_t padding0;
    HueRecoveredAnchorRgb ring[HUE_RECOVERED_STANDARD_RING_COUNT];  // rim colours at k / 144 turns
    int32_t chromaCurveCount;  // 13
    int32_t padding1;
    HueRecoveredPoint chromaCurve[HUE_RECOVERED_STANDARD_CHROMA_CURVE_COUNT];
    int32_t radialCurveCount;  // 11
    int32_t padding2;
    HueRecoveredPoint radialCurve[HUE_RECOVERED_SPECIAL_RADIAL_CURVE_COUNT];
} HueRecoveredStandardWheelDescriptor;

// 0 written; 1 token null, out null or token empty; 2 no session under the
// token (out untouched). Failures print a line to standard error.
int32_t hue_recovered_special_session_get_descriptor(const char* token,
                                                     HueRecoveredSpecialSessionRuntimeDescriptor* out);

// 0 written; 1 out null; 2 an anchor colour failed; 3 a ring colour failed
// (for 2 and 3 the record is left partly written).
int32_t hue_recovered_standard_wheel_get_descriptor(HueRecoveredStandardWheelDescriptor* out);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredOklab) == 24, "HueRecoveredOklab is 24 bytes");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredSpecialSessionRuntimeDescriptor) == 3568,
                            "HueRecoveredSpecialSessionRuntimeDescriptor is 3568 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionRuntimeDescriptor, sectorCount) == 800,
                            "runtime descriptor.sectorCount at 800");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionRuntimeDescriptor, sectorCenter01) == 808,
                            "runtime descriptor.sectorCenter01 at 808");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionRuntimeDescriptor, sectorEdgeRgb) == 872,
                            "runtime descriptor.sectorEdgeRgb at 872");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionRuntimeDescriptor, sectorBlendPrev01) == 1128,
                            "runtime descriptor.sectorBlendPrev01 at 1128");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionRuntimeDescriptor, sectorBlendNext01) == 1192,
                            "runtime descriptor.sectorBlendNext01 at 1192");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionRuntimeDescriptor, edgeCount) == 1256,
                            "runtime descriptor.edgeCount at 1256");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpecialSessionRuntimeDescriptor, edgeLab) == 1264,
                            "runtime descriptor.edgeLab at 1264");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredStandardWheelDescriptor) == 5312,
                            "HueRecoveredStandardWheelDescriptor is 5312 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, anchorPoints) == 8,
                            "standard descriptor.anchorPoints at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, anchorColors) == 104,
                            "standard descriptor.anchorColors at 104");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, ringCount) == 296,
                            "standard descriptor.ringCount at 296");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, ring) == 304,
                            "standard descriptor.ring at 304");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, chromaCurveCount) == 4912,
                            "standard descriptor.chromaCurveCount at 4912");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, chromaCurve) == 4920,
                            "standard descriptor.chromaCurve at 4920");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, radialCurveCount) == 5128,
                            "standard descriptor.radialCurveCount at 5128");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardWheelDescriptor, radialCurve) == 5136,
                            "standard descriptor.radialCurve at 5136");
