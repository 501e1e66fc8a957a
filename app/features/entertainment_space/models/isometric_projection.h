#pragma once

#include "features/entertainment_space/models/vector3d.h"

namespace quorvel {

// A position on the room drawing: normalised (0..1 across its width and
// height) or in canvas pixels.
struct IsometricPoint {
    double u = 0;
    double v = 0;
};

// Maps room points onto the isometric room drawing and drags on the drawing
// back into room movements. The constants fit the room pictures.
namespace IsometricProjection {

inline constexpr double kHorizontalScale = 0.25;
inline constexpr double kHorizontalOffset = 0.5;
inline constexpr double kVerticalFloorScale = 0.1249324942791762;
inline constexpr double kVerticalOffset = 0.4999977116704806;
inline constexpr double kHeightScale = 0.25013272311212814;

IsometricPoint projectNormalized(const Vector3D& point);
IsometricPoint project(const Vector3D& point, double width, double height);
// The floor movement whose projection is exactly (dx, dy) pixels; zero on an
// empty canvas.
Vector3D unprojectPlanarDelta(double dx, double dy, double width, double height);
// The height change of a vertical drag of dy pixels; zero on an empty canvas.
double unprojectHeightDelta(double dy, double height);

}  // namespace IsometricProjection

}  // namespace quorvel
