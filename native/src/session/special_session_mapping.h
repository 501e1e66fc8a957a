#pragma once

// Colour to point on a session's wheel: a deterministic search around the
// rim, with a radius search per angle that inverts the session colour model.

#include "session/special_session.h"

namespace hue_recovered {

// False when the descriptor has no dominant colours or no candidate scores.
bool SolveDescriptorDisplayPointFromRgb(const SpecialSessionDescriptor& descriptor, const Rgb& target, Point2d* out);

// The multi-colour search: 96 (or more) rim angles, then four refining rounds.
bool SolveDescriptorDisplayPointDeterministic(const SpecialSessionDescriptor& descriptor, const Rgb& target,
                                              const Xy& targetXy, Point2d* out);

// Radius in [0, 1] along the ray whose rim colour is `edge` at which the
// session model comes closest to `target` (by lightness for greys, by chroma
// for saturated targets).
double SolveSpecialRadiusForTargetRgb(const SpecialSessionDescriptor& descriptor, const Rgb& target, const Rgb& edge);

}  // namespace hue_recovered
