// Capture control, output routing, frame reduction and audio processing of
// the capture plug-in.

#include "mirelune_plugin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <cmath>
#include <cstring>
#include <limits>

namespace mirelune {

using quorvel::MethodCall;
using quorvel::MethodResult;

namespace {

// Accepts any integer type, or a whole floating value, that fits in int64_t. Anything else gives
// nullopt, including a missing key, strings and bools. For example, 2.0 gives 2, 2.5 gives
// nullopt, and an unsigned 2^63 gives nullopt.
std::optional<int64_t> integerArgument(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        if (v.toULongLong() > static_cast<qulonglong>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The bounds are -2^63 inclusive and 2^63 exclusive, written as doubles because INT64_MAX
        // has no exact double. NaN and infinities fail isfinite first.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

// success(true) means a start was issued, not that capture runs: the stream starts later through
// startCaptureWithTarget's callback. targetType 2 asks for audio alone; any other integer includes
// the screen.
void MirelunePlugin::startCapture(const MethodCall& call, MethodResult result)
{
    const QVariant& arguments = call.arguments;
    QVariantMap map;
    if (arguments.typeId() == QMetaType::QVariantMap)
        map = arguments.toMap();
    // Arguments that are not a map, or a map without an integer targetType, fail the call.
    const std::optional<int64_t> targetType = arguments.typeId() == QMetaType::QVariantMap
                                                  ? integerArgument(map, QStringLiteral("targetType"))
                                                  : std::nullopt;
    if (!targetType) {
        debugLog([&] {
            QString text;
            QDebug(&text).nospace() << arguments;
            return QStringLiteral("startCapture failed: invalid arguments ") + text;
        });
        result.success(false);
        return;
    }
    const std::optional<int64_t> targetId = integerArgument(map, QStringLiteral("targetId"));
    const QVariant audio = map.value(QStringLiteral("enableAudio"));
    // enableAudio defaults to true when it is missing or not a bool.
    const bool enableAudio = audio.typeId() == QMetaType::Bool ? audio.toBool() : true;
    debugLog([&] {
        return QStringLiteral("startCapture requested: targetType=%1, targetId=%2, enableAudio=%3")
            .arg(*targetType)
            .arg(targetId ? QString::number(*targetId) : QStringLiteral("nil"))
            .arg(QLatin1String(boolText(enableAudio)));
    });

    // The system's dialog picks the screen: its held grant is captured, and
    // the user is asked only without one.
    if (m_backend->supportsSystemPicker()) {
        CaptureTarget target;
        target.includeScreen = *targetType != 2;
        // Audio-only capture through the system picker needs the backend to report its audio
        // device as installed.
        if (!target.includeScreen && !m_backend->audioDeviceStatus().value(QStringLiteral("installed")).toBool()) {
            debugLog([] { return QStringLiteral("startCapture failed: no monitor source for audio-only capture"); });
            result.success(false);
            return;
        }
        // Nothing lists our windows here: the backend looks for them itself.
        if (target.includeScreen)
            target.excludedApplications.push_back({QCoreApplication::applicationPid(),
                                                   QCoreApplication::applicationName(),
                                                   QCoreApplication::applicationName()});
        debugLog([] { return QStringLiteral("startCapture using the screen chosen in the system dialog"); });
        // The call is answered at once. A later failure to start shows up only as the idle event.
        startCaptureWithTarget(target);
        result.success(true);
        return;
    }

    // The query may answer on any thread; the start continues on ours.
    const QPointer<MirelunePlugin> self(this);
    // If the plug-in is already gone, the call is answered false. Otherwise the content, the error
    // and the result travel to continueStartCapture on the plug-in's thread.
    m_backend->queryContent([self, type = *targetType, targetId, result](std::optional<CaptureContent> content,
                                                                          const QString& error) mutable {
        if (!self) {
            result.success(false);
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, type, targetId, content = std::move(content), error, result]() mutable {
                self->continueStartCapture(type, targetId, content, error, result);
            },
            Qt::QueuedConnection);
    });
}

void MirelunePlugin::continueStartCapture(int64_t targetType, std::optional<int64_t> targetId,
                                          const std::optional<CaptureContent>& content, const QString& error,
                                          MethodResult result)
{
    // No content means the query failed, and its error text is logged.
    if (!content) {
        debugLog([&] { return QStringLiteral("startCapture content query error: ") + error; });
        result.success(false);
        return;
    }
    CaptureTarget target;
    target.includeScreen = targetType != 2;

    // Audio alone needs the sound source and no picture.
    if (!target.includeScreen) {
        if (!content->hasAudioSource) {
            debugLog([] { return QStringLiteral("startCapture failed: no monitor source for audio-only capture"); });
            result.success(false);
            return;
        }
        debugLog([] { return QStringLiteral("startCapture using the monitor source alone"); });
        startCaptureWithTarget(target);
        result.success(true);
        return;
    }

    const CaptureWindow* window = nullptr;
    // A window is used only for targetType 1 with a targetId that matches a listed window.
    // Otherwise the same id is tried against the displays.
    if (targetType == 1 && targetId) {
        for (const CaptureWindow& candidate : content->windows) {
            if (candidate.id == *targetId) {
                window = &candidate;
                break;
            }
        }
    }
    if (window) {
        debugLog([&] {
            return QStringLiteral("startCapture using target window: '%1' (id=%2)").arg(window->title).arg(*targetId);
        });
        target.kind = CaptureTarget::Kind::window;
        target.id = window->id;
    } else {
        const CaptureDisplay* display = nullptr;
        // A missing or zero targetId, or one matching no display, takes the first listed display.
        // For example, targetId 7 with displays 3 and 5 captures display 3.
        if (targetId && *targetId != 0) {
            for (const CaptureDisplay& candidate : content->displays) {
                if (candidate.id == *targetId) {
                    display = &candidate;
                    break;
                }
            }
        }
        if (!display && !content->displays.empty())
            display = &content->displays.front();
        if (!display) {
            debugLog([] { return QStringLiteral("startCapture failed: no display found to capture"); });
            result.success(false);
            return;
        }
        const qint64 ownPid = QCoreApplication::applicationPid();
        const QString ownBundle = QCoreApplication::applicationName();
        for (const CaptureApplication& app : content->applications) {
            // An application is excluded when its pid matches ours, or, if our application name is
            // non-empty, when its bundle id equals that name.
            if (app.processId == ownPid || (!ownBundle.isEmpty() && app.bundleId == ownBundle))
                target.excludedApplications.push_back(app);
        }
        debugLog([&] {
            return QStringLiteral("startCapture using display (id=%1), ownApps excluded=%2")
                .arg(display->id)
                .arg(target.excludedApplications.size());
        });
        target.kind = CaptureTarget::Kind::display;
        target.id = display->id;
    }
    startCaptureWithTarget(target);
    result.success(true);
}

void MirelunePlugin::startCaptureWithTarget(const CaptureTarget& target)
{
    debugLog([&] {
        return QStringLiteral("startCaptureWithFilter: includeScreen=") + QLatin1String(boolText(target.includeScreen));
    });
    // stopCapture ends any running stream, emits the idle event and bumps the generation. The
    // increment below then gives this start a number of its own. For example, 4 becomes 5 on the
    // stop and 6 here.
    stopCapture();
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_captureStateLock);
        generation = ++m_captureGeneration;
        m_captureIncludesScreen = target.includeScreen;
    }

    QString error;
    std::shared_ptr<CaptureStream> stream = m_backend->createStream(target, *this, &error);
    // The stop above has already left the plug-in idle, so a failed creation only logs.
    if (!stream) {
        debugLog([&] { return QStringLiteral("Stream setup exception: ") + error; });
        return;
    }
    debugLog([&] {
        return target.includeScreen ? QStringLiteral("stream added screen and audio outputs")
                                    : QStringLiteral("stream added audio output");
    });

    const QPointer<MirelunePlugin> self(this);
    // The callback holds only a weak reference. A stream released by a stop in the meantime locks
    // to null and counts as superseded.
    const std::weak_ptr<CaptureStream> weakStream = stream;
    // Runs on any thread; `self` is only compared here, the plug-in lives on
    // the main thread as long as the messenger.
    stream->start([this, self, weakStream, generation](const QString& startError) {
        // Only a destroyed plug-in is caught here. Whether this capture is still the current one
        // is checked under the lock below.
        if (self.isNull())
            return;
        const std::shared_ptr<CaptureStream> started = weakStream.lock();
        if (!startError.isEmpty()) {
            debugLog([&] { return QStringLiteral("capture start completion ERROR: ") + startError; });
            // A start that failed takes the plug-in back to idle, with its event.
            QMetaObject::invokeMethod(
                this, [this, generation] { stopCurrentCaptureIfGeneration(generation, QStringLiteral("start failed")); },
                Qt::QueuedConnection);
            return;
        }
        debugLog([] { return QStringLiteral("capture start STARTED SUCCESSFULLY"); });
        // A stale stream is stopped on the main thread, as every other stop:
        // this may be the stream's own thread, and stopping joins the
        // stream's threads (which may wait for the state lock to deliver)
        // while the main thread may be stopping it too.
        auto stale = [&] {
            if (started)
                QMetaObject::invokeMethod(this, [started] { started->stop(); }, Qt::QueuedConnection);
        };
        bool superseded = false;
        {
            std::lock_guard lock(m_captureStateLock);
            // For example, this start holds 6; a stop meanwhile raises the counter to 7. The
            // callback then sees 7 ≠ 6 and stops its own stream.
            superseded = m_captureGeneration != generation || !started;
        }
        if (superseded) {
            stale();
            return;
        }
        {
            // This lock is taken apart from m_captureStateLock, as everywhere else in this file.
            std::lock_guard lock(m_graphicsAudioAnalyserLock);
            m_graphicsAudioAnalyser.reset();
        }
        {
            std::unique_lock lock(m_captureStateLock);
            // The generation is checked again because a stop may have run between the two locked
            // sections.
            if (m_captureGeneration != generation) {
                lock.unlock();
                stale();
                return;
            }
            // From here on, callbacks from this stream pass the isCurrentCaptureLocked checks. The
            // counters and audio buffers restart from zero for the new capture.
            m_scStream = started;
            m_isCapturing = true;
            m_frameCount = 0;
            m_lastDeliveredVideoFrameCount = 0;
            m_audioPeakLevel = 0;
            m_screenBufferCount = 0;
            m_rhythmRenderSequence = 0;
            m_lastHueVideoFrame = QByteArray();
            m_lastHueVideoWidth = m_lastHueVideoHeight = m_lastHueVideoBytesPerRow = m_lastHueVideoCapturedAtMs = 0;
            // A cell our window covers from the first frame starts black, not
            // with a colour of an earlier capture.
            m_lastScreenColorField = blackScreenColours();
            m_audioHopAccumulator.clear();
            m_audioHopReadIndex = 0;
            m_graphicsAudioLeft = m_graphicsAudioRight = 0;
            m_graphicsAudioCapturedAtNs = 0;
        }
        // The interpolation loop is started on the main thread, and only if no stop came in the
        // meantime.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                bool current = false;
                {
                    std::lock_guard lock(m_captureStateLock);
                    current = m_isCapturing && m_captureGeneration == generation;
                }
                // A capture stopped meanwhile needs no loop.
                if (current)
                    startInterpolationLoop();
            },
            Qt::QueuedConnection);
    });
}

void MirelunePlugin::presentSystemPicker()
{
    debugLog([] { return QStringLiteral("presentSystemPicker called"); });
    const QPointer<MirelunePlugin> self(this);
    if (!m_backend->supportsSystemPicker()) {
        // No picker here: ask for permission instead and show nothing.
        m_backend->requestPermission([log = m_debugLog](bool granted) {
            log->log([granted] {
                return QStringLiteral("requestScreenCapturePermission called, result=%1").arg(boolText(granted));
            });
        });
        return;
    }
    m_backend->presentSystemPicker([self](bool picked) {
        if (!self)
            return;
        if (!picked) {
            self->debugLog([] { return QStringLiteral("system picker closed without a choice"); });
            return;
        }
        CaptureTarget target;
        target.includeScreen = true;
        self->startCaptureWithTarget(target);
    });
}

void MirelunePlugin::stopCurrentCaptureIfGeneration(uint64_t generation, const QString& reason)
{
    {
        std::lock_guard lock(m_captureStateLock);
        // A late stop event for an older capture leaves a newer one running.
        if (m_captureGeneration != generation)
            return;
    }
    debugLog([&] { return QStringLiteral("capture ended (%1), going idle").arg(reason); });
    stopCapture();
}

void MirelunePlugin::stopCapture()
{
    debugLog([] { return QStringLiteral("stopCapture called"); });
    stopInterpolationLoop();
    {
        std::lock_guard lock(m_graphicsAudioAnalyserLock);
        m_graphicsAudioAnalyser.reset();
    }
    std::shared_ptr<CaptureStream> stream;
    int64_t frames = 0;
    {
        std::lock_guard lock(m_captureStateLock);
        // The increment makes every queued callback, frame and audio hop of the old capture fail
        // its generation check.
        ++m_captureGeneration;
        m_captureIncludesScreen = false;
        m_isCapturing = false;
        m_lastDeliveredVideoFrameCount = 0;
        m_isEventDeliveryScheduled = false;
        m_rhythmTraceDeadline = 0;
        m_audioDspEngine.reset();
        m_audioHopAccumulator.clear();
        m_audioHopReadIndex = 0;
        m_graphicsAudioLeft = m_graphicsAudioRight = 0;
        m_graphicsAudioCapturedAtNs = 0;
        m_lastDspOutput = HueRhythmBridgeOutput();
        m_hasDspOutput = false;
        // The stream is taken out under the lock but stopped after the lock is released, so the
        // wait for its threads does not block them on this lock.
        stream = std::move(m_scStream);
        m_scStream.reset();
        frames = m_frameCount;
    }
    if (stream)
        stream->stop();
    // The idle event is sent even when nothing was running, and it carries the frame count of the
    // last capture.
    emitEvent(idleEvent(frames));
}

bool MirelunePlugin::isCurrentCaptureLocked(CaptureStream* source, uint64_t generation) const
{
    // Reads the state without locking, so callers must hold m_captureStateLock.
    return m_isCapturing && m_captureGeneration == generation && m_scStream.get() == source;
}

void MirelunePlugin::streamDidOutputVideoFrame(CaptureStream* stream, const CaptureVideoFrame& frame)
{
    uint64_t generation = 0;
    bool includeScreen = false;
    {
        std::lock_guard lock(m_captureStateLock);
        // Frames from a stream other than the current one, or any frame during audio-only capture,
        // are dropped.
        const bool current = m_isCapturing && m_scStream && m_scStream.get() == stream;
        includeScreen = current && m_captureIncludesScreen;
        generation = m_captureGeneration;
    }
    if (includeScreen)
        processPixelBuffer(frame, generation);
}

void MirelunePlugin::streamDidOutputAudioBuffer(CaptureStream* stream, const CaptureAudioBuffer& buffer)
{
    uint64_t generation = 0;
    bool current = false;
    {
        std::lock_guard lock(m_captureStateLock);
        // Only buffers from the current stream go on to processing.
        current = m_isCapturing && m_scStream && m_scStream.get() == stream;
        generation = m_captureGeneration;
    }
    if (current)
        processAudioBuffer(buffer, stream, generation);
}

void MirelunePlugin::streamDidStop(CaptureStream* stream, const QString& error)
{
    debugLog([&] { return QStringLiteral("capture stream DID STOP WITH ERROR: ") + error; });
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_captureStateLock);
        // A stream that is no longer current is ignored; m_scStream has been replaced, or cleared
        // by stopCapture.
        if (!m_scStream || m_scStream.get() != stream)
            return;
        generation = m_captureGeneration;
    }
    // The system ended the stream: go idle and say so.
    QMetaObject::invokeMethod(
        this, [this, generation] { stopCurrentCaptureIfGeneration(generation, QStringLiteral("stream stopped")); },
        Qt::QueuedConnection);
}

void MirelunePlugin::processPixelBuffer(const CaptureVideoFrame& frame, uint64_t generation)
{
    {
        std::lock_guard lock(m_captureStateLock);
        if (!m_isCapturing || !m_captureIncludesScreen || m_captureGeneration != generation)
            return;
    }
    const int64_t width = frame.width;
    const int64_t height = frame.height;
    const int64_t stride = frame.bytesPerRow;
    // Rows must hold at least 4 bytes per pixel, and stride × height must stay within INT32_MAX.
    // For example, a stride of 7680 allows at most 279620 rows.
    if (width <= 0 || height <= 0 || frame.data == nullptr || stride < 4 * width ||
        height > std::numeric_limits<int32_t>::max() / std::max<int64_t>(stride, 1))
        return;

    const ContentBox box = detectActiveContentView(frame.data, width, height, stride);
    // The previous frame's buffer is reused once no event holds it any more,
    // which spares a fresh allocation and its page faults per frame.
    const auto bytes = static_cast<qsizetype>(stride * height);
    QByteArray copy;
    {
        std::lock_guard lock(m_spareFrameLock);
        copy = std::move(m_spareFrame);
        m_spareFrame = QByteArray();
    }
    // The spare buffer is reused only if nothing shares it and it is large enough. Within its
    // capacity, resize does not reallocate.
    if (!copy.isDetached() || copy.capacity() < bytes)
        copy = QByteArray(bytes, Qt::Uninitialized);
    else
        copy.resize(bytes);
    std::memcpy(copy.data(), frame.data, static_cast<size_t>(bytes));
    // Our own windows are left out of every colour taken from the frame:
    // their pixels go on marked, and a cell they cover whole keeps its colour.
    auto* pixels = reinterpret_cast<uint8_t*>(copy.data());
    markExcludedAreas(pixels, width, height, stride, frame.excludedAreas);
    ScreenColours previous;
    {
        std::lock_guard lock(m_captureStateLock);
        previous = m_lastScreenColorField;
    }
    // The previous colours are passed in so that a cell fully covered by our windows keeps its
    // last colour.
    const ScreenColours colours = screenCellColours(pixels, width, height, stride, box, &previous);
    const int64_t capturedAtMs = m_clock->wallClockMs();

    int64_t bufferCount = 0;
    int64_t frames = 0;
    {
        std::lock_guard lock(m_captureStateLock);
        // A frame of an earlier capture never shows up in a newer one.
        if (!m_isCapturing || m_captureGeneration != generation)
            return;
        frames = ++m_frameCount;
        bufferCount = ++m_screenBufferCount;
        m_lastScreenColorField = colours;
        // The previous copy is released outside the lock.
        std::swap(m_lastHueVideoFrame, copy);
        m_lastHueVideoWidth = width;
        m_lastHueVideoHeight = height;
        m_lastHueVideoBytesPerRow = stride;
        m_lastHueVideoCapturedAtMs = capturedAtMs;
    }
    // After the swap, copy holds the replaced frame. It becomes the spare only if no event still
    // shares it; otherwise its last holder frees it.
    if (copy.isDetached()) {
        std::lock_guard lock(m_spareFrameLock);
        m_spareFrame = std::move(copy);
    }
    // Logs buffers 1, 31, 61 and so on. Cells 0 and 4 are printed as 8-digit upper-case hex.
    if (bufferCount % 30 == 1) {
        debugLog([&] {
            auto hex = [](ScreenColour colour) {
                return QString::number(static_cast<uint32_t>(colour), 16).toUpper().rightJustified(8, QLatin1Char('0'));
            };
            return QStringLiteral("[ScreenBuffer #%1] frames=%2, topLeft=0x%3, center=0x%4")
                .arg(bufferCount)
                .arg(frames)
                .arg(hex(colours[0]), hex(colours[4]));
        });
    }
    scheduleLatestCaptureEvent();
}

void MirelunePlugin::processAudioBuffer(const CaptureAudioBuffer& buffer, CaptureStream* source, uint64_t generation)
{
    // One buffer at a time, in order, as on a serial audio queue.
    std::lock_guard serial(m_audioScratchLock);
    bool keepStereo = false;
    {
        std::lock_guard lock(m_captureStateLock);
        if (!isCurrentCaptureLocked(source, generation))
            return;
        // Stereo channels are requested only when the screen is captured, because only the
        // graphics gain below uses them.
        keepStereo = m_captureIncludesScreen;
    }

    // This conversion buffer is reused across calls, and the serial lock above keeps it to one
    // caller at a time.
    ConvertedAudio& converted = m_convertedAudio;
    switch (convertAudioBuffer(buffer, keepStereo, converted)) {
    case AudioBufferStatus::converted:
        break;
    case AudioBufferStatus::missingFormat:
        debugLog([] { return QStringLiteral("[AudioBuffer ERROR] the buffer has no stream description"); });
        return;
    case AudioBufferStatus::unsupportedLayout:
        debugLog([&] {
            return QStringLiteral("[AudioBuffer ERROR] unsupported PCM layout: ") + describeAudioFormat(*buffer.format);
        });
        return;
    case AudioBufferStatus::inconsistentBuffers:
        debugLog([] { return QStringLiteral("[AudioBuffer ERROR] inconsistent channel buffers"); });
        return;
    }

    // The gain needs non-empty left and right channels of equal length.
    if (keepStereo && !converted.left.empty() && converted.left.size() == converted.right.size()) {
        const uint64_t capturedAtNs = m_clock->monotonicNs();
        HueGraphicsAudioGain gain;
        {
            std::lock_guard lock(m_graphicsAudioAnalyserLock);
            // The analyser runs outside the state lock, and its result is stored only if the
            // capture is still current.
            gain = m_graphicsAudioAnalyser.process(converted.left, converted.right, capturedAtNs);
        }
        std::lock_guard lock(m_captureStateLock);
        if (!isCurrentCaptureLocked(source, generation))
            return;
        m_graphicsAudioLeft = gain.left;
        m_graphicsAudioRight = gain.right;
        m_graphicsAudioCapturedAtNs = capturedAtNs;
    }

    if (converted.mono.empty())
        return;
    size_t hopCount = 0;
    {
        std::lock_guard lock(m_captureStateLock);
        if (!isCurrentCaptureLocked(source, generation))
            return;
        // Samples accumulate and are read in whole hops, and any remainder waits for the next
        // buffer. For example, with H = kHopLength and 2.5·H samples available, two hops are
        // copied and 0.5·H samples stay.
        m_audioHopAccumulator.insert(m_audioHopAccumulator.end(), converted.mono.begin(), converted.mono.end());
        const auto available = static_cast<int64_t>(m_audioHopAccumulator.size()) - m_audioHopReadIndex;
        hopCount = static_cast<size_t>(available / kHopLength);
        m_hops.resize(hopCount * kHopLength);
        if (hopCount > 0) {
            std::memcpy(m_hops.data(), m_audioHopAccumulator.data() + m_audioHopReadIndex,
                        hopCount * kHopLength * sizeof(float));
            m_audioHopReadIndex += static_cast<int64_t>(hopCount) * kHopLength;
        }
        // The consumed front is dropped only once the read index reaches kHopCompaction. This
        // keeps the vector bounded and makes erases rare; a fully consumed vector is simply
        // cleared.
        if (m_audioHopReadIndex >= kHopCompaction) {
            if (m_audioHopReadIndex == static_cast<int64_t>(m_audioHopAccumulator.size()))
                m_audioHopAccumulator.clear();
            else
                m_audioHopAccumulator.erase(m_audioHopAccumulator.begin(),
                                            m_audioHopAccumulator.begin() + m_audioHopReadIndex);
            m_audioHopReadIndex = 0;
        }
    }

    const auto rate = static_cast<float>(buffer.format->mSampleRate);
    for (size_t hop = 0; hop < hopCount; ++hop) {
        // A test hook runs between hops, before the next hop takes the lock.
        if (hop > 0 && m_betweenHopsForTesting)
            m_betweenHopsForTesting(hop);
        // The lock is taken per hop, so a stop can land between two hops.
        std::lock_guard lock(m_captureStateLock);
        // A stop between two hops drops the rest.
        if (!isCurrentCaptureLocked(source, generation))
            return;
        // The engine reconfigures only when needed for this buffer's sample rate.
        m_audioDspEngine.configureIfNeededWithSampleRate(rate);
        m_audioDspEngine.processSamples(m_hops.data() + hop * kHopLength, kHopLength);
        // The flag marks that the DSP engine has output for this capture; stopCapture clears it.
        m_hasDspOutput = true;
    }
}

}  // namespace mirelune
