/*
 * Keeps CIE xy points inside a red-green-blue triangle. isInGamut decides membership from
 * barycentric weights. constrain returns an inside point unchanged; otherwise it projects the
 * point onto each of the three edges and keeps the nearest projection.
 */
#include "core/color/gamut_constrainer.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

QPointF closestOnSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = ab.x() * ab.x() + ab.y() * ab.y();
    // Projection parameter along the edge from a to b. A zero-length edge gives t = 0, so the
    // result is a instead of a division by zero.
    double t = lengthSquared > 0.0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / lengthSquared : 0.0;
    // Clamping keeps the result on the segment: for a = (0,0), b = (1,0) and p = (2,1), t is 2,
    // clamped to 1, which gives b.
    t = std::clamp(t, 0.0, 1.0);
    return {a.x() + t * ab.x(), a.y() + t * ab.y()};
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

bool GamutConstrainer::isInGamut(QPointF p) const
{
    const QPointF& p0 = m_triangle[0];
    const QPointF& p1 = m_triangle[1];
    const QPointF& p2 = m_triangle[2];
    // Barycentric test; the terms keep this order so that points on an edge
    // land on the same side every time.
    const double area2 = -p1.y() * p2.x() + p0.y() * (p2.x() - p1.x()) + p0.x() * (p1.y() - p2.y()) + p1.x() * p2.y();
    const double k = 1.0 / area2;
    const double s = k * (p0.y() * p2.x() - p0.x() * p2.y() + (p2.y() - p0.y()) * p.x() + (p0.x() - p2.x()) * p.y());
    const double t = k * (p0.x() * p1.y() - p0.y() * p1.x() + (p0.y() - p1.y()) * p.x() + (p1.x() - p0.x()) * p.y());
    return s >= 0.0 && t >= 0.0 && s + t <= 1.0;
}

QPointF GamutConstrainer::constrain(QPointF p) const
{
    if (isInGamut(p))
        return p;
    const QPointF redGreen = closestOnSegment(p, m_triangle[0], m_triangle[1]);
    const QPointF greenBlue = closestOnSegment(p, m_triangle[1], m_triangle[2]);
    const QPointF blueRed = closestOnSegment(p, m_triangle[2], m_triangle[0]);
    const double d0 = distance(p, redGreen);
    const double d1 = distance(p, greenBlue);
    const double d2 = distance(p, blueRed);
    // The <= comparisons settle equal distances in edge order; for example, a point equally far
    // from all three edges gets the red-green projection.
    if (d0 <= d1 && d0 <= d2)
        return redGreen;
    if (d1 <= d0 && d1 <= d2)
        return greenBlue;
    return blueRed;
}

} // namespace quorvel
