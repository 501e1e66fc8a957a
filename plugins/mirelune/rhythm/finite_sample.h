#pragma once

#include <cmath>

namespace mirelune {

// Audio from outside may carry NaN or infinities; they count as silence.
inline float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace mirelune
