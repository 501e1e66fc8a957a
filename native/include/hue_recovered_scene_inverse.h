#pragma once

// Placing a scene's colours on the standard wheel: the scene inverse finds
// the point whose colour comes closest to a stored chromaticity and display
// colour at once; discrete points places up to five colours and keeps their
// markers apart. Points are returned in the display frame (y down).

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUE_RECOVERED_SCENE_INVERSE_MAX_CANDIDATES 16
// Cells per axis of either search grid; the application uses 72, 220 and 320.
#define HUE_RECOVERED_SCENE_INVERSE_MAX_RESOLUTION 512
#define HUE_RECOVERED_DISCRETE_MAX_ITEMS 5

// Candidate kinds.
#define HUE_RECOVERED_SCENE_INVERSE_XY 0
#define HUE_RECOVERED_SCENE_INVERSE_DISPLAY_RGB 1
#define HUE_RECOVERED_SCENE_INVERSE_SEED 2
#define HUE_RECOVERED_SCENE_INVERSE_REFINED_SEED 5
#define HUE_RECOVERED_SCENE_INVERSE_GRID_SAMPLE 6
#define HUE_RECOVERED_SCENE_INVERSE_REFINED_GRID_SAMPLE 7

// 88 bytes.
typedef struct HueRecoveredStandardSceneInverseRequest {
    double x;  // target CIE 1931 chromaticity
    double y;
    double r;  // target display colour, each clamped to 0..1
    double g;
    double b;
    int32_t flipY;
    int32_t refineRadius;      // local search radius in cells; below 1: off
    int32_t refineResolution;  // local grid cells across the wheel's diameter; below 1 means 1
    int32_t padding;
    double xyWeight;
    double hueWeight;
    double radiusWeight;
    int32_t gridResolution;  // coarse grid cells per axis; 1 or less: off
    int32_t gridTopCount;    // coarse samples kept and refined; 0 or less: off; above 16 means 16
} HueRecoveredStandardSceneInverseRequest;

// 96 bytes.
typedef struct HueRecoveredStandardSceneInverseCandidate {
    uint32_t kind;  // HUE_RECOVERED_SCENE_INVERSE_*
    int32_t rank;   // coarse-grid rank for the grid kinds, else 0
    HueRecoveredPoint point;  // display frame
    HueRecoveredPoint xy;     // chromaticity of the point's colour
    double r;                 // display colour of the point
    double g;
    double b;
    double reserved;  // 0.0
    double cost;
    double rgbError;  // squared distance to the clamped target colour
    double xyError;   // squared distance to the target chromaticity
} HueRecoveredStandardSceneInverseCandidate;

// 1544 bytes.
typedef struct HueRecoveredStandardSceneInverseResult {
    uint32_t count;     // 1..16 on success
    int32_t bestIndex;  // lowest cost, the earliest among equals
    HueRecoveredStandardSceneInverseCandidate candidates[HUE_RECOVERED_SCENE_INVERSE_MAX_CANDIDATES];
} HueRecoveredStandardSceneInverseResult;

// 48 bytes.
typedef struct HueRecoveredDiscreteColorItem {
    double x;  // CIE 1931 chromaticity
    double y;
    double r;  // display colour, read when hasColor is set
    double g;
    double b;
    int32_t hasColor;
    int32_t padding;
} HueRecoveredDiscreteColorItem;

// 264 bytes.
typedef struct HueRecoveredDiscreteColorsRequest {
    int32_t count;  // above 5 means 5
    int32_t padding0;
    HueRecoveredDiscreteColorItem items[HUE_RECOVERED_DISCRETE_MAX_ITEMS];
    double minDistance;  // wanted separation, clamped to 0.02..0.45 (else 0.14)
    int32_t flipY;
    int32_t padding1;
} HueRecoveredDiscreteColorsRequest;

// 88 bytes.
typedef struct HueRecoveredDiscretePointsResult {
    int32_t count;
    int32_t padding;
    HueRecoveredPoint points[HUE_RECOVERED_DISCRETE_MAX_ITEMS];
} HueRecoveredDiscretePointsResult;

// 0 written; 1 a pointer is null; 2 the target chromaticity has no wheel point
// (or a chromaticity or weight is not finite, or gridResolution or
// refineResolution is above HUE_RECOVERED_SCENE_INVERSE_MAX_RESOLUTION); 3 the target colour has no
// wheel point (or is not finite); 4 no seed point for the target colour.
int32_t hue_recovered_picker_standard_scene_inverse(const HueRecoveredStandardSceneInverseRequest* request,
                                                    HueRecoveredStandardSceneInverseResult* result);

// 0 written (an item that cannot be placed goes to the centre); 1 a pointer
// is null.
int32_t hue_recovered_picker_discrete_colors_to_points(const HueRecoveredDiscreteColorsRequest* request,
                                                       HueRecoveredDiscretePointsResult* result);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredStandardSceneInverseRequest) == 88,
                            "HueRecoveredStandardSceneInverseRequest is 88 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseRequest, flipY) == 40, "inverse.flipY at 40");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseRequest, refineResolution) == 48,
                            "inverse.refineResolution at 48");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseRequest, xyWeight) == 56, "inverse.xyWeight at 56");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseRequest, gridResolution) == 80,
                            "inverse.gridResolution at 80");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseRequest, gridTopCount) == 84,
                            "inverse.gridTopCount at 84");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredStandardSceneInverseCandidate) == 96,
                            "HueRecoveredStandardSceneInverseCandidate is 96 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseCandidate, point) == 8, "candidate.point at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseCandidate, xy) == 24, "candidate.xy at 24");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseCandidate, r) == 40, "candidate.r at 40");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseCandidate, cost) == 72, "candidate.cost at 72");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseCandidate, xyError) == 88,
                            "candidate.xyError at 88");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredStandardSceneInverseResult) == 1544,
                            "HueRecoveredStandardSceneInverseResult is 1544 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredStandardSceneInverseResult, candidates) == 8,
                            "inverse result.candidates at 8");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredDiscreteColorItem) == 48, "HueRecoveredDiscreteColorItem is 48 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredDiscreteColorItem, hasColor) == 40, "item.hasColor at 40");
HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredDiscreteColorsRequest) == 264,
                            "HueRecoveredDiscreteColorsRequest is 264 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredDiscreteColorsRequest, items) == 8, "discrete.items at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredDiscreteColorsRequest, minDistance) == 248,
                            "discrete.minDistance at 248");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredDiscreteColorsRequest, flipY) == 256, "discrete.flipY at 256");
HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredDiscretePointsResult) == 88, "HueRecoveredDiscretePointsResult is 88 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredDiscretePointsResult, points) == 8, "discrete result.points at 8");
