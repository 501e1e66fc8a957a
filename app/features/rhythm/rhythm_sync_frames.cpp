/*
 * Turns layout placements and capture statistics into per-light channel lists, engine fixtures and
 * segment byte records. Each function reads only its arguments and returns new values. A light's
 * position comes from its stored placement when there is one and from a default point chosen by
 * its index otherwise. Segment values come from the most specific source that gives exactly one
 * value per segment.
 */
#include "features/rhythm/rhythm_sync_frames.h"

#include <algorithm>
#include <cmath>

namespace quorvel::RhythmSyncFrames {

namespace {

template <typename T>
QList<T> ownSegments(const QList<T>& all, const QString& deviceId)
{
    QList<T> own;
    for (const T& s : all)
        if (s.deviceId == deviceId)
            own.append(s);
    // The stable sort orders one light's values by segment index and keeps duplicates of an index
    // in their incoming order.
    std::stable_sort(own.begin(), own.end(), [](const T& a, const T& b) { return a.segmentIndex < b.segmentIndex; });
    return own;
}

template <typename T>
std::vector<RhythmSegmentData> segmentsOf(const QList<T>& values)
{
    std::vector<RhythmSegmentData> out;
    out.reserve(std::size_t(values.size()));
    for (const T& v : values)
        out.push_back(segmentFrom({v.brightness, v.transitionCode, v.x, v.y}));
    return out;
}

}  // namespace

LayoutRoomPosition defaultRoomPoint(int index)
{
    // Lights are spaced half a unit apart along x at height 0.8: index 0 at x -0.5, index 1 at 0,
    // index 2 at 0.5.
    return {(index + 1) / 2.0 - 1.0, 0.8, 0.0};
}

QList<SpatialLightChannel> deviceSpatialChannels(const QString& deviceId, int segmentCount, int index,
                                                 const DesktopRhythmLayout& layout)
{
    // A segment count of zero or less counts as one, so every light gets at least one channel.
    const int n = std::max(1, segmentCount);
    const LayoutDevicePlacement* placement = layout.placementFor(deviceId);
    QList<SpatialLightChannel> channels;
    channels.reserve(n);
    // Stored channels are used only when their count matches exactly; a light whose segment count
    // differs from its stored layout falls back to generated channels.
    if (placement && placement->channels.size() == std::size_t(n)) {
        std::vector<const LayoutChannelLocation*> stored;
        for (const LayoutChannelLocation& c : placement->channels)
            stored.push_back(&c);
        std::stable_sort(stored.begin(), stored.end(),
                         [](auto* a, auto* b) { return a->channelIndex < b->channelIndex; });
        for (const LayoutChannelLocation* c : stored)
            channels.append({deviceId, c->channelId, c->channelIndex, layout.mixerPositionFor(*c), c->logicalChannelId});
        return channels;
    }
    const LayoutRoomPosition base = placement ? placement->position : defaultRoomPoint(index);
    for (int k = 0; k < n; ++k) {
        LayoutRoomPosition point = base;
        if (placement && placement->serviceGeometry) {
            // Channels sit at the centres of n equal parts of the line: with 4 segments t is
            // 0.125, 0.375, 0.625 and 0.875, so no channel lands on either end.
            const double t = (k + 0.5) / n;
            const LayoutRoomPosition& a = placement->serviceGeometry->start;
            const LayoutRoomPosition& b = placement->serviceGeometry->end;
            point = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        }
        // Generated ids are the device id, a colon and the index, such as "lamp:2"; without
        // geometry every channel shares the anchor point.
        channels.append({deviceId, deviceId + QLatin1Char(':') + QString::number(k), k, point, std::nullopt});
    }
    return channels;
}

SpatialFixtureConfig fixtureFor(const QString& deviceId, int segmentCount, int index, const DesktopRhythmLayout& layout)
{
    const LayoutDevicePlacement* placement = layout.placementFor(deviceId);
    // A light with geometry becomes a line fixture from start to end; any other light becomes a
    // fixture whose start and end are the same point.
    if (placement && placement->serviceGeometry) {
        const auto& g = *placement->serviceGeometry;
        return {deviceId, segmentCount, g.start.x, g.start.y, g.start.z, g.end.x, g.end.y, g.end.z};
    }
    // A stored placement always has a position; only a missing one falls back.
    const LayoutRoomPosition p = placement ? placement->position : defaultRoomPoint(index);
    return {deviceId, segmentCount, p.x, p.y, p.z, p.x, p.y, p.z};
}

int byteOf(double value)
{
    // NaN and infinities give 0, since clamp returns NaN unchanged and the int cast could not
    // represent it. Example: 0.5 gives round(127.5) = 128.
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::round(value * 255.0), 0.0, 255.0));
}

RhythmSegmentData segmentFrom(const RhythmSegmentValue& value)
{
    const double b = std::isfinite(value.brightness) ? std::clamp(value.brightness, 0.0, 1.0) : 0.0;
    // Transition codes are clamped while still 64-bit, so 300 becomes 255 and -4 becomes 0; the
    // colour coordinates pass through unchanged.
    return {byteOf(b), int(std::clamp<qint64>(value.transitionCode, 0, 255)), BleXyColor{value.x, value.y}};
}

std::array<RhythmSegmentValue, 3> eventSegments(const CaptureFrameStats& s)
{
    // Invalid native values zero only the brightness; transition codes and coordinates are still
    // copied.
    const bool valid = s.nativeDspValid;
    return {RhythmSegmentValue{valid ? s.seg1Brightness : 0.0, s.seg1TransitionCode, s.seg1X, s.seg1Y},
            RhythmSegmentValue{valid ? s.seg2Brightness : 0.0, s.seg2TransitionCode, s.seg2X, s.seg2Y},
            RhythmSegmentValue{valid ? s.seg3Brightness : 0.0, s.seg3TransitionCode, s.seg3X, s.seg3Y}};
}

std::vector<RhythmSegmentData> musicSegments(const QString& deviceId, int segmentCount, const CaptureFrameStats& stats,
                                             const std::array<RhythmSegmentValue, 3>& event,
                                             const QList<SpatialSegmentOutput>& engineOutputs)
{
    const int n = std::max(1, segmentCount);
    // A source that gives this light more or fewer values than it has segments, such as 2 for 3,
    // is skipped whole rather than padded.
    if (!stats.spatialSegments.isEmpty()) {
        const auto own = ownSegments(stats.spatialSegments, deviceId);
        if (own.size() == n)
            return segmentsOf(own);
    }
    if (!engineOutputs.isEmpty()) {
        const auto own = ownSegments(engineOutputs, deviceId);
        if (own.size() == n)
            return segmentsOf(own);
    }
    std::vector<RhythmSegmentData> out;
    out.reserve(std::size_t(n));
    for (int k = 0; k < n; ++k)
        out.push_back(segmentFrom(event[std::size_t(k % 3)]));
    return out;
}

QList<int> rgbBytes(const QList<QColor>& colors)
{
    QList<int> bytes;
    bytes.reserve(colors.size() * 3);
    for (const QColor& c : colors)
        bytes << byteOf(c.redF()) << byteOf(c.greenF()) << byteOf(c.blueF());
    return bytes;
}

}  // namespace quorvel::RhythmSyncFrames
