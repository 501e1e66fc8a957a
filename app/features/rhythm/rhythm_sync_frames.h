#pragma once

#include "core/ble_protocol/payload_values.h"
#include "core/database/desktop_rhythm_layout.h"
#include "core/mirelune/mirelune_models.h"
#include "core/services/hue_rhythm_native_ffi.h"
#include "core/services/hue_spatial_native_ffi.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// One addressable channel of a light in the room: what the screen renderer
// colours.
struct SpatialLightChannel {
    QString deviceId;
    QString channelId;
    int index = 0;
    LayoutRoomPosition position;
    std::optional<int> logicalChannelId;
};

// One rhythm value before it becomes a segment byte record.
struct RhythmSegmentValue {
    double brightness = 0;
    qint64 transitionCode = 0;
    double x = 0, y = 0;
};

// The pure parts of turning capture events and rendered screens into the
// lights' rhythm frames.
namespace RhythmSyncFrames {

// Where the i-th eligible light stands when its placement gives no point.
LayoutRoomPosition defaultRoomPoint(int index);

// The light's renderer channels: its stored channels when there are exactly
// `segmentCount` of them (in channel order, at their mixer points), else
// `segmentCount` generated ones along its geometry or at its anchor.
QList<SpatialLightChannel> deviceSpatialChannels(const QString& deviceId, int segmentCount, int index,
                                                 const DesktopRhythmLayout& layout);

// The engine fixture of the i-th eligible light.
SpatialFixtureConfig fixtureFor(const QString& deviceId, int segmentCount, int index,
                                const DesktopRhythmLayout& layout);

// brightness round(clamp(b, 0, 1) × 255), transition clamped to 0..255.
RhythmSegmentData segmentFrom(const RhythmSegmentValue& value);

// The event's three segment values; brightness 0 unless the engine's values
// are valid.
std::array<RhythmSegmentValue, 3> eventSegments(const CaptureFrameStats& stats);

// The music frame of a light with `segmentCount` segments: its own spatial
// values from the event, else from the app's engine, each used only when they
// give exactly one value per segment; else the event's three repeated.
std::vector<RhythmSegmentData> musicSegments(const QString& deviceId, int segmentCount,
                                             const CaptureFrameStats& stats,
                                             const std::array<RhythmSegmentValue, 3>& event,
                                             const QList<SpatialSegmentOutput>& engineOutputs);

// round(v × 255) clamped to 0..255.
int byteOf(double value);

// The palette's colours as the capture plug-in takes them.
QList<int> rgbBytes(const QList<QColor>& colors);

}  // namespace RhythmSyncFrames
}  // namespace quorvel
