#pragma once

// The values the App reads the capture plug-in's events and source lists
// into. Reading is forgiving: a missing or malformed entry takes its default
// and never fails the event.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtGui/qrgb.h>

#include <optional>

namespace quorvel {

enum class MireluneTargetType { display = 0, window = 1, audioOnly = 2 };
enum class DesktopPermissionStatus { granted = 0, denied = 1, restricted = 2, unknown = 3 };

// The reading rules of the plug-in's values.
namespace mirelune_read {
// A finite number truncated to an integer, else `fallback`.
qint64 finiteInteger(const QVariant& value, qint64 fallback);
// A number that converts to a finite double, else `fallback`.
double finiteDouble(const QVariant& value, double fallback);
// The value if it is a boolean, else false.
bool boolean(const QVariant& value);
}  // namespace mirelune_read

struct DesktopSpatialSegmentOutput {
    QString deviceId;
    qint64 segmentIndex = 0;
    double brightness = 0;
    qint64 transitionCode = 0;
    double x = 0, y = 0;
    double r = 0, g = 0, b = 0;

    static DesktopSpatialSegmentOutput fromMap(const QVariantMap& map);
};

// A grid of ARGB screen colours, row by row from the top left.
class ScreenColorField {
public:
    // Throws std::invalid_argument unless colors holds columns × rows colours
    // and both are positive.
    ScreenColorField(QList<QRgb> colors, int columns, int rows);

    static ScreenColorField blackV1();
    // Version 1 only (3 × 3, nine colours); anything else is a format error
    // (nothing).
    static std::optional<ScreenColorField> fromMap(const QVariantMap& map);
    // 0 top, 1 bottom, 2 left, 3 right, 4 centre; a missing zone is black.
    static ScreenColorField fromLegacyFiveZones(const QList<QRgb>& zones);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    const QList<QRgb>& colors() const { return m_colors; }
    QRgb colorAt(int column, int row) const { return m_colors[row * m_columns + column]; }

    // Bilinear over the cell centres, u across and v down, each clamped to 0..1.
    QRgb sample(double u, double v) const;
    QList<QRgb> toLegacyFiveZones() const;

    bool operator==(const ScreenColorField&) const = default;

private:
    QList<QRgb> m_colors;
    int m_columns = 3;
    int m_rows = 3;
};

// One captured BGRA frame. The bytes are the event's own buffer, shared.
struct HueVideoFramePacket {
    QByteArray bytes;
    qint64 width = 0;
    qint64 height = 0;
    qint64 bytesPerRow = 0;
    qint64 capturedAtMs = 0;

    bool isValid() const;
};

struct CaptureFrameStats {
    bool isCapturing = false;
    double fps = 0;
    double audioPeakLevel = 0;
    double seg1Brightness = 0, seg2Brightness = 0, seg3Brightness = 0;
    qint64 transitionCode = 96;
    qint64 seg1TransitionCode = 96, seg2TransitionCode = 96, seg3TransitionCode = 96;
    QList<DesktopSpatialSegmentOutput> spatialSegments;
    bool nativeDspValid = false;
    qint64 nativeRhythmFrameSequence = 0;
    qint64 processedFrames = 0;
    ScreenColorField screenColorField = ScreenColorField::blackV1();
    std::optional<HueVideoFramePacket> hueVideoFrame;
    double seg1X = 0.4, seg1Y = 0.4, seg2X = 0.4, seg2Y = 0.4, seg3X = 0.4, seg3Y = 0.4;
    double graphicsAudioLeft = 0, graphicsAudioRight = 0;
    qint64 graphicsAudioCapturedAtNs = 0;

    static CaptureFrameStats empty() { return {}; }
    // An event without a new frame keeps `previousFrame` while capturing and
    // its frame counter equals `previousProcessedFrames`.
    static CaptureFrameStats fromMap(const QVariantMap& map, const std::optional<HueVideoFramePacket>& previousFrame,
                                     std::optional<qint64> previousProcessedFrames);

    QList<QRgb> sampledZones() const { return screenColorField.toLegacyFiveZones(); }
};

struct DisplayWindowInfo {
    qint64 id = 0;
    QString title;
    QString appName;
    MireluneTargetType targetType = MireluneTargetType::display;
    QRectF frame;

    static DisplayWindowInfo fromMap(const QVariantMap& map);
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::CaptureFrameStats)
