/*
 * Reads the plug-in's loosely typed QVariant maps into the model structs and implements the 3 × 3
 * screen colour grid. A value is accepted only when it has a fitting Qt type; otherwise a fixed
 * default takes its place. Numbers go through mirelune_read, which rejects non-finite doubles and
 * strings. Colours are integers read as ARGB. CaptureFrameStats::fromMap brings the parts
 * together: the frame packet (or the previous one kept), the colour field (from the versioned map
 * or the legacy five zones), the spatial segments and the scalar fields.
 */
#include "core/mirelune/mirelune_models.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr QRgb kOpaqueBlack = 0xFF000000u;

// Only integral types count here; a bool or a numeric string is not treated as an integer.
bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v)
{
    return isIntegerType(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// An integer taken as its low 32 bits, ARGB; anything else opaque black.
QRgb colourOf(const QVariant& v)
{
    // Goes through quint64 and a mask, so -1 reads as 0xFFFFFFFF (opaque white) and anything wider
    // keeps only its low 32 bits.
    return isIntegerType(v) ? static_cast<QRgb>(static_cast<quint64>(v.toLongLong()) & 0xFFFFFFFFu) : kOpaqueBlack;
}

int mixChannel(int a, int b, double t)
{
    // Rounded linear interpolation: for a=0, b=255 and t=0.5 it gives lround(127.5) = 128, and t=0
    // returns a unchanged.
    return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

QRgb mix(QRgb a, QRgb b, double t)
{
    return qRgba(mixChannel(qRed(a), qRed(b), t), mixChannel(qGreen(a), qGreen(b), t),
                 mixChannel(qBlue(a), qBlue(b), t), mixChannel(qAlpha(a), qAlpha(b), t));
}

}  // namespace

namespace mirelune_read {

qint64 finiteInteger(const QVariant& value, qint64 fallback)
{
    // Integers of any width are returned as toLongLong gives them, with no range check.
    if (isIntegerType(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return fallback;
        // The bound is the largest double below 2^63, so the cast always fits in qint64. For
        // example, 3.9 gives 3, -3.9 gives -3, and 1e30 gives about 9.22e18.
        return static_cast<qint64>(std::clamp(std::trunc(d), -9.2233720368547748e18, 9.2233720368547748e18));
    }
    return fallback;
}

double finiteDouble(const QVariant& value, double fallback)
{
    if (!isNumber(value))
        return fallback;
    const double d = value.toDouble();
    return std::isfinite(d) ? d : fallback;
}

bool boolean(const QVariant& value)
{
    // A non-zero integer or the string "true" still reads as false.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

}  // namespace mirelune_read

using namespace mirelune_read;

DesktopSpatialSegmentOutput DesktopSpatialSegmentOutput::fromMap(const QVariantMap& map)
{
    DesktopSpatialSegmentOutput o;
    const QVariant id = map.value(QStringLiteral("deviceId"));
    // A missing or null deviceId gives an empty string; any other type goes through toString.
    o.deviceId = id.isNull() ? QString() : id.toString();
    o.segmentIndex = finiteInteger(map.value(QStringLiteral("segmentIndex")), 0);
    o.brightness = finiteDouble(map.value(QStringLiteral("brightness")), 0);
    o.transitionCode = finiteInteger(map.value(QStringLiteral("transitionCode")), 0);
    o.x = finiteDouble(map.value(QStringLiteral("x")), 0);
    o.y = finiteDouble(map.value(QStringLiteral("y")), 0);
    o.r = finiteDouble(map.value(QStringLiteral("r")), 0);
    o.g = finiteDouble(map.value(QStringLiteral("g")), 0);
    o.b = finiteDouble(map.value(QStringLiteral("b")), 0);
    return o;
}

ScreenColorField::ScreenColorField(QList<QRgb> colors, int columns, int rows)
    : m_colors(std::move(colors)), m_columns(columns), m_rows(rows)
{
    // The product is computed in qsizetype, so columns × rows cannot overflow int before the
    // comparison.
    if (columns <= 0 || rows <= 0 || m_colors.size() != static_cast<qsizetype>(columns) * rows)
        throw std::invalid_argument("colors must contain exactly columns × rows colours");
}

ScreenColorField ScreenColorField::blackV1()
{
    return ScreenColorField(QList<QRgb>(9, kOpaqueBlack), 3, 3);
}

std::optional<ScreenColorField> ScreenColorField::fromMap(const QVariantMap& map)
{
    // Requires an integer type, so a double 3.0 or the string "3" fails the check.
    auto isInt = [&](const char* key, qint64 expected) {
        const QVariant v = map.value(QLatin1String(key));
        return isIntegerType(v) && v.toLongLong() == expected;
    };
    const QVariant colors = map.value(QStringLiteral("colors"));
    if (!isInt("version", 1) || !isInt("columns", 3) || !isInt("rows", 3) ||
        colors.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = colors.toList();
    // Exactly nine entries are required; entries that are not integers still count toward the nine
    // and read as opaque black.
    if (list.size() != 9)
        return std::nullopt;
    QList<QRgb> out;
    out.reserve(9);
    for (const QVariant& v : list)
        out.append(colourOf(v));
    return ScreenColorField(std::move(out), 3, 3);
}

ScreenColorField ScreenColorField::fromLegacyFiveZones(const QList<QRgb>& zones)
{
    // Zones past the end of the list are black, so an empty list gives an all-black grid; entries
    // after index 4 are ignored.
    auto zone = [&](int i) { return i < zones.size() ? zones[i] : kOpaqueBlack; };
    const QRgb top = zone(0), bottom = zone(1), left = zone(2), right = zone(3), centre = zone(4);
    // The top row is all top, the middle row is left, centre and right, and the bottom row is all
    // bottom.
    return ScreenColorField({top, top, top, left, centre, right, bottom, bottom, bottom}, 3, 3);
}

QRgb ScreenColorField::sample(double u, double v) const
{
    // NaN and infinite coordinates go to 0, which is the top or left edge.
    u = std::isfinite(u) ? std::clamp(u, 0.0, 1.0) : 0.0;
    v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    // For example, u=0.5 on three columns gives gx=1.0, exactly on the middle column.
    const double gx = u * (m_columns - 1);
    const double gy = v * (m_rows - 1);
    const int x0 = static_cast<int>(std::floor(gx));
    const int y0 = static_cast<int>(std::floor(gy));
    // At u=1, x0 is the last column and x1 is clamped onto it with tx=0, so nothing is read past
    // the grid.
    const int x1 = std::clamp(x0 + 1, 0, m_columns - 1);
    const int y1 = std::clamp(y0 + 1, 0, m_rows - 1);
    const double tx = gx - x0;
    const double ty = gy - y0;
    // For example, u=0.25 gives gx=0.5, so columns 0 and 1 are mixed equally.
    const QRgb top = mix(colorAt(x0, y0), colorAt(x1, y0), tx);
    const QRgb bottom = mix(colorAt(x0, y1), colorAt(x1, y1), tx);
    return mix(top, bottom, ty);
}

QList<QRgb> ScreenColorField::toLegacyFiveZones() const
{
    // Each sample falls exactly on a cell centre. On a grid made by fromLegacyFiveZones this
    // returns the five zones unchanged: (0.5, 0) is cell (1, 0), which holds top.
    return {sample(0.5, 0.0), sample(0.5, 1.0), sample(0.0, 0.5), sample(1.0, 0.5), sample(0.5, 0.5)};
}

bool HueVideoFramePacket::isValid() const
{
    // Rows need at least 4 bytes per pixel (BGRA), and the buffer needs at least bytesPerRow ×
    // height bytes. The caps of 2^40 bytes per row and 2^20 rows keep that product within 2^60, so
    // it cannot overflow qint64.
    return width > 0 && height > 0 && bytesPerRow >= 4 * width && bytesPerRow <= (qint64{1} << 40) &&
           height <= (qint64{1} << 20) && bytes.size() >= bytesPerRow * height;
}

CaptureFrameStats CaptureFrameStats::fromMap(const QVariantMap& map,
                                             const std::optional<HueVideoFramePacket>& previousFrame,
                                             std::optional<qint64> previousProcessedFrames)
{
    CaptureFrameStats s;
    s.isCapturing = boolean(map.value(QStringLiteral("isCapturing")));
    s.processedFrames = finiteInteger(map.value(QStringLiteral("processedFrames")), 0);

    const QVariant frame = map.value(QStringLiteral("hueVideoFrame"));
    if (frame.typeId() == QMetaType::QByteArray) {
        HueVideoFramePacket packet;
        packet.bytes = frame.toByteArray();  // shared with the event, not copied
        packet.width = finiteInteger(map.value(QStringLiteral("hueVideoWidth")), 0);
        packet.height = finiteInteger(map.value(QStringLiteral("hueVideoHeight")), 0);
        packet.bytesPerRow = finiteInteger(map.value(QStringLiteral("hueVideoBytesPerRow")), 0);
        packet.capturedAtMs = finiteInteger(map.value(QStringLiteral("hueVideoCapturedAtMs")), 0);
        // An invalid packet leaves the event with no frame at all; it does not fall back to
        // previousFrame.
        if (packet.isValid())
            s.hueVideoFrame = std::move(packet);
    } else if (s.isCapturing && previousProcessedFrames && *previousProcessedFrames == s.processedFrames) {
        s.hueVideoFrame = previousFrame;
    }

    const QVariant field = map.value(QStringLiteral("screenColorField"));
    if (field.typeId() == QMetaType::QVariantMap) {
        // A map that fails the version check gives black; the legacy zones are not consulted.
        s.screenColorField = ScreenColorField::fromMap(field.toMap()).value_or(ScreenColorField::blackV1());
    } else {
        // Without a map, the legacy sampledZones list is read, and if that key is missing too the
        // grid is all black.
        QList<QRgb> zones;
        const QVariant legacy = map.value(QStringLiteral("sampledZones"));
        if (legacy.typeId() == QMetaType::QVariantList) {
            for (const QVariant& v : legacy.toList())
                zones.append(colourOf(v));
        }
        s.screenColorField = ScreenColorField::fromLegacyFiveZones(zones);
    }

    const QVariant segments = map.value(QStringLiteral("spatialSegments"));
    if (segments.typeId() == QMetaType::QVariantList) {
        for (const QVariant& v : segments.toList()) {
            // Entries that are not maps are skipped rather than read as zeroed segments.
            if (v.typeId() == QMetaType::QVariantMap)
                s.spatialSegments.append(DesktopSpatialSegmentOutput::fromMap(v.toMap()));
        }
    }

    auto d = [&](const char* key, double fallback) { return finiteDouble(map.value(QLatin1String(key)), fallback); };
    s.fps = d("fps", 0);
    s.audioPeakLevel = d("audioPeakLevel", 0);
    s.seg1Brightness = d("seg1Brightness", 0);
    s.seg2Brightness = d("seg2Brightness", 0);
    s.seg3Brightness = d("seg3Brightness", 0);
    // Defaults to 96 when missing, and each segment's code defaults to this overall code.
    s.transitionCode = finiteInteger(map.value(QStringLiteral("transitionCode")), 96);
    s.seg1TransitionCode = finiteInteger(map.value(QStringLiteral("seg1TransitionCode")), s.transitionCode);
    s.seg2TransitionCode = finiteInteger(map.value(QStringLiteral("seg2TransitionCode")), s.transitionCode);
    s.seg3TransitionCode = finiteInteger(map.value(QStringLiteral("seg3TransitionCode")), s.transitionCode);
    s.nativeDspValid = boolean(map.value(QStringLiteral("nativeDspValid")));
    s.nativeRhythmFrameSequence = finiteInteger(map.value(QStringLiteral("nativeRhythmFrameSequence")), 0);
    s.seg1X = d("seg1X", 0.4);
    s.seg1Y = d("seg1Y", 0.4);
    s.seg2X = d("seg2X", 0.4);
    s.seg2Y = d("seg2Y", 0.4);
    s.seg3X = d("seg3X", 0.4);
    s.seg3Y = d("seg3Y", 0.4);
    s.graphicsAudioLeft = d("graphicsAudioLeft", 0);
    s.graphicsAudioRight = d("graphicsAudioRight", 0);
    s.graphicsAudioCapturedAtNs = finiteInteger(map.value(QStringLiteral("graphicsAudioCapturedAtNs")), 0);
    return s;
}

DisplayWindowInfo DisplayWindowInfo::fromMap(const QVariantMap& map)
{
    DisplayWindowInfo info;
    const QVariant id = map.value(QStringLiteral("id"));
    // Only integer ids are accepted; a double id gives 0.
    info.id = isIntegerType(id) ? id.toLongLong() : 0;
    const QVariant title = map.value(QStringLiteral("title"));
    info.title = title.typeId() == QMetaType::QString ? title.toString() : QStringLiteral("Screen / Window");
    const QVariant app = map.value(QStringLiteral("appName"));
    info.appName = app.typeId() == QMetaType::QString ? app.toString() : QString();
    info.targetType = static_cast<MireluneTargetType>(
        std::clamp<qint64>(finiteInteger(map.value(QStringLiteral("targetType")), 0), 0, 2));
    const double left = finiteDouble(map.value(QStringLiteral("left")), 0);
    const double top = finiteDouble(map.value(QStringLiteral("top")), 0);
    const double width = finiteDouble(map.value(QStringLiteral("width")), 0);
    const double height = finiteDouble(map.value(QStringLiteral("height")), 0);
    // Built from two corners, so a negative width or height is kept as it is rather than
    // normalised.
    info.frame = QRectF(QPointF(left, top), QPointF(left + width, top + height));
    return info;
}

}  // namespace quorvel
