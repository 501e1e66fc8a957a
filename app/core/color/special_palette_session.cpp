/*
 * Builds special palette sessions. Scene colours, or seed stops paired with target xy, become
 * stops keyed by a token derived from them. Each token's anchors are registered with the engine
 * through HueCppPickerMapper, and the resulting session is cached per token. Session conversions
 * pass the token to the mapper and throw when it returns no value. Each build logs the
 * registration outcome and the stops' wheel angles and colours.
 */
#include "core/color/special_palette_session.h"

#include "core/color/display_color.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/native_engine_color.h"
#include "core/color/xyy_color_data.h"
#include "log/app_log.h"

#include <QStringList>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace quorvel {
namespace {

// Colours beyond the first five are dropped before seeding, so tokens and sessions built from
// scenes never include them.
constexpr qsizetype kMaxSceneColors = 5;

// It is marked noreturn so the session conversions below may end on this call without a return
// value.
[[noreturn]] void throwMissing(const char* direction, const QString& token)
{
    throw std::runtime_error(
        (QStringLiteral("Missing native special session %1 for token=%2").arg(QLatin1String(direction), token))
            .toStdString());
}

// "#0@127.5=FF8000 #1@…": each stop's angle on the wheel and its colour, for
// the diagnostic log.
QString describeStops(const QList<HuePaletteStop>& stops)
{
    QStringList entries;
    entries.reserve(stops.size());
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const QPointF p = stops[i].point();
        // This is the stop's angle about the wheel origin, moved from (−180, 180] into [0, 360); a
        // point at (0, −1) reads 270.0.
        double degrees = std::atan2(p.y(), p.x()) * 180.0 / std::numbers::pi;
        if (degrees < 0.0)
            degrees += 360.0;
        const QColor c = stops[i].color();
        // Each channel prints as two hex digits, zero-padded and upper-cased, so 8-bit 5 becomes
        // 05.
        entries.append(QStringLiteral("#%1@%2=%3%4%5")
                           .arg(i)
                           .arg(QString::number(degrees, 'f', 1))
                           .arg(NativeEngineColor::channel8(DisplayColor::red(c)), 2, 16, QLatin1Char('0'))
                           .arg(NativeEngineColor::channel8(DisplayColor::green(c)), 2, 16, QLatin1Char('0'))
                           .arg(NativeEngineColor::channel8(DisplayColor::blue(c)), 2, 16, QLatin1Char('0'))
                           .toUpper());
    }
    return entries.join(u' ');
}

} // namespace

QString SpecialPaletteSessionInput::buildCacheTokenFromStops(const QList<HuePaletteStop>& stops)
{
    QStringList tokens;
    tokens.reserve(stops.size());
    for (const HuePaletteStop& stop : stops)
        tokens.append(stop.toCacheToken());
    // Empty stops give the prefix and a colon with nothing after.
    return QString(kTokenPrefix) + u':' + tokens.join(u'|');
}

SpecialPaletteSessionInput SpecialPaletteSessionInput::fromSeedStopsAndTargetXy(const QList<HuePaletteStop>& seedStops,
                                                                               const QList<QPointF>& targetXys,
                                                                               SpecialPaletteSessionRuntime& runtime)
{
    // With no seeds or no targets there is nothing to pair, so the result is the empty-stop token
    // with no stops.
    if (seedStops.isEmpty() || targetXys.isEmpty())
        return {buildCacheTokenFromStops({}), {}};

    const qsizetype n = std::min(seedStops.size(), targetXys.size());
    // Entries beyond n on either side are dropped, and the seed session is keyed by the truncated
    // seeds.
    const QList<HuePaletteStop> seeds = seedStops.first(n);
    QList<HuePaletteStop> stops;
    // Any throw, whether from registering the seed session or from placing one target, discards
    // all placed stops. The result is then the seeds unchanged, never a partial mix.
    try {
        const auto session = runtime.sessionFor({buildCacheTokenFromStops(seeds), seeds});
        stops.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            stops.append(HuePaletteStop(session->xyToPoint(targetXys[i]), seeds[i].color()));
    } catch (const std::exception&) {
        // Without the seed palette's own wheel the seeds are the best placement.
        stops = seeds;
    }
    // The token is rebuilt from the placed stops, so it differs from the seed token whenever a
    // point moved.
    return {buildCacheTokenFromStops(stops), stops};
}

SpecialPaletteSessionInput SpecialPaletteSessionInput::fromSeedStopsAndTargetXy(const QList<HuePaletteStop>& seedStops,
                                                                               const QList<QPointF>& targetXys)
{
    return fromSeedStopsAndTargetXy(seedStops, targetXys, SpecialPaletteSessionRuntime::instance());
}

SpecialPaletteSessionInput SpecialPaletteSessionInput::fromXyyColors(const QList<XyyColorData>& colors,
                                                                    HueCppPickerMapper& mapper,
                                                                    SpecialPaletteSessionRuntime& runtime)
{
    // first(n) needs n ≤ size, which the min guarantees, even for an empty list.
    const QList<XyyColorData> used = colors.first(std::min(colors.size(), kMaxSceneColors));
    QList<HuePaletteStop> seeds;
    QList<QPointF> targets;
    seeds.reserve(used.size());
    targets.reserve(used.size());
    for (const XyyColorData& color : used) {
        const QPointF xy(color.x(), color.y());
        const QPointF stored = color.normalizedPosition();
        // Only a finite stored position is used. Otherwise the mapper places the xy, and its
        // exceptions are not caught here.
        const QPointF point = std::isfinite(stored.x()) && std::isfinite(stored.y())
            ? stored
            : mapper.xyToDisplayPoint(xy, true);
        seeds.append(HuePaletteStop(point, color.rgbColor()));
        targets.append(xy);
    }
    return fromSeedStopsAndTargetXy(seeds, targets, runtime);
}

SpecialPaletteSessionInput SpecialPaletteSessionInput::fromXyyColors(const QList<XyyColorData>& colors)
{
    return fromXyyColors(colors, HueCppPickerMapper::instance(), SpecialPaletteSessionRuntime::instance());
}

QColor LegacySpecialPaletteSession::pointToDisplayColor(QPointF point) const
{
    if (const auto color = m_mapper.specialSessionDisplayPointToColor(m_token, point))
        return *color;
    throwMissing("point->rgb", m_token);
}

QPointF LegacySpecialPaletteSession::pointToXy(QPointF point) const
{
    if (const auto xy = m_mapper.specialSessionDisplayPointToXy(m_token, point))
        return *xy;
    throwMissing("point->xy", m_token);
}

QPointF LegacySpecialPaletteSession::xyToPoint(QPointF xy) const
{
    if (const auto point = m_mapper.specialSessionXyToDisplayPoint(m_token, xy))
        return *point;
    throwMissing("xy->point", m_token);
}

QPointF LegacySpecialPaletteSession::rgbToPoint(const QColor& color) const
{
    if (const auto point = m_mapper.specialSessionDisplayRgbToPoint(m_token, color))
        return *point;
    throwMissing("rgb->point", m_token);
}

SpecialPaletteSessionRuntime& SpecialPaletteSessionRuntime::instance()
{
    // Created on the first call and bound to the mapper's instance; the language runs this
    // initialisation once.
    static SpecialPaletteSessionRuntime runtime(HueCppPickerMapper::instance());
    return runtime;
}

std::shared_ptr<const SpecialPaletteSession> SpecialPaletteSessionRuntime::sessionFor(
    const SpecialPaletteSessionInput& input)
{
    // A hit returns the cached session without asking the engine again. A build that throws
    // inserts nothing, so the same token is retried next time.
    if (const auto cached = m_cache.constFind(input.token()); cached != m_cache.cend())
        return *cached;
    auto session = build(input);
    m_cache.insert(input.token(), session);
    return session;
}

std::shared_ptr<const SpecialPaletteSession> SpecialPaletteSessionRuntime::build(const SpecialPaletteSessionInput& input)
{
    QList<HueSpecialPaletteAnchor> anchors;
    anchors.reserve(input.stops().size());
    for (const HuePaletteStop& stop : input.stops())
        anchors.append({stop.point(), stop.color()});

    // Registration comes before both log lines so they can report its outcome, and a failure is
    // logged first and then thrown.
    const bool registered = m_mapper.registerSpecialSession(input.token(), anchors);
    const QString outcome = registered ? QStringLiteral("true") : QStringLiteral("false");
    AppLog::print(QStringLiteral("[SPC_RT_DIAG] build token=%1 anchors=%2 registered=%3")
                      .arg(input.token())
                      .arg(anchors.size())
                      .arg(outcome));
    AppLog::print(QStringLiteral("[SPC_RT_DIAG] palette ") + describeStops(input.stops()));
    if (!registered) {
        throw std::runtime_error(
            (QStringLiteral("Failed to register native special session for token=") + input.token()).toStdString());
    }
    // anchors is moved only after its size was logged. The session keeps a reference to the
    // mapper, which must outlive it.
    return std::make_shared<const LegacySpecialPaletteSession>(input.token(), std::move(anchors), m_mapper);
}

} // namespace quorvel
