/*
 * Finds the default output's monitor source and records it through libpulse, passing each fragment
 * to a callback. probe() uses a short-lived PulseSession whose private loop runs on the caller's
 * thread. It first asks the server for the default sink, then asks that sink for its monitor.
 * start() probes again, then builds a threaded main loop whose thread delivers state changes and
 * read data. The starting thread waits under the loop lock and is woken by those callbacks or by a
 * time event at the shared limit. stop() joins that thread before anything is freed.
 */
#include "capture/pulse_monitor_source.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <chrono>

namespace mirelune {

namespace {

// The longest any wait for the server lasts, in runUntil and in start(); a server that accepts the
// connection but stays silent fails after three seconds.
constexpr auto kAnswerTimeout = std::chrono::seconds(3);

// A short-lived connection that runs the loop in the calling thread until
// the wanted answer or the time-out.
class PulseSession {
public:
    PulseSession()
    {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "quorvel");
    }
    // The context is dropped before the loop it was created on is freed.
    ~PulseSession()
    {
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_mainloop_free(m_loop);
    }

    // Turns the loop one iteration at a time until done() holds; false at the deadline or on any
    // loop error. done() is tested first, so an answer already in hand returns at once.
    template <typename Done>
    bool runUntil(Done&& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Blocks at most 100 ms so that the deadline is kept.
            if (pa_mainloop_prepare(m_loop, 100000) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from launching a server. A time-out leaves the state
    // short of READY, so that also yields false.
    bool connect()
    {
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        runUntil([&] {
            state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        return state == PA_CONTEXT_READY;
    }

    pa_context* context() const { return m_context; }

private:
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

// Shared with both info callbacks through their user-data pointer: the flags end the waits, the
// strings carry the answers.
struct MonitorQuery {
    bool serverDone = false;
    bool sinkDone = false;
    QString defaultSink;
    QString monitor;
};

}  // namespace

// The reason depends on how far probe() got: a server that answered but had no monitor gives
// noMonitorSource; no answer gives noSoundServer.
QVariantMap MonitorSourceProbe::driverStatus(const QString& deviceName) const
{
    QVariantMap status{{QStringLiteral("installed"), available()},
                       {QStringLiteral("deviceName"), deviceName},
                       {QStringLiteral("bundledAvailable"), false}};
    if (!available()) {
        status.insert(QStringLiteral("reason"),
                      serverAnswers ? QStringLiteral("noMonitorSource") : QStringLiteral("noSoundServer"));
        status.insert(QStringLiteral("error"), error);
    }
    return status;
}

// Two queries in order, since the second needs the first's answer. Each failing step returns with
// serverAnswers as set so far and error filled, which driverStatus turns into a reason.
MonitorSourceProbe PulseMonitorSource::probe()
{
    MonitorSourceProbe result;
    PulseSession session;
    if (!session.connect()) {
        result.error = QStringLiteral("no sound server answers (PulseAudio, or PipeWire with pipewire-pulse)");
        return result;
    }
    result.serverAnswers = true;
    MonitorQuery query;
    pa_operation* op = pa_context_get_server_info(
        session.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* q = static_cast<MonitorQuery*>(data);
            if (info && info->default_sink_name)
                q->defaultSink = QString::fromUtf8(info->default_sink_name);
            q->serverDone = true;
        },
        &query);
    // Only this side's reference is released; the request goes on and its callback still fills
    // query.
    if (op)
        pa_operation_unref(op);
    if (!op || !session.runUntil([&] { return query.serverDone; })) {
        result.error = QStringLiteral("the sound server did not say which output is the default");
        return result;
    }
    if (query.defaultSink.isEmpty()) {
        result.error = QStringLiteral("the sound server has no default output");
        return result;
    }
    const QByteArray sinkName = query.defaultSink.toUtf8();
    op = pa_context_get_sink_info_by_name(
        session.context(), sinkName.constData(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* q = static_cast<MonitorQuery*>(data);
            if (info && info->monitor_source_name)
                q->monitor = QString::fromUtf8(info->monitor_source_name);
            // eol is nonzero both at the list's end (1) and on error (negative), so either ends
            // the wait; on error monitor stays empty and the check below fails.
            if (eol)
                q->sinkDone = true;
        },
        &query);
    if (op)
        pa_operation_unref(op);
    if (!op || !session.runUntil([&] { return query.sinkDone; }) || query.monitor.isEmpty()) {
        result.error = QStringLiteral("the default output %1 has no monitor source").arg(query.defaultSink);
        return result;
    }
    result.monitorSource = query.monitor;
    return result;
}

PulseMonitorSource::PulseMonitorSource(BufferHandler onBuffer, EndHandler onEnd)
    : m_onBuffer(std::move(onBuffer)), m_onEnd(std::move(onEnd))
{
}

PulseMonitorSource::~PulseMonitorSource()
{
    stop();
}

// Every failure goes through fail(), whose stop() frees whatever was made so far. m_running
// becomes true only once the loop thread runs, so stop() joins only a started thread.
bool PulseMonitorSource::start(QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        stop();
        return false;
    };
    const MonitorSourceProbe found = probe();
    if (!found.available())
        return fail(found.error);

    m_loop = pa_threaded_mainloop_new();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "quorvel");
    pa_context_set_state_callback(m_context, &PulseMonitorSource::onContextState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0)
        return fail(QStringLiteral("no sound server answers (PulseAudio, or PipeWire with pipewire-pulse)"));
    m_running = true;

    // Held across setup so loop-thread callbacks wait while the stream is created and wired;
    // pa_threaded_mainloop_wait releases the lock while it sleeps.
    pa_threaded_mainloop_lock(m_loop);
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    // Wakes the waits below at the deadline, for a server that accepts the
    // connection and never answers.
    pa_time_event* alarm = pa_context_rttime_new(
        m_context, pa_rtclock_now() + std::chrono::duration_cast<std::chrono::microseconds>(kAnswerTimeout).count(),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0);
        },
        m_loop);
    // Every exit below calls this, so the time event does not outlive the waits it serves.
    auto endAlarm = [&] {
        if (alarm)
            pa_threaded_mainloop_get_api(m_loop)->time_free(alarm);
        alarm = nullptr;
    };
    pa_context_state_t contextState;
    // Each wake re-reads the state; a wake with nothing changed, such as the alarm's, is caught by
    // the deadline check.
    while (true) {
        contextState = pa_context_get_state(m_context);
        if (contextState == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(contextState) ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        pa_threaded_mainloop_wait(m_loop);
    }
    if (contextState != PA_CONTEXT_READY) {
        endAlarm();
        // Released before fail(), because its stop() stops the loop's thread, which libpulse
        // forbids while the loop lock is held.
        pa_threaded_mainloop_unlock(m_loop);
        return fail(QStringLiteral("no sound server answers (PulseAudio, or PipeWire with pipewire-pulse)"));
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(kSampleRate), kChannels};
    m_stream = pa_stream_new(m_context, "system sound", &spec, nullptr);
    if (!m_stream) {
        endAlarm();
        pa_threaded_mainloop_unlock(m_loop);
        return fail(QStringLiteral("the sound server refused a record stream"));
    }
    pa_stream_set_state_callback(m_stream, &PulseMonitorSource::onStreamState, this);
    pa_stream_set_read_callback(m_stream, &PulseMonitorSource::onRead, this);
    // Fields left at -1 are the server's choice. Only fragsize is requested: 10 ms at 48000 Hz
    // stereo float32 is 480 frames of 8 bytes, 3840 bytes.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &spec));
    const QByteArray monitor = found.monitorSource.toUtf8();
    if (pa_stream_connect_record(m_stream, monitor.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
        endAlarm();
        pa_threaded_mainloop_unlock(m_loop);
        return fail(QStringLiteral("the monitor source %1 cannot be recorded").arg(found.monitorSource));
    }
    pa_stream_state_t streamState;
    while (true) {
        streamState = pa_stream_get_state(m_stream);
        if (streamState == PA_STREAM_READY || !PA_STREAM_IS_GOOD(streamState) ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        pa_threaded_mainloop_wait(m_loop);
    }
    endAlarm();
    pa_threaded_mainloop_unlock(m_loop);
    if (streamState != PA_STREAM_READY)
        return fail(QStringLiteral("the monitor source %1 cannot be recorded").arg(found.monitorSource));
    return true;
}

// Under the lock, m_stopping is set first so the state callbacks caused by the disconnects report
// nothing. Stream, context and loop are freed only after the join, when no callback can reach
// them.
void PulseMonitorSource::stop()
{
    if (!m_loop)
        return;
    if (m_running) {
        pa_threaded_mainloop_lock(m_loop);
        m_stopping = true;
        if (m_stream)
            pa_stream_disconnect(m_stream);
        pa_context_disconnect(m_context);
        pa_threaded_mainloop_unlock(m_loop);
        // Joins the loop's thread: no callback runs after this.
        pa_threaded_mainloop_stop(m_loop);
        m_running = false;
    }
    if (m_stream) {
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

// Reports at most one ending per source and none caused by stop(); a single loss can fail both
// context and stream, and only the first report gets through.
void PulseMonitorSource::ended(const QString& error)
{
    if (m_stopping || m_endReported)
        return;
    m_endReported = true;
    if (m_onEnd)
        m_onEnd(error);
}

void PulseMonitorSource::onContextState(pa_context* context, void* data)
{
    auto* self = static_cast<PulseMonitorSource*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    // Before a stream exists, a failing context is start()'s to report, so only then is it not an
    // ending. The signal wakes start()'s waits in every case.
    if (!PA_CONTEXT_IS_GOOD(state) && self->m_stream)
        self->ended(QStringLiteral("the sound server went away"));
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

void PulseMonitorSource::onStreamState(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseMonitorSource*>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        self->ended(QStringLiteral("the monitor stream ended"));
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

// Drains everything readable in one call. Each buffer points into libpulse's memory and is valid
// only until pa_stream_drop, so the handler must copy whatever it keeps.
void PulseMonitorSource::onRead(pa_stream* stream, size_t, void* data)
{
    auto* self = static_cast<PulseMonitorSource*>(data);
    const void* bytes = nullptr;
    size_t length = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
            return;
        // A hole (no data) is skipped; the accumulator bridges it.
        if (bytes && self->m_onBuffer) {
            CaptureAudioBuffer buffer;
            buffer.format = AudioStreamDescription::float32(kSampleRate, kChannels);
            buffer.buffers.push_back({bytes, static_cast<uint32_t>(length)});
            self->m_onBuffer(buffer);
        }
        pa_stream_drop(stream);
    }
}

// The buffer handler runs on the loop's thread. output is captured by reference and must outlive
// the returned source.
std::unique_ptr<PulseMonitorSource> startStreamSound(CaptureStream* stream, CaptureStreamOutput& output,
                                                     bool withPicture, const CaptureBackend::DiagnosticLog& log,
                                                     QString* error)
{
    auto sound = std::make_unique<PulseMonitorSource>(
        [stream, &output](const CaptureAudioBuffer& buffer) { output.streamDidOutputAudioBuffer(stream, buffer); },
        [stream, &output, withPicture, log](const QString& why) {
            if (!withPicture)
                return output.streamDidStop(stream, why);
            if (log)
                log(QStringLiteral("sound capture ended, picture continues: ") + why);
        });
    QString why;
    if (sound->start(&why))
        return sound;
    if (withPicture && log)
        log(QStringLiteral("capturing without sound: ") + why);
    if (!withPicture && error)
        *error = why;
    return nullptr;
}

}  // namespace mirelune
