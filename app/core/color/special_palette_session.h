#pragma once

#include "core/color/hue_palette_stop.h"
#include "core/color/hue_special_palette_anchor.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>

namespace quorvel {

class HueCppPickerMapper;
class SpecialPaletteSessionRuntime;
class XyyColorData;

// What a special palette session is made from: its stops and the key they
// give. The key is derived from the stops alone, so equal stops always reach
// the same session.
class SpecialPaletteSessionInput {
public:
    static constexpr QLatin1String kTokenPrefix{"special-session:v1"};

    SpecialPaletteSessionInput(QString token, QList<HuePaletteStop> stops)
        : m_token(std::move(token)), m_stops(std::move(stops))
    {
    }

    const QString& token() const { return m_token; }
    const QList<HuePaletteStop>& stops() const { return m_stops; }

    // "special-session:v1:" and the stop tokens joined by "|", in order.
    static QString buildCacheTokenFromStops(const QList<HuePaletteStop>& stops);

    // Places each target xy where the seed palette's own wheel shows it, keeping
    // the seed colours; pairs up the first min(lengths) entries. When the seed
    // session cannot be registered or a target cannot be placed, the seeds are
    // kept as they are. Never raises for an engine failure.
    static SpecialPaletteSessionInput fromSeedStopsAndTargetXy(const QList<HuePaletteStop>& seedStops,
                                                              const QList<QPointF>& targetXys,
                                                              SpecialPaletteSessionRuntime& runtime);
    static SpecialPaletteSessionInput fromSeedStopsAndTargetXy(const QList<HuePaletteStop>& seedStops,
                                                              const QList<QPointF>& targetXys);

    // A scene's colours (at most the first five): each seeded at its stored
    // wheel position, or where the engine's seed solver puts its xy when that
    // position is not finite. The seed solver's errors propagate.
    static SpecialPaletteSessionInput fromXyyColors(const QList<XyyColorData>& colors, HueCppPickerMapper& mapper,
                                                    SpecialPaletteSessionRuntime& runtime);
    static SpecialPaletteSessionInput fromXyyColors(const QList<XyyColorData>& colors);

private:
    QString m_token;
    QList<HuePaletteStop> m_stops;
};

// A registered special palette: the four conversions of its wheel. Each
// raises std::runtime_error when the engine cannot answer.
class SpecialPaletteSession {
public:
    virtual ~SpecialPaletteSession() = default;

    virtual QString token() const = 0;
    virtual QColor pointToDisplayColor(QPointF point) const = 0;
    virtual QPointF pointToXy(QPointF point) const = 0;
    virtual QPointF xyToPoint(QPointF xy) const = 0;
    virtual QPointF rgbToPoint(const QColor& color) const = 0;
};

// A session held by the engine's registry under its token.
class LegacySpecialPaletteSession final : public SpecialPaletteSession {
public:
    LegacySpecialPaletteSession(QString token, QList<HueSpecialPaletteAnchor> anchors, HueCppPickerMapper& mapper)
        : m_token(std::move(token)), m_anchors(std::move(anchors)), m_mapper(mapper)
    {
    }

    QString token() const override { return m_token; }
    // Every stop the session was made from, also those beyond the eight the
    // engine receives.
    const QList<HueSpecialPaletteAnchor>& anchors() const { return m_anchors; }

    QColor pointToDisplayColor(QPointF point) const override;
    QPointF pointToXy(QPointF point) const override;
    QPointF xyToPoint(QPointF xy) const override;
    QPointF rgbToPoint(const QColor& color) const override;

private:
    QString m_token;
    QList<HueSpecialPaletteAnchor> m_anchors;
    HueCppPickerMapper& m_mapper;
};

// The sessions of this process, one per token. A token is registered with the
// engine once; a failed registration is not remembered, so the next request
// of that token tries again. Sessions are never removed (the engine keeps
// their wheels for the life of the process too). UI thread only.
class SpecialPaletteSessionRuntime {
public:
    static SpecialPaletteSessionRuntime& instance();

    explicit SpecialPaletteSessionRuntime(HueCppPickerMapper& mapper) : m_mapper(mapper) {}
    SpecialPaletteSessionRuntime(const SpecialPaletteSessionRuntime&) = delete;
    SpecialPaletteSessionRuntime& operator=(const SpecialPaletteSessionRuntime&) = delete;

    // Raises std::runtime_error when the engine refuses the session.
    std::shared_ptr<const SpecialPaletteSession> sessionFor(const SpecialPaletteSessionInput& input);

private:
    std::shared_ptr<const SpecialPaletteSession> build(const SpecialPaletteSessionInput& input);

    HueCppPickerMapper& m_mapper;
    QHash<QString, std::shared_ptr<const SpecialPaletteSession>> m_cache;
};

} // namespace quorvel
