// The 20 ms interpolation loop, the scheduling and delivery of capture
// events, and the rhythm trace rows.

#include "mirelune_plugin.h"

#include <QThread>
#include <QVariantList>

#include <charconv>
#include <cmath>
#include <QLocale>
#include <QStringList>

namespace mirelune {

namespace {

QVariant number(float value)
{
    return QVariant(static_cast<double>(value));
}

QVariantList spatialSegments(const std::vector<HueSpatialSegmentOutputC>& outputs)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(outputs.size()));
    for (const HueSpatialSegmentOutputC& o : outputs) {
        const char* id = o.deviceId;
        list.append(QVariantMap{{QStringLiteral("deviceId"), QString::fromUtf8(id, qstrnlen(id, sizeof o.deviceId))},
                                {QStringLiteral("segmentIndex"), QVariant::fromValue<qint64>(o.segmentIndex)},
                                {QStringLiteral("brightness"), number(o.brightness)},
                                {QStringLiteral("transitionCode"), QVariant::fromValue<qint64>(o.transitionCode)},
                                {QStringLiteral("x"), number(o.x)},
                                {QStringLiteral("y"), number(o.y)},
                                {QStringLiteral("r"), number(o.r)},
                                {QStringLiteral("g"), number(o.g)},
                                {QStringLiteral("b"), number(o.b)}});
    }
    return list;
}

// Shortest decimal that reads back to the same value.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString shortest(float value)
{
    // Through the float's own shortest form, not the widened double's.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? QString::fromLatin1(text, end - text) : QString::number(value);
}

}  // namespace

void MirelunePlugin::startInterpolationLoop()
{
    stopInterpolationLoop();
    const double now = m_clock->mediaSeconds();
    {
        std::lock_guard lock(m_captureStateLock);
        m_lastInterpolationTime = now;
    }
    m_interpolationTimer = m_clock->startRepeating(kInterpolationPeriod, 0.001, [this] { interpolationTick(); });
}

void MirelunePlugin::stopInterpolationLoop()
{
    if (m_interpolationTimer) {
        m_interpolationTimer->cancel();
        m_interpolationTimer.reset();
    }
    std::lock_guard lock(m_captureStateLock);
    m_lastInterpolationTime = 0;
}

void MirelunePlugin::interpolationTick()
{
    const double now = m_clock->mediaSeconds();
    {
        std::unique_lock lock(m_captureStateLock);
        if (!m_isCapturing)
            return;
        const auto dt = static_cast<float>(std::max(now - m_lastInterpolationTime, 0.0));
        m_lastInterpolationTime = now;
        // The engine moves on every tick, also before audio arrives.
        HueRhythmBridgeOutput out = m_audioDspEngine.advanceInterpolationWithDtSeconds(dt);
        if (!m_hasDspOutput)
            return;
        m_lastDspOutput = std::move(out);
        ++m_rhythmRenderSequence;
        if (now <= m_rhythmTraceDeadline)
            m_debugLog->appendTrace(traceRowLocked(now, dt, m_lastDspOutput));
        const float peak = m_lastDspOutput.peakRms;
        m_audioPeakLevel = peak > 0.82f * m_audioPeakLevel ? peak : 0.82f * m_audioPeakLevel;
    }
    scheduleLatestCaptureEvent();
}

QString MirelunePlugin::traceRowLocked(double timestamp, float dt, const HueRhythmBridgeOutput& out) const
{
    QStringList fields;
    fields.reserve(19);
    fields << shortest(timestamp) << shortest(dt);
    for (const auto* list : {&out.tracePeaks, &out.traceLabL, &out.traceLScaled}) {
        for (float v : *list)
            fields << QString::number(static_cast<double>(v), 'f', 6);
    }
    const float ys[3] = {out.seg1Brightness, out.seg2Brightness, out.seg3Brightness};
    for (float y : ys)
        fields << shortest(y);
    for (float y : ys)
        fields << QString::number(static_cast<long long>(std::round(static_cast<double>(y) * 255.0)));
    fields << QString::number(out.transitionCode) << QString::number(out.isBeat ? 1 : 0);
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

void MirelunePlugin::scheduleLatestCaptureEvent()
{
    {
        std::lock_guard lock(m_captureStateLock);
        if (!m_isCapturing || m_isEventDeliveryScheduled)
            return;
        m_isEventDeliveryScheduled = true;
    }
    // At most one delivery waits: a slow main thread lowers the event rate
    // instead of building a backlog.
    QMetaObject::invokeMethod(this, [this] { deliverLatestCaptureEvent(); }, Qt::QueuedConnection);
}

void MirelunePlugin::deliverLatestCaptureEvent()
{
    const double now = m_clock->mediaSeconds();
    QVariantMap event;
    {
        std::lock_guard lock(m_captureStateLock);
        if (!m_isCapturing) {
            m_isEventDeliveryScheduled = false;
            return;
        }
        const HueRhythmBridgeOutput& out = m_lastDspOutput;
        event.insert(QStringLiteral("isCapturing"), true);
        event.insert(QStringLiteral("fps"), 50.0);
        event.insert(QStringLiteral("audioPeakLevel"), number(m_audioPeakLevel));
        event.insert(QStringLiteral("bassLevel"), number(out.bassLevel));
        event.insert(QStringLiteral("midLevel"), number(out.midLevel));
        event.insert(QStringLiteral("trebleLevel"), number(out.trebleLevel));
        event.insert(QStringLiteral("bassOnset"), number(out.bassOnset));
        event.insert(QStringLiteral("isBeat"), out.isBeat);
        event.insert(QStringLiteral("seg1Brightness"), number(out.seg1Brightness));
        event.insert(QStringLiteral("seg2Brightness"), number(out.seg2Brightness));
        event.insert(QStringLiteral("seg3Brightness"), number(out.seg3Brightness));
        event.insert(QStringLiteral("seg1X"), number(out.seg1X));
        event.insert(QStringLiteral("seg1Y"), number(out.seg1Y));
        event.insert(QStringLiteral("seg2X"), number(out.seg2X));
        event.insert(QStringLiteral("seg2Y"), number(out.seg2Y));
        event.insert(QStringLiteral("seg3X"), number(out.seg3X));
        event.insert(QStringLiteral("seg3Y"), number(out.seg3Y));
        event.insert(QStringLiteral("transitionCode"), QVariant::fromValue<qint64>(out.transitionCode));
        event.insert(QStringLiteral("seg1TransitionCode"), QVariant::fromValue<qint64>(out.seg1TransitionCode));
        event.insert(QStringLiteral("seg2TransitionCode"), QVariant::fromValue<qint64>(out.seg2TransitionCode));
        event.insert(QStringLiteral("seg3TransitionCode"), QVariant::fromValue<qint64>(out.seg3TransitionCode));
        event.insert(QStringLiteral("nativeDspValid"), m_hasDspOutput);
        event.insert(QStringLiteral("nativeRhythmFrameSequence"), QVariant::fromValue<quint64>(m_rhythmRenderSequence));
        event.insert(QStringLiteral("processedFrames"), QVariant::fromValue<qint64>(m_frameCount));
        event.insert(QStringLiteral("spatialSegments"), spatialSegments(out.spatialOutputs));
        if (m_captureIncludesScreen) {
            event.insert(QStringLiteral("screenColorField"), makeScreenColorField(m_lastScreenColorField));
            if (m_lastDeliveredVideoFrameCount < m_frameCount && !m_lastHueVideoFrame.isEmpty()) {
                // Shared, not copied: every frame gets a buffer of its own.
                event.insert(QStringLiteral("hueVideoFrame"), m_lastHueVideoFrame);
                event.insert(QStringLiteral("hueVideoWidth"), QVariant::fromValue<qint64>(m_lastHueVideoWidth));
                event.insert(QStringLiteral("hueVideoHeight"), QVariant::fromValue<qint64>(m_lastHueVideoHeight));
                event.insert(QStringLiteral("hueVideoBytesPerRow"),
                             QVariant::fromValue<qint64>(m_lastHueVideoBytesPerRow));
                event.insert(QStringLiteral("hueVideoCapturedAtMs"),
                             QVariant::fromValue<qint64>(m_lastHueVideoCapturedAtMs));
                m_lastDeliveredVideoFrameCount = m_frameCount;
            }
            event.insert(QStringLiteral("graphicsAudioLeft"), number(m_graphicsAudioLeft));
            event.insert(QStringLiteral("graphicsAudioRight"), number(m_graphicsAudioRight));
            event.insert(QStringLiteral("graphicsAudioCapturedAtNs"),
                         QVariant::fromValue<qint64>(static_cast<qint64>(m_graphicsAudioCapturedAtNs)));
        }
        m_lastEventDispatchTime = now;
        m_isEventDeliveryScheduled = false;
    }
    emitEvent(event);
}

QVariantMap MirelunePlugin::idleEvent(int64_t processedFrames)
{
    QVariantMap event{{QStringLiteral("isCapturing"), false},
                      {QStringLiteral("isBeat"), false},
                      {QStringLiteral("transitionCode"), QVariant::fromValue<qint64>(64)},
                      {QStringLiteral("nativeDspValid"), false},
                      {QStringLiteral("processedFrames"), QVariant::fromValue<qint64>(processedFrames)},
                      {QStringLiteral("screenColorField"), makeScreenColorField(blackScreenColours())}};
    for (const char* key : {"fps", "audioPeakLevel", "bassLevel", "midLevel", "trebleLevel", "bassOnset",
                            "seg1Brightness", "seg2Brightness", "seg3Brightness"})
        event.insert(QLatin1String(key), 0.0);
    return event;
}

void MirelunePlugin::emitEvent(const QVariant& event)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, event] { emitEvent(event); }, Qt::QueuedConnection);
        return;
    }
    if (m_eventSink)
        m_eventSink->success(event);
}

void MirelunePlugin::onListen(const quorvel::EventSink& sink)
{
    m_eventSink = sink;
}

void MirelunePlugin::onCancel()
{
    m_eventSink.reset();
}

}  // namespace mirelune
