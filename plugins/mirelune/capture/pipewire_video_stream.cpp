/*
 * Receives screencast video from a PipeWire remote and node and hands out small fixed-size frames.
 * start() duplicates the remote descriptor and builds a thread loop, context, core, registry and
 * stream, offering four raw 8-bit formats. param_changed records the chosen format and asks for
 * mappable buffers; process keeps only the newest buffer, checks it, lets the pacer drop frames
 * above the rate, and scales it through PipeWireFrameConverter into the frame handler. Errors,
 * disconnection and the node's removal reach the end handler once, never during stop(), which ends
 * the loop thread before freeing anything.
 */
#include "capture/pipewire_video_stream.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace mirelune {

bool PipeWireFrameConverter::convert(Order order, const uint8_t* data, int64_t width, int64_t height,
                                     int64_t bytesPerRow)
{
    // On a refusal the previous picture stays in the scaler.
    if (!m_scaler.scale(data, width, height, bytesPerRow))
        return false;
    // Swapped on the small picture, not the large one.
    if (order == Order::rgb)
        m_scaler.swapRedAndBlue();
    return true;
}

// The frame points into the scaler's buffer, valid until the next convert(); it has no excluded
// areas.
CaptureVideoFrame PipeWireFrameConverter::frame() const
{
    return {m_scaler.data(), m_scaler.width(), m_scaler.height(), m_scaler.bytesPerRow()};
}

// The period is one over the rate, at most one second: 30 fps gives 33'333'333 ns, and rates below
// 1 count as 1.
VideoFramePacer::VideoFramePacer(double framesPerSecond)
    : m_period(std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double>(1.0 / std::max(framesPerSecond, 1.0))))
{
}

// The next due time advances from the previous one, keeping the cadence; after a gap it restarts
// from now. Example at 33 ms: frames at 0, 20, 40 and 200 ms are admitted, refused, admitted (due
// 66) and admitted (due 99 has passed, so due 233).
bool VideoFramePacer::admit(std::chrono::nanoseconds now)
{
    if (m_due && now < *m_due)
        return false;
    m_due = m_due ? *m_due + m_period : now + m_period;
    if (*m_due <= now)
        m_due = now + m_period;
    return true;
}

namespace {

void initPipeWireOnce()
{
    static std::once_flag once;
    // Initialised once per process and never deinitialised.
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

// Passed as user data to all three listeners, so every callback reaches it; all of them run on the
// loop or data threads.
struct PipeWireVideoStream::Impl {
    using Clock = std::chrono::steady_clock;

    FrameHandler onFrame;
    EndHandler onEnded;
    std::optional<VideoFramePacer> pacer;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    spa_hook registryListener{};
    // The node passed to start(), watched in the registry for its removal.
    uint32_t targetNode = SPA_ID_INVALID;

    // The picture's format and the per-frame state. libpipewire may run the
    // process callback on its data thread while the loop thread handles a
    // format change, so both hold this lock.
    std::mutex frameLock;
    bool formatKnown = false;
    PipeWireFrameConverter::Order order = PipeWireFrameConverter::Order::bgr;
    int64_t width = 0;
    int64_t height = 0;
    PipeWireFrameConverter converter;
    // Set on the first state other than error or unconnected, so the stream's initial unconnected
    // state is not taken for an end.
    bool connected = false;
    bool stopping = false;
    bool endReported = false;

    // Only the first end is reported, and none once stop() has set `stopping`.
    void ended(const QString& why)
    {
        if (stopping || endReported)
            return;
        endReported = true;
        onEnded(why);
    }

    static void onCoreError(void* self, uint32_t id, int, int res, const char* message)
    {
        // Only errors on the core object itself end the stream; -EPIPE means the remote closed its
        // side.
        if (id != PW_ID_CORE)
            return;
        static_cast<Impl*>(self)->ended(res == -EPIPE ? QStringLiteral("the PipeWire remote closed")
                                                      : QStringLiteral("PipeWire error: ") +
                                                            QString::fromUtf8(message ? message : ""));
    }

    // A stream whose node went away only pauses; the node's removal is the
    // sign that the desktop stopped sharing.
    static void onGlobalRemove(void* self, uint32_t id)
    {
        auto* d = static_cast<Impl*>(self);
        if (id == d->targetNode)
            d->ended(QStringLiteral("the shared screen went away"));
    }

    static void onStateChanged(void* self, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* d = static_cast<Impl*>(self);
        switch (state) {
        case PW_STREAM_STATE_ERROR:
            d->ended(QStringLiteral("PipeWire stream error: ") + QString::fromUtf8(error ? error : ""));
            break;
        case PW_STREAM_STATE_UNCONNECTED:
            if (d->connected)
                d->ended(QStringLiteral("the PipeWire stream was disconnected"));
            break;
        default:
            d->connected = true;
            break;
        }
    }

    static void onParamChanged(void* self, uint32_t id, const spa_pod* param)
    {
        auto* d = static_cast<Impl*>(self);
        if (param == nullptr || id != SPA_PARAM_Format)
            return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        spa_video_info_raw raw{};
        std::unique_lock lock(d->frameLock);
        // Cleared first, so a format this code cannot read stops delivery until a readable one
        // arrives.
        d->formatKnown = false;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &raw) < 0)
            return;
        switch (raw.format) {
        // The x variants are handled like the alpha ones: the scaler writes alpha opaque anyway.
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            d->order = PipeWireFrameConverter::Order::bgr;
            break;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            d->order = PipeWireFrameConverter::Order::rgb;
            break;
        default:
            return;
        }
        d->width = raw.size.width;
        d->height = raw.size.height;
        d->formatKnown = true;
        // Released before updating parameters: only the picture state needs the lock.
        lock.unlock();

        // Memory this process can read: no GPU buffers.
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[1];
        // Asks for 2 to 16 buffers (4 preferred) of one block each, in memory that is mapped into
        // this process or is a mappable descriptor.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(d->stream, params, 1);
    }

    static void onProcess(void* self)
    {
        auto* d = static_cast<Impl*>(self);
        // Held for the whole call, delivery included, so the frame handler runs with it held.
        const std::lock_guard lock(d->frameLock);
        // Only the newest queued picture counts.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(d->stream)) {
            // Older buffers go back to the stream at once, so the producer can reuse them.
            if (newest)
                pw_stream_queue_buffer(d->stream, newest);
            newest = next;
        }
        if (!newest)
            return;
        d->deliver(*newest->buffer);
        pw_stream_queue_buffer(d->stream, newest);
    }

    void deliver(const spa_buffer& buffer)
    {
        if (!formatKnown || buffer.n_datas < 1)
            return;
        const spa_data& data = buffer.datas[0];
        // A GPU buffer is not mapped; an empty chunk carries no new picture.
        if (data.data == nullptr || data.chunk == nullptr || data.chunk->size == 0 ||
            (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return;
        if (const auto* header = static_cast<const spa_meta_header*>(
                spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
            header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))
            return;
        // A zero or negative stride is taken as packed rows of 4 × width bytes.
        const int64_t stride = data.chunk->stride > 0 ? data.chunk->stride : 4 * width;
        const int64_t offset = data.chunk->offset;
        // The last row's pixels must end within the mapped size: 1920 × 1080 with stride 7680 at
        // offset 0 needs 7680 × 1079 + 7680 = 8'294'400 bytes.
        if (width <= 0 || height <= 0 || stride < 4 * width ||
            offset + stride * (height - 1) + 4 * width > int64_t{data.maxsize})
            return;
        // Paced only after the checks, so a refused buffer does not take up a frame slot.
        if (!pacer->admit(Clock::now().time_since_epoch()))
            return;
        if (converter.convert(order, static_cast<const uint8_t*>(data.data) + offset, width, height, stride))
            onFrame(converter.frame());
    }

    static pw_core_events coreEvents()
    {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = &Impl::onCoreError;
        return events;
    }
    static pw_registry_events registryEvents()
    {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global_remove = &Impl::onGlobalRemove;
        return events;
    }
    static pw_stream_events streamEvents()
    {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = &Impl::onStateChanged;
        events.param_changed = &Impl::onParamChanged;
        events.process = &Impl::onProcess;
        return events;
    }
};

PipeWireVideoStream::PipeWireVideoStream(FrameHandler onFrame, EndHandler onEnded, double maxFramesPerSecond)
    : d(std::make_unique<Impl>())
{
    d->onFrame = std::move(onFrame);
    d->onEnded = std::move(onEnded);
    d->pacer.emplace(maxFramesPerSecond);
}

PipeWireVideoStream::~PipeWireVideoStream()
{
    stop();
}

bool PipeWireVideoStream::start(int remoteFd, uint32_t nodeId, QString* error)
{
    // Static, so the tables outlive every listener that points at them.
    static const pw_core_events kCoreEvents = Impl::coreEvents();
    static const pw_stream_events kStreamEvents = Impl::streamEvents();
    static const pw_registry_events kRegistryEvents = Impl::registryEvents();
    // stop() undoes whatever was built so far; it does nothing while there is no loop.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    if (d->loop)
        return fail(QStringLiteral("the PipeWire stream was started twice"));
    // Duplicated (at 3 or above, closed on exec), so the caller keeps its own descriptor.
    const int own = ::fcntl(remoteFd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return fail(QStringLiteral("no PipeWire remote to connect to"));
    initPipeWireOnce();
    d->loop = pw_thread_loop_new("quorvel-screencast", nullptr);
    // The copy is closed here only while no core owns it.
    if (!d->loop) {
        ::close(own);
        return fail(QStringLiteral("cannot make a PipeWire loop"));
    }
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    if (!d->context || pw_thread_loop_start(d->loop) < 0) {
        ::close(own);
        return fail(QStringLiteral("cannot start a PipeWire loop"));
    }

    // Held while the objects are built, so no loop callback runs on half-made state; every failure
    // below unlocks before fail(), whose stop() locks again.
    pw_thread_loop_lock(d->loop);
    // The core owns the descriptor from here, also when connecting fails.
    d->core = pw_context_connect_fd(d->context, own, nullptr, 0);
    if (!d->core) {
        pw_thread_loop_unlock(d->loop);
        return fail(QStringLiteral("cannot connect to the PipeWire remote"));
    }
    pw_core_add_listener(d->core, &d->coreListener, &kCoreEvents, d.get());
    d->targetNode = nodeId;
    // Without a registry the node's removal goes unnoticed; the stream still works.
    d->registry = pw_core_get_registry(d->core, PW_VERSION_REGISTRY, 0);
    if (d->registry)
        pw_registry_add_listener(d->registry, &d->registryListener, &kRegistryEvents, d.get());
    // The node id as decimal text for the target-object property.
    const QByteArray target = QByteArray::number(nodeId);
    d->stream = pw_stream_new(d->core, "quorvel-screen-capture",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_TARGET_OBJECT,
                                                target.constData(), nullptr));
    if (!d->stream) {
        pw_thread_loop_unlock(d->loop);
        return fail(QStringLiteral("cannot make a PipeWire stream"));
    }
    pw_stream_add_listener(d->stream, &d->streamListener, &kStreamEvents, d.get());

    // Sizes from 1 to 16384 (1920 × 1080 preferred) and rates from 0 to 1000 (30 preferred) are
    // accepted.
    const spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    const spa_fraction defaultRate{30, 1}, minRate{0, 1}, maxRate{1000, 1};
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    // MAP_BUFFERS makes libpipewire map each buffer, so data.data is a readable pointer in
    // deliver().
    const int res = pw_stream_connect(d->stream, PW_DIRECTION_INPUT, nodeId,
                                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                   PW_STREAM_FLAG_MAP_BUFFERS),
                                      params, 1);
    pw_thread_loop_unlock(d->loop);
    if (res < 0)
        return fail(QStringLiteral("cannot connect the PipeWire stream: ") + QString::fromUtf8(spa_strerror(res)));
    return true;
}

void PipeWireVideoStream::stop()
{
    // A second call, or one after a failed start() that made no loop, returns here.
    if (!d->loop)
        return;
    pw_thread_loop_lock(d->loop);
    // Set under the loop lock, so a callback running on the loop thread sees it before teardown
    // and reports no end.
    d->stopping = true;
    pw_thread_loop_unlock(d->loop);
    // The loop thread ends before anything of the stream is freed: a thread
    // that has polled but waits for the lock would otherwise mark the freed
    // stream's sources once it gets the lock (libpipewire 0.3.65).
    pw_thread_loop_stop(d->loop);
    // Each pointer is cleared after freeing, so a later stop() or the destructor frees nothing
    // twice.
    if (d->stream) {
        pw_stream_disconnect(d->stream);
        pw_stream_destroy(d->stream);
        d->stream = nullptr;
    }
    if (d->registry) {
        spa_hook_remove(&d->registryListener);
        // The listener hook is removed before the proxy goes, so no removal event reaches a stream
        // being torn down.
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(d->registry));
        d->registry = nullptr;
    }
    if (d->core) {
        spa_hook_remove(&d->coreListener);
        // Disconnecting the core closes the duplicated descriptor it owns.
        pw_core_disconnect(d->core);
        d->core = nullptr;
    }
    if (d->context) {
        pw_context_destroy(d->context);
        d->context = nullptr;
    }
    // The loop goes last, after everything built on it.
    pw_thread_loop_destroy(d->loop);
    d->loop = nullptr;
}

}  // namespace mirelune
