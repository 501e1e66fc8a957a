/*
 * Finds the standard-wheel point whose sampled colour and xy best match a target. resolve takes
 * the polar guess from m_strategy plus the engine's own xy and colour points and scores each as a
 * candidate. It adds a locally refined polar guess and coarse grid candidates from the shared grid
 * cache, then keeps the lowest score. Every seed and candidate is recorded, with polar coordinates
 * from m_semantics, in a trace that toDiagnosticLines renders as log text. The engine is reached
 * only through the environment's callbacks.
 */
#include "core/color/hue_standard_scene_inverse.h"

#include "core/color/hue_cpp_picker_mapper.h"

#include <algorithm>

namespace quorvel {
namespace {

// Targets whose engine points lie this close (squared) to the polar guess add
// nothing to it.
constexpr double kSameSeedDistanceSq = 1e-6;

double distanceSq(QPointF a, QPointF b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

QString formatPoint(QPointF p)
{
    return QStringLiteral("(%1, %2)").arg(QString::number(p.x(), 'f', 4), QString::number(p.y(), 'f', 4));
}

QString formatPolar(const HueStandardPalettePolarCoordinates& polar)
{
    return QStringLiteral("(angle01=%1, radius=%2)")
        .arg(QString::number(polar.angle01, 'f', 4), QString::number(polar.radius, 'f', 4));
}

QString formatColor(const QColor& color)
{
    // QColor::rgba gives 0xAARRGGBB, printed as eight zero-padded upper-case hex digits with alpha
    // first.
    return QStringLiteral("#%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

// Any value other than native prints as localFallback.
QString sourceName(HueStandardSceneInverseRuntimeSource source)
{
    return source == HueStandardSceneInverseRuntimeSource::native ? QStringLiteral("native")
                                                                   : QStringLiteral("localFallback");
}

} // namespace

// A default-constructed configuration, shared by every resolve.
const HueDisplayJointInverseConfig HueStandardSceneInverseService::kConfig{};

HueStandardSceneInverseEnvironment HueStandardSceneInverseEnvironment::forPickerMapper(HueCppPickerMapper& mapper)
{
    // Each callback captures the mapper by reference, so the mapper must outlive the returned
    // environment. The order matches the struct's fields.
    return {
        [&mapper](QPointF xy) { return mapper.xyToDisplayPoint(xy, false); },
        [&mapper](const QColor& color) { return mapper.displayColorToDisplayPoint(color); },
        [&mapper](QPointF point) { return mapper.displayPointToDisplayColor(point, false); },
        [&mapper](QPointF point) { return mapper.displayPointToXy(point); },
    };
}

HueStandardSceneInverseResultModel HueStandardSceneInverseService::resolve(
    const HueStandardSceneInverseEnvironment& environment, QPointF targetXy, const QColor& targetColor) const
{
    const QPointF xyPoint = environment.xyToPoint(targetXy);
    const QPointF rgbPoint = environment.colorToPoint(targetColor);
    const HueStandardSceneInversePolarProjection projection = m_strategy.project(targetColor);
    const QPointF polarSeedPoint = projection.point;

    const HueDisplayJointInverseTarget target{targetXy, targetColor,
                                              {projection.polar.angle01, projection.polar.radius}};
    const HueDisplayInverseSamplers samplers{environment.sampleColor, environment.sampleXy};
    const HueDisplayJointInverseConfig& config = kConfig;
    // The same memo is passed to both the local refinement and the coarse search.
    HueDisplayInverseSampleMemo memo;

    // A squared distance of 1e-6 means an engine point must lie more than 0.001 from the polar
    // guess to be tried as a separate seed.
    const bool xyDiffers = distanceSq(xyPoint, polarSeedPoint) > kSameSeedDistanceSq;
    const bool rgbDiffers = distanceSq(rgbPoint, polarSeedPoint) > kSameSeedDistanceSq;

    QList<HueDisplayJointInverseCandidate> candidates;
    // The unrefined polar guess is always candidate 0, so the list is never empty when the best
    // candidate is picked.
    candidates.append(HueDisplayInverseRefiner::evaluateJointInverseCandidate(QStringLiteral("polarSeed"),
                                                                              polarSeedPoint, samplers, target, config));
    const QPointF refined =
        HueDisplayInverseRefiner::refineLocalJointInverse(polarSeedPoint, samplers, target, config, &memo);
    candidates.append(HueDisplayInverseRefiner::evaluateJointInverseCandidate(
        QStringLiteral("refinedFromPolarSeed"), refined, samplers, target, config));
    if (xyDiffers) {
        candidates.append(HueDisplayInverseRefiner::evaluateJointInverseCandidate(QStringLiteral("xyCompatSeed"),
                                                                                  xyPoint, samplers, target, config));
    }
    if (rgbDiffers) {
        candidates.append(HueDisplayInverseRefiner::evaluateJointInverseCandidate(QStringLiteral("rgbCompatSeed"),
                                                                                  rgbPoint, samplers, target, config));
    }
    // Only the coarse candidates of the seeded search are kept, and they do not
    // depend on its seeds, so they are taken directly.
    candidates.append(
        HueDisplayInverseRefiner::resolveGlobalCoarseCandidates(samplers, target, config, m_gridCache, &memo));

    // Strict less-than keeps the earliest candidate on a tie. The order is polar guess, refined,
    // xy, colour, then coarse.
    qsizetype best = 0;
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        if (candidates[i].score < candidates[best].score)
            best = i;
    }

    HueStandardSceneInverseTraceModel trace;
    // Always localFallback; nothing in resolve sets native.
    trace.source = HueStandardSceneInverseRuntimeSource::localFallback;
    trace.targetXy = targetXy;
    trace.targetColor = targetColor;
    trace.targetPolar = projection.polar;
    // Seeds pass the same differs tests as the candidates, so the trace lists only seeds that were
    // scored.
    trace.seeds.append({QStringLiteral("polar"), polarSeedPoint, m_semantics.pointToPolar(polarSeedPoint)});
    if (xyDiffers)
        trace.seeds.append({QStringLiteral("xyCompat"), xyPoint, m_semantics.pointToPolar(xyPoint)});
    if (rgbDiffers)
        trace.seeds.append({QStringLiteral("rgbCompat"), rgbPoint, m_semantics.pointToPolar(rgbPoint)});
    trace.candidates.reserve(candidates.size());
    for (const HueDisplayJointInverseCandidate& c : candidates) {
        trace.candidates.append({c.label, c.point, m_semantics.pointToPolar(c.point), c.score, c.rgbSq, c.xySq,
                                 c.bubbleRgb, c.sampledXy});
    }
    // trace.candidates was filled in the same order as candidates, so best indexes the matching
    // entry.
    HueStandardSceneInverseCandidateModel bestModel = trace.candidates[best];
    return {std::move(bestModel), std::move(trace)};
}

QStringList HueStandardSceneInverseTraceModel::toDiagnosticLines(const QString& tag) const
{
    const QString prefix = QStringLiteral("[ColorWheel][standard-inverse:") + tag + u']';
    QStringList lines;
    lines.append(prefix + QStringLiteral(" runtime=") + sourceName(source) + QStringLiteral(" targetXy=")
                 + formatPoint(targetXy) + QStringLiteral(" targetRgb=") + formatColor(targetColor)
                 + QStringLiteral(" targetPolar=") + formatPolar(targetPolar));
    for (const HueStandardSceneInverseSeedModel& seed : seeds) {
        lines.append(prefix + QStringLiteral("[seed:") + seed.label + QStringLiteral("] point=")
                     + formatPoint(seed.point) + QStringLiteral(" polar=") + formatPolar(seed.polar));
    }
    // The sort runs on a copy, so the trace keeps resolve's order. Stable sorting keeps tied
    // candidates in that order, and the printed index is the rank, not the original position.
    QList<HueStandardSceneInverseCandidateModel> sorted = candidates;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.score < b.score; });
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const HueStandardSceneInverseCandidateModel& c = sorted[i];
        lines.append(prefix + QStringLiteral("[candidate:%1] label=").arg(i) + c.label + QStringLiteral(" score=")
                     + QString::number(c.score, 'f', 6) + QStringLiteral(" rgbSq=") + QString::number(c.rgbSq, 'f', 6)
                     + QStringLiteral(" xySq=") + QString::number(c.xySq, 'f', 6) + QStringLiteral(" point=")
                     + formatPoint(c.point) + QStringLiteral(" polar=") + formatPolar(c.polar)
                     + QStringLiteral(" sampledXy=") + formatPoint(c.sampledXy) + QStringLiteral(" bubbleRgb=")
                     + formatColor(c.bubbleRgb));
    }
    return lines;
}

} // namespace quorvel
