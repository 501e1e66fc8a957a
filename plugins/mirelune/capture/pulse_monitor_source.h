#pragma once

// The system sound as the sound server mixes it: a record stream on the
// default output's monitor source, through libpulse (PulseAudio, or PipeWire
// through pipewire-pulse). Float32 stereo at 48 kHz in ~10 ms fragments,
// delivered on the threaded main loop's thread, one buffer at a time.

#include "capture/capture_backend.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace mirelune {

struct MonitorSourceProbe {
    bool serverAnswers = false;
    // Empty when the default output has no monitor.
    QString monitorSource;
    // Why there is nothing to record; empty when the monitor exists.
    QString error;
    bool available() const { return serverAnswers && !monitorSource.isEmpty(); }
    // The audio driver status as the channel reports it: "installed", and
    // without a source "reason" ("noSoundServer" or "noMonitorSource") and
    // "error", so that the application can tell the user which it is.
    QVariantMap driverStatus(const QString& deviceName) const;
};

class PulseMonitorSource {
public:
    static constexpr double kSampleRate = 48000;
    static constexpr uint32_t kChannels = 2;
    static constexpr int kFragmentMs = 10;

    // Asks the server (PULSE_SERVER, else the user's) for the default
    // output's monitor; never starts a server.
    static MonitorSourceProbe probe();

    using BufferHandler = std::function<void(const CaptureAudioBuffer&)>;
    using EndHandler = std::function<void(const QString& error)>;

    PulseMonitorSource(BufferHandler onBuffer, EndHandler onEnd);
    // Stops first.
    ~PulseMonitorSource();
    PulseMonitorSource(const PulseMonitorSource&) = delete;
    PulseMonitorSource& operator=(const PulseMonitorSource&) = delete;

    // Connects and starts recording; false with `error` set when it cannot.
    bool start(QString* error);
    // Idempotent; when it returns no handler runs any more. Never from a
    // handler.
    void stop();

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    void ended(const QString& error);

    BufferHandler m_onBuffer;
    EndHandler m_onEnd;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_running = false;
    // Once stop() began, an ending is ours and not reported.
    bool m_stopping = false;
    bool m_endReported = false;
};

// The system sound of a stream: buffers go to the stream's output, and its
// ending too when there is no picture (a picture runs on without sound).
// Null when it cannot start: without a picture `error` says why; with one
// the stream goes on silent and the log says so.
std::unique_ptr<PulseMonitorSource> startStreamSound(CaptureStream* stream, CaptureStreamOutput& output,
                                                     bool withPicture, const CaptureBackend::DiagnosticLog& log,
                                                     QString* error);

}  // namespace mirelune
