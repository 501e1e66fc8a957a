#pragma once

// The capture plug-in: registered once by the host, driven by the App over
// the method channel "com.quorvel.mirelune" and streaming the newest capture
// state as one map per event on "com.quorvel.mirelune/stream". It captures
// through a backend (displays, windows, the system sound), reduces frames and
// audio, and advances the rhythm engine every 20 ms.
//
// Threads: the channel handler, capture start and stop, and event delivery
// run on the main (messenger) thread; frames arrive on the stream's capture
// thread, audio on its audio thread, ticks on the timer's thread.
// captureStateLock guards the capture state and every bridge call;
// graphicsAudioAnalyserLock the analyser; the two are never held together,
// and neither is held while the clock, the backend or the sink is called.

#include "capture/audio_buffer_conversion.h"
#include "capture/capture_backend.h"
#include "capture/capture_clock.h"
#include "capture/video_frame_reduction.h"
#include "debug_log.h"
#include "relauncher.h"
#include "rhythm/hue_graphics_audio_analyser.h"
#include "rhythm/hue_rhythm_engine_bridge.h"

#include "event_channel.h"
#include "method_channel.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mirelune {

class PermissionGuideWindowController;

class MirelunePlugin final : public QObject, public CaptureStreamOutput {
    Q_OBJECT
public:
    static constexpr const char* kMethodChannel = "com.quorvel.mirelune";
    static constexpr const char* kEventChannel = "com.quorvel.mirelune/stream";
    static constexpr double kInterpolationPeriod = 0.02;
    static constexpr int64_t kHopLength = 512;
    static constexpr int64_t kHopCompaction = 32768;

    // Creates the channels and the plug-in on the messenger the registrar
    // hands out; the plug-in lives as long as the messenger. Backend from the
    // environment, the steady clock and the process's debug log.
    static MirelunePlugin* registerWith(quorvel::Messenger& messenger);
    // The same on a bare messenger, with the given parts (tests, benchmarks).
    static MirelunePlugin* registerWith(quorvel::Messenger& messenger, std::unique_ptr<CaptureBackend> backend,
                                        std::shared_ptr<CaptureClock> clock,
                                        std::shared_ptr<const MireluneDebugLog> debugLog = {});

    MirelunePlugin(std::unique_ptr<CaptureBackend> backend, std::shared_ptr<CaptureClock> clock,
                   std::shared_ptr<const MireluneDebugLog> debugLog, QObject* parent = nullptr);
    ~MirelunePlugin() override;

    void handle(const quorvel::MethodCall& call, quorvel::MethodResult result);
    void onListen(const quorvel::EventSink& sink);
    void onCancel();

    // Capture control; main thread.
    void startCapture(const quorvel::MethodCall& call, quorvel::MethodResult result);
    void startCaptureWithTarget(const CaptureTarget& target);
    // The system's own picker; each pick captures it with the screen,
    // replacing the running capture, and a cancel leaves that running.
    void presentSystemPicker();
    void stopCapture();

    // Stream output (capture and audio threads).
    void streamDidOutputVideoFrame(CaptureStream* stream, const CaptureVideoFrame& frame) override;
    void streamDidOutputAudioBuffer(CaptureStream* stream, const CaptureAudioBuffer& buffer) override;
    void streamDidStop(CaptureStream* stream, const QString& error) override;

    void processPixelBuffer(const CaptureVideoFrame& frame, uint64_t generation);
    void processAudioBuffer(const CaptureAudioBuffer& buffer, CaptureStream* source, uint64_t generation);

    // Interpolation loop and events.
    void startInterpolationLoop();
    void stopInterpolationLoop();
    void interpolationTick();
    void scheduleLatestCaptureEvent();
    void deliverLatestCaptureEvent();
    void emitEvent(const QVariant& event);
    static QVariantMap idleEvent(int64_t processedFrames);

    // For tests and diagnostics.
    struct Snapshot {
        bool isCapturing = false;
        bool captureIncludesScreen = false;
        uint64_t captureGeneration = 0;
        int64_t frameCount = 0;
        uint64_t rhythmRenderSequence = 0;
        bool hasDspOutput = false;
        bool isEventDeliveryScheduled = false;
        double rhythmTraceDeadline = 0;
        int64_t audioHopReadIndex = 0;
        size_t audioHopAccumulatorSize = 0;
        float graphicsAudioLeft = 0, graphicsAudioRight = 0;
        uint64_t graphicsAudioCapturedAtNs = 0;
        float audioPeakLevel = 0;
        bool hasStream = false;
        int64_t lastHueVideoWidth = 0;
        bool sustainedExecution = false;
    };
    Snapshot snapshot() const;
    HueRhythmEngineBridge& bridgeForTesting() { return m_audioDspEngine; }
    // Runs on the audio thread before each hop after the first of a buffer,
    // with no lock held: where a stop can land between two hops.
    void setBetweenHopsForTesting(std::function<void(size_t hop)> seam) { m_betweenHopsForTesting = std::move(seam); }
    float graphicsAudioBaseScale() const;
    CaptureBackend& backend() const { return *m_backend; }
    void setRelauncherForTesting(Relauncher relauncher) { m_relauncher = std::move(relauncher); }
    const MireluneDebugLog& debugLog() const { return *m_debugLog; }

private:
    template <typename MakeMessage>
    void debugLog(MakeMessage&& makeMessage) const
    {
        m_debugLog->log(std::forward<MakeMessage>(makeMessage));
    }

    void getAvailableSources(quorvel::MethodResult result);
    void showPermissionGuide();
    void continueStartCapture(int64_t targetType, std::optional<int64_t> targetId,
                              const std::optional<CaptureContent>& content, const QString& error,
                              quorvel::MethodResult result);
    void startRhythmTrace(const QVariant& arguments);
    void configureGraphicsAudioBaseScale(const QVariant& arguments, quorvel::MethodResult result);
    void beginSustainedExecution();
    void endSustainedExecution();
    void stopCurrentCaptureIfGeneration(uint64_t generation, const QString& reason);
    bool isCurrentCaptureLocked(CaptureStream* source, uint64_t generation) const;
    void resetCaptureFieldsLocked();
    QString traceRowLocked(double timestamp, float dt, const HueRhythmBridgeOutput& out) const;

    std::unique_ptr<CaptureBackend> m_backend;
    std::shared_ptr<CaptureClock> m_clock;
    std::shared_ptr<const MireluneDebugLog> m_debugLog;

    std::optional<quorvel::EventSink> m_eventSink;
    mutable std::mutex m_captureStateLock;
    bool m_isCapturing = false;
    int64_t m_frameCount = 0;
    int64_t m_lastDeliveredVideoFrameCount = 0;
    float m_audioPeakLevel = 0;
    HueRhythmEngineBridge m_audioDspEngine{48000.0f};
    HueRhythmBridgeOutput m_lastDspOutput;
    bool m_hasDspOutput = false;
    std::unique_ptr<RepeatingTimer> m_interpolationTimer;
    double m_lastInterpolationTime = 0;
    double m_lastEventDispatchTime = 0;
    double m_rhythmTraceDeadline = 0;
    uint64_t m_rhythmRenderSequence = 0;
    bool m_isEventDeliveryScheduled = false;
    ScreenColours m_lastScreenColorField = blackScreenColours();
    QByteArray m_lastHueVideoFrame;
    int64_t m_lastHueVideoWidth = 0;
    int64_t m_lastHueVideoHeight = 0;
    int64_t m_lastHueVideoBytesPerRow = 0;
    int64_t m_lastHueVideoCapturedAtMs = 0;
    int64_t m_screenBufferCount = 0;
    std::vector<float> m_audioHopAccumulator;
    int64_t m_audioHopReadIndex = 0;
    HueGraphicsAudioAnalyser m_graphicsAudioAnalyser;
    mutable std::mutex m_graphicsAudioAnalyserLock;
    float m_graphicsAudioLeft = 0;
    float m_graphicsAudioRight = 0;
    uint64_t m_graphicsAudioCapturedAtNs = 0;
    bool m_captureIncludesScreen = false;
    uint64_t m_captureGeneration = 0;
    std::shared_ptr<CaptureStream> m_scStream;
    // Linux lets capture run on without an activity; only the token is kept.
    std::optional<uint64_t> m_sustainedExecutionActivity;
    uint64_t m_nextActivityToken = 0;
    std::unique_ptr<quorvel::MethodChannel> m_methodChannel;
    Relauncher m_relauncher;
    std::unique_ptr<PermissionGuideWindowController> m_guide;

    // Scratch lists reused from buffer to buffer, under their own lock (the
    // audio path's serial order).
    std::mutex m_audioScratchLock;
    ConvertedAudio m_convertedAudio;
    std::vector<float> m_hops;
    std::function<void(size_t)> m_betweenHopsForTesting;
    std::mutex m_spareFrameLock;
    QByteArray m_spareFrame;
};

}  // namespace mirelune
