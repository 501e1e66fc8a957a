#pragma once

// The standard-scene inverse: the wheel point whose colour comes closest to a
// target chromaticity and display colour at once, chosen among scored
// candidates (the plain inverses, their seed, local grid refinements and an
// optional coarse grid over the wheel).

#include <cstdint>

#include "hue_recovered_scene_inverse.h"
#include "picker/color_types.h"
#include "picker/standard_visual_palette.h"

namespace hue_recovered {

// A scored wheel point, in the model frame (y up).
struct SceneInverseCandidate {
    uint32_t kind = 0;
    int32_t rank = 0;
    Point2d point;
    Xy xy;
    Rgb rgb;
    double cost = 0.0;
    double rgbError = 0.0;
    double xyError = 0.0;
};

// What the cost of a point is measured against.
struct SceneInverseTarget {
    Xy xy;
    Rgb rgb;             // clamped to 0..1
    double seedHue = 0.0;     // turns
    double seedRadius = 0.0;
    double xyWeight = 0.0;
    double hueWeight = 0.0;
    double radiusWeight = 0.0;
    int32_t refineRadius = 0;
    int32_t refineResolution = 1;
};

SceneInverseCandidate EvaluateSceneInverseCandidate(const StandardVisualPaletteModel& model,
                                                    const SceneInverseTarget& target, const Point2d& q);

// The local grid search around `start`; the result carries `kind` and `rank`.
SceneInverseCandidate RefineStandardSceneInverseCandidate(const StandardVisualPaletteModel& model, uint32_t kind,
                                                          int32_t rank, const Point2d& start,
                                                          const SceneInverseTarget& target);

// Solves the request into `result` (written whole); 0 or the export's code.
int32_t SolveStandardSceneInverse(const HueRecoveredStandardSceneInverseRequest& request,
                                  HueRecoveredStandardSceneInverseResult* result);

// Separated wheel points of up to five colours, written whole into `result`.
void PlaceDiscreteColors(const HueRecoveredDiscreteColorsRequest& request, HueRecoveredDiscretePointsResult* result);

}  // namespace hue_recovered
