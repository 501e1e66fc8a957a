/*
 * Projects room points linearly onto the drawing and inverts that projection for drags. Floor
 * coordinates x and y feed both u and v, while z only moves v upwards, so the floor and height
 * inverses are separate functions.
 */
#include "features/entertainment_space/models/isometric_projection.h"

namespace quorvel::IsometricProjection {

IsometricPoint projectNormalized(const Vector3D& p)
{
    return {kHorizontalScale * (p.x + p.y) + kHorizontalOffset,
            kVerticalFloorScale * (p.x - p.y) + kVerticalOffset - kHeightScale * p.z};
}

IsometricPoint project(const Vector3D& point, double width, double height)
{
    const IsometricPoint n = projectNormalized(point);
    return {n.u * width, n.v * height};
}

Vector3D unprojectPlanarDelta(double dx, double dy, double width, double height)
{
    if (!(width > 0) || !(height > 0))
        return {};
    const double a = (dx / width) / kHorizontalScale;
    const double b = (dy / height) / kVerticalFloorScale;
    // Solves a = x + y and b = x − y for the floor: for example, a = 0.6 and b = 0.2 give x = 0.4
    // and y = 0.2.
    return {(a + b) / 2, (a - b) / 2, 0};
}

double unprojectHeightDelta(double dy, double height)
{
    if (!(height > 0))
        return 0;
    return -(dy / height) / kHeightScale;
}

}  // namespace quorvel::IsometricProjection
