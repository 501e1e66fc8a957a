#pragma once

#include <QHashFunctions>
#include <QList>
#include <QPointF>

namespace quorvel {

// The connecting curve between a wheel's colour points, in unit-disc
// coordinates: its end points and the points it is drawn through (possibly
// none, then it is the straight line between its ends). Equality follows the
// point order.
struct BezierCurve {
    QPointF start;
    QPointF end;
    QList<QPointF> points;

    friend bool operator==(const BezierCurve&, const BezierCurve&) = default;
};

inline size_t qHash(const BezierCurve& curve, size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, ::qHash(curve.start.x()));
    seed = combine(seed, ::qHash(curve.start.y()));
    seed = combine(seed, ::qHash(curve.end.x()));
    seed = combine(seed, ::qHash(curve.end.y()));
    for (const QPointF& point : curve.points) {
        seed = combine(seed, ::qHash(point.x()));
        seed = combine(seed, ::qHash(point.y()));
    }
    return seed;
}

} // namespace quorvel
