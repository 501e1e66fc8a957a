// Scatter layout: every colour is its own bubble where its colour lies on
// the standard wheel, kept a minimum distance from the others. Points the
// user placed stay; the engine's placements are pushed apart.

#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"

#include "core/color/hue_cpp_picker_mapper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {
namespace {

// Minimum spacing in pixels, turned into unit-disc distance by dividing by the wheel radius: a
// radius of 300 gives 0.15, a radius of 50 gives 0.9, which is clamped to 0.45, and a radius of
// 2000 gives 0.0225.
constexpr double kScatterDistancePx = 45.0;
constexpr double kMinScatterDistance = 0.02;
constexpr double kMaxScatterDistance = 0.45;
// Used when the wheel has no radius yet, as there are no pixels to convert.
constexpr double kUnlaidScatterDistance = 0.16;
// Slightly above 1, so a saved point that sits on the rim after rounding still counts as kept.
constexpr double kPersistedRadius = 1.000001;
// Engine points pushed past this radius are pulled back along their ray.
constexpr double kScatterRim = 0.96;
constexpr int kSeparationPasses = 8;
// Each pass closes 55% of a pair's shortfall on each side that may move.
constexpr double kPushShare = 0.55;
// π(3 − √5): spreads coincident points in directions that never repeat.
constexpr double kGoldenAngle = 2.399963229728653;

} // namespace

double ColorWheelViewController::scatterMinimumDistance(double wheelRadius)
{
    // A radius of zero or less would divide by zero, so the fixed unplaced distance is used
    // instead.
    const double distance = wheelRadius > 0.0 ? kScatterDistancePx / wheelRadius : kUnlaidScatterDistance;
    return std::clamp(distance, kMinScatterDistance, kMaxScatterDistance);
}

bool ColorWheelViewController::hasFinitePersistedNormalizedPoint(const DeviceColorValue& deviceColor)
{
    // A saved point counts only when it exists, both coordinates are finite and it lies within the
    // unit disc plus rounding slack; anything else is recomputed by the engine.
    const auto& point = deviceColor.normalizedPoint();
    if (!point || !std::isfinite(point->x()) || !std::isfinite(point->y()))
        return false;
    return std::hypot(point->x(), point->y()) <= kPersistedRadius;
}

QPointF ColorWheelViewController::clampScatterPoint(QPointF point)
{
    const double r = std::hypot(point.x(), point.y());
    // A non-finite radius is returned unchanged rather than scaled by a NaN factor; for example
    // (1, 0) becomes (0.96, 0).
    if (!std::isfinite(r) || r <= kScatterRim)
        return point;
    return point * (kScatterRim / r);
}

// Displacements from all too-close pairs are summed first and applied together, so the pair order
// gives no bias; at most eight passes run.
void ColorWheelViewController::separateRecoveredScatterPoints(const QList<bool>& persisted, QList<QPointF>& points,
                                                              double minDistance)
{
    const qsizetype n = points.size();
    for (int pass = 0; pass < kSeparationPasses; ++pass) {
        QList<QPointF> displacement(n, QPointF(0.0, 0.0));
        bool moved = false;
        for (qsizetype i = 0; i < n; ++i) {
            for (qsizetype j = i + 1; j < n; ++j) {
                const QPointF d = points[j] - points[i];
                const double distance = std::hypot(d.x(), d.y());
                // Two saved points are never moved. If only one of a pair is saved, only the other
                // moves. For example, with minDistance 0.15 and gap 0.05, the free point moves
                // 0.055 per pass.
                if (distance >= minDistance || (persisted[i] && persisted[j]))
                    continue;
                // Coincident points have no direction, so the angle is built from the pair's
                // indices; different pairs are pushed different ways.
                const double angle = distance > 1e-6 ? std::atan2(d.y(), d.x())
                                                     : double(i) * kGoldenAngle + double(j) * std::numbers::pi / double(n);
                const double push = (minDistance - distance) * kPushShare;
                const QPointF p(std::cos(angle) * push, std::sin(angle) * push);
                if (!persisted[i])
                    displacement[i] -= p;
                if (!persisted[j])
                    displacement[j] += p;
                moved = true;
            }
        }
        // No pair was closer than minDistance, so later passes would change nothing.
        if (!moved)
            return;
        for (qsizetype k = 0; k < n; ++k) {
            if (!persisted[k])
                points[k] = clampScatterPoint(points[k] + displacement[k]);
        }
    }
}

QList<QPointF> ColorWheelViewController::mergeScatterPersistedAndRecoveredPoints(
    const QList<DeviceColorValue>& deviceColors, const QList<QPointF>& nativePoints, double minDistance)
{
    QList<bool> persisted;
    QList<QPointF> points;
    // Builds one point per device colour; when the engine returned fewer points, the missing ones
    // start at the centre.
    for (qsizetype i = 0; i < deviceColors.size(); ++i) {
        const bool kept = hasFinitePersistedNormalizedPoint(deviceColors[i]);
        persisted.append(kept);
        if (kept)
            points.append(*deviceColors[i].normalizedPoint());
        else
            points.append(i < nativePoints.size() ? nativePoints[i] : QPointF(0.0, 0.0));
    }
    separateRecoveredScatterPoints(persisted, points, minDistance);
    return points;
}

QList<PaletteDisplayValue> ColorWheelViewController::buildScatterDisplayValues(
    const QList<DeviceColorValue>& deviceColors, const QList<QColor>& preferredDisplayColors)
{
    // Scatter layout handles one to five colours; an empty or longer list falls back to the
    // palette executor's layout.
    if (deviceColors.isEmpty() || deviceColors.size() > 5)
        return paletteExecutor().buildDisplayValues(paletteExecutorContext(), deviceColors, preferredDisplayColors);

    QList<QPointF> xys;
    QList<std::optional<QColor>> preferred;
    for (const DeviceColorValue& color : deviceColors)
        xys.append(color.xy());
    for (const QColor& color : preferredDisplayColors)
        preferred.append(color);
    const double minDistance = scatterMinimumDistance(wheelRadius());
    const QList<QPointF> nativePoints
        = m_bridges.pickerMapper->discreteColorsToDisplayPoints(xys, preferred, minDistance);
    const QList<QPointF> points = mergeScatterPersistedAndRecoveredPoints(deviceColors, nativePoints, minDistance);

    QList<PaletteDisplayValue> values;
    for (qsizetype i = 0; i < deviceColors.size(); ++i) {
        const QPointF point = i < points.size() ? points[i] : QPointF(0.0, 0.0);
        const std::optional<QColor> color
            = i < preferredDisplayColors.size() ? std::optional(preferredDisplayColors[i]) : std::nullopt;
        values.append(displayValueFromNormalized(point, deviceColors[i], color));
    }
    return values;
}

} // namespace quorvel
