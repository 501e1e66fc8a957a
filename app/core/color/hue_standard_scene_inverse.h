#pragma once

#include "core/color/hue_display_inverse_refiner.h"
#include "core/color/hue_standard_palette_polar_lut.h"
#include "core/color/hue_standard_palette_runtime_semantics.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel {

class HueCppPickerMapper;

// Where a stored scene colour is solved. Only the application's own solver
// is used, so every result carries localFallback.
enum class HueStandardSceneInverseRuntimeSource {
    native,
    localFallback,
};

// The solver's window on the standard wheel: where the engine puts an xy
// and a display colour, and what the wheel shows at a point.
struct HueStandardSceneInverseEnvironment {
    std::function<QPointF(QPointF)> xyToPoint;
    std::function<QPointF(const QColor&)> colorToPoint;
    std::function<QColor(QPointF)> sampleColor;
    std::function<QPointF(QPointF)> sampleXy;

    // Bound to the engine's standard-wheel mapping.
    static HueStandardSceneInverseEnvironment forPickerMapper(HueCppPickerMapper& mapper);
};

struct HueStandardSceneInverseRequest {
    QPointF targetXy;
    QColor targetColor;
    HueDisplayJointInverseConfig config;
    QString gridCacheKey = HueDisplayInverseRefiner::kGridCacheKey;
};

struct HueStandardSceneInverseSeedModel {
    QString label;
    QPointF point;
    HueStandardPalettePolarCoordinates polar;
};

struct HueStandardSceneInverseCandidateModel {
    QString label;
    QPointF point;
    HueStandardPalettePolarCoordinates polar;
    double score = 0.0;
    double rgbSq = 0.0;
    double xySq = 0.0;
    QColor bubbleRgb;
    QPointF sampledXy;
};

struct HueStandardSceneInverseTraceModel {
    HueStandardSceneInverseRuntimeSource source = HueStandardSceneInverseRuntimeSource::localFallback;
    QPointF targetXy;
    QColor targetColor;
    HueStandardPalettePolarCoordinates targetPolar;
    QList<HueStandardSceneInverseSeedModel> seeds;
    QList<HueStandardSceneInverseCandidateModel> candidates;

    // A header, one line per seed and one per candidate (best first), each
    // starting "[ColorWheel][standard-inverse:" tag "]".
    QStringList toDiagnosticLines(const QString& tag) const;
};

struct HueStandardSceneInverseResultModel {
    HueStandardSceneInverseCandidateModel best;
    HueStandardSceneInverseTraceModel trace;
};

// Finds the standard-wheel point whose colour and xy together best match a
// stored scene colour: starting from the polar guess of the colour's hue and
// saturation, the engine's xy and colour points and a coarse grid of the
// whole wheel, refined by exhaustive local search. Synchronous, UI thread.
class HueStandardSceneInverseService {
public:
    static const HueDisplayJointInverseConfig kConfig;

    explicit HueStandardSceneInverseService(HueJointInverseGridCache& gridCache = HueJointInverseGridCache::instance())
        : m_gridCache(gridCache)
    {
    }

    // Whatever a callback raises propagates.
    HueStandardSceneInverseResultModel resolve(const HueStandardSceneInverseEnvironment& environment,
                                               QPointF targetXy, const QColor& targetColor) const;

private:
    HueStandardPalettePolarLutStrategy m_strategy;
    HueStandardPaletteRuntimeSemantics m_semantics;
    HueJointInverseGridCache& m_gridCache;
};

class HueStandardSceneInverseLocalRuntime {
public:
    explicit HueStandardSceneInverseLocalRuntime(HueStandardSceneInverseService service = HueStandardSceneInverseService())
        : m_service(service)
    {
    }

    // Solves with the service's own configuration; the request's config and
    // grid key are not read.
    HueStandardSceneInverseResultModel resolve(const HueStandardSceneInverseEnvironment& environment,
                                               const HueStandardSceneInverseRequest& request) const
    {
        return m_service.resolve(environment, request.targetXy, request.targetColor);
    }

private:
    HueStandardSceneInverseService m_service;
};

} // namespace quorvel
