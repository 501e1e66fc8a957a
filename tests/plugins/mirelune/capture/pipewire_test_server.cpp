/*
 * Runs a private PipeWire daemon with a minimal configuration and publishes a video source to it
 * that fills frames with a solid colour and a rectangular panel. PipeWireServer writes the
 * configuration into a temporary folder, spawns the daemon with its runtime and config folders set
 * there, and waits until its socket accepts connections. PipeWireTestScreen connects through that
 * socket, creates a driver output stream and does a session manager's linking itself: it watches
 * the registry for ports and for video capture streams whose target is its node, then links its
 * output port to their input ports. Impl's tables are changed by callbacks on the loop thread, and
 * start, nodeId and linksMade hold the loop lock when they read them. nodeId and linksMade rely on
 * the loop that start creates.
 */
#include "pipewire_test_server.h"

#include "support/child_process.h"

#include <QFile>
#include <QFileInfo>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace mirelune::test {

using quorvel::test::spawnWithOutput;
using quorvel::test::stopProcess;

namespace {

// Only what screen casting needs: no devices, no session manager, no D-Bus.
constexpr const char* kConfig = R"(
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
)";

int connectTo(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    // sun_path needs room for the terminating zero, which the zeroed address supplies, so a name
    // that fills the whole array is refused.
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Close-on-exec keeps the descriptor out of spawned children; the caller owns the returned fd.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

PipeWireServer::PipeWireServer()
{
    const QByteArray daemon = QByteArrayLiteral("/usr/bin/pipewire");
    if (!QFileInfo::exists(QString::fromLatin1(daemon))) {
        m_error = QStringLiteral("pipewire is not installed (scripts/install-deps installs it)");
        return;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The daemon is told to load this file by its bare name, with PIPEWIRE_CONFIG_DIR pointing at
    // the same folder.
    QFile config(m_dir.filePath(QStringLiteral("quorvel-test.conf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0) {
        m_error = QStringLiteral("cannot write the daemon's configuration");
        return;
    }
    config.close();
    // The name matches core.name in kConfig inside the runtime folder the daemon is given. It is
    // set before the spawn so that connect can poll it.
    m_socket = m_dir.filePath(QStringLiteral("pipewire-0"));
    const QByteArray dir = m_dir.path().toLocal8Bit();
    // Unlike PulseServer, the variables are passed through env and reach only the child, so this
    // process's environment is never changed.
    int output = -1;
    // Its socket and state stay in the temporary folder, never the user's.
    m_pid = spawnWithOutput({QByteArrayLiteral("/usr/bin/env"), "PIPEWIRE_RUNTIME_DIR=" + dir,
                             "XDG_RUNTIME_DIR=" + dir, "PIPEWIRE_CONFIG_DIR=" + dir, "PIPEWIRE_DEBUG=1",
                             daemon, QByteArrayLiteral("-c"), QByteArrayLiteral("quorvel-test.conf")},
                            &output, &m_error);
    if (m_pid <= 0)
        return;
    ::close(output);
    // Ready once its socket accepts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each try opens and then closes a connection, every 20 ms for up to 20 s. On timeout the
    // daemon is stopped and m_pid is set to -1.
    while (true) {
        const int fd = connect();
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            m_error = QStringLiteral("pipewire did not open its socket");
            stopProcess(std::exchange(m_pid, -1));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PipeWireServer::~PipeWireServer()
{
    stopProcess(m_pid);
}

int PipeWireServer::connect() const
{
    // m_socket stays empty when the constructor returned before choosing it, for example with no
    // pipewire binary, so connect returns -1 without a system call.
    return m_socket.isEmpty() ? -1 : connectTo(m_socket);
}

struct PipeWireTestScreen::Impl {
    PipeWireTestScreen* owner = nullptr;
    const PipeWireServer* server = nullptr;
    int width = 0;
    int height = 0;
    // Chosen in the constructor; only RGBx and BGRx are ever used.
    spa_video_format format = SPA_VIDEO_FORMAT_BGRx;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_source* timer = nullptr;
    spa_hook registryListener{};
    spa_hook streamListener{};

    // With the loop's lock held.
    uint32_t node = SPA_ID_INVALID;
    // The output port of that node, found either when the port's global appears or when the node
    // id arrives.
    uint32_t outputPort = SPA_ID_INVALID;
    // Maps each port id to its owning node and direction; filled for every port global that
    // carries both properties.
    std::map<uint32_t, uint32_t> portNode;
    std::map<uint32_t, bool> portIsInput;
    // Nodes of video capture streams whose target object is this screen's node.
    std::set<uint32_t> captureNodes;
    // Input ports that already have a link, so that each one is linked only once.
    std::set<uint32_t> linkedPorts;
    // Proxies of the links created, destroyed along with the screen; linksMade counts them.
    std::vector<pw_proxy*> links;
    // Capture nodes bound to read whom they target.
    struct Watched {
        Impl* owner;
        uint32_t id;
        pw_proxy* proxy;
        spa_hook listener;
    };
    // Held by unique_ptr so each Watched keeps its address as the vector grows, since the hook and
    // the callback data point at it.
    std::vector<std::unique_ptr<Watched>> watched;

    static void onNodeInfo(void* data, const pw_node_info* info)
    {
        auto* w = static_cast<Watched*>(data);
        Impl* d = w->owner;
        // Node info that arrives before the screen's node id is known is ignored.
        if (!info || !info->props || d->node == SPA_ID_INVALID)
            return;
        // Only the streams aimed at this screen, as a session manager links.
        const char* target = spa_dict_lookup(info->props, PW_KEY_TARGET_OBJECT);
        // The target is compared as a decimal id, so a target of 40 matches node 40. This node's
        // ports may already be recorded, so linking is tried again.
        if (target && std::strtoul(target, nullptr, 10) == d->node) {
            d->captureNodes.insert(w->id);
            d->linkWaitingPorts();
        }
    }

    void linkWaitingPorts()
    {
        // Both ids on the screen's side are needed; until then, ports wait in the tables.
        if (node == SPA_ID_INVALID || outputPort == SPA_ID_INVALID)
            return;
        for (const auto& [port, portsNode] : portNode) {
            // Only input ports of a capture node that are not linked yet. Marking a port before
            // creating the link keeps it from getting a second one. For example, screen node 40
            // with output port 41 and capture node 50 with input port 52 give a link from 40:41 to
            // 50:52.
            if (!portIsInput[port] || !captureNodes.count(portsNode) || linkedPorts.count(port))
                continue;
            linkedPorts.insert(port);
            const std::string out = std::to_string(node), outPort = std::to_string(outputPort),
                              in = std::to_string(portsNode), inPort = std::to_string(port);
            pw_properties* props = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, out.c_str(), PW_KEY_LINK_OUTPUT_PORT,
                                                     outPort.c_str(), PW_KEY_LINK_INPUT_NODE, in.c_str(),
                                                     PW_KEY_LINK_INPUT_PORT, inPort.c_str(), nullptr);
            // The link-factory module loaded by kConfig creates the link; a null proxy is skipped
            // when the screen is destroyed.
            links.push_back(static_cast<pw_proxy*>(pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                                         PW_VERSION_LINK, &props->dict, 0)));
            pw_properties_free(props);
        }
    }

    static void onGlobal(void* self, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
    {
        auto* d = static_cast<Impl*>(self);
        if (!props)
            return;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
            // Only video capture streams are bound; their targets arrive later through node info
            // events.
            if (mediaClass && std::strcmp(mediaClass, "Stream/Input/Video") == 0) {
                // Built once and shared by every watched node.
                static const pw_node_events nodeEvents = [] {
                    pw_node_events e{};
                    e.version = PW_VERSION_NODE_EVENTS;
                    e.info = &Impl::onNodeInfo;
                    return e;
                }();
                auto w = std::make_unique<Watched>(Watched{d, id, nullptr, {}});
                w->proxy = static_cast<pw_proxy*>(
                    pw_registry_bind(d->registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
                // A failed bind drops the Watched entry.
                if (w->proxy) {
                    pw_proxy_add_object_listener(w->proxy, &w->listener, &nodeEvents, w.get());
                    d->watched.push_back(std::move(w));
                }
            }
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
            const char* nodeId = spa_dict_lookup(props, PW_KEY_NODE_ID);
            const char* direction = spa_dict_lookup(props, PW_KEY_PORT_DIRECTION);
            if (!nodeId || !direction)
                return;
            const uint32_t portsNode = uint32_t(std::strtoul(nodeId, nullptr, 10));
            const bool input = std::strcmp(direction, "in") == 0;
            d->portNode[id] = portsNode;
            d->portIsInput[id] = input;
            // An output port of the known node becomes outputPort. One that arrives before the
            // node id is known is picked up in onStateChanged.
            if (!input && portsNode == d->node)
                d->outputPort = id;
        }
        // Called for every global, since either a port or a capture node may complete a pair.
        d->linkWaitingPorts();
    }

    // Ids are reused once their object is gone.
    static void onGlobalRemove(void* self, uint32_t id)
    {
        auto* d = static_cast<Impl*>(self);
        // Removing the id from every table keeps a later object with the same id from inheriting
        // its role or its linked mark.
        d->captureNodes.erase(id);
        d->portNode.erase(id);
        d->portIsInput.erase(id);
        d->linkedPorts.erase(id);
    }

    static void onStateChanged(void* self, pw_stream_state, pw_stream_state state, const char*)
    {
        auto* d = static_cast<Impl*>(self);
        // The node id is read at the first paused state, and ports announced before then are
        // scanned for its output port.
        if (state == PW_STREAM_STATE_PAUSED && d->node == SPA_ID_INVALID) {
            d->node = pw_stream_get_node_id(d->stream);
            for (const auto& [port, portsNode] : d->portNode)
                if (portsNode == d->node && !d->portIsInput[port])
                    d->outputPort = port;
            d->linkWaitingPorts();
        }
        // Frames flow only while linked.
        timespec interval{0, state == PW_STREAM_STATE_STREAMING ? 33'333'333 : 0};
        timespec first{0, state == PW_STREAM_STATE_STREAMING ? 1 : 0};
        // While streaming, the timer first fires after 1 ns and then every 33333333 ns, about 30
        // times a second, matching the 30/1 frame rate. Any other state passes zeros, which disarm
        // the timer.
        pw_loop_update_timer(pw_thread_loop_get_loop(d->loop), d->timer, &first, &interval, false);
        // Wakes start, which waits on the loop for the node id.
        pw_thread_loop_signal(d->loop, false);
    }

    static void onParamChanged(void* self, uint32_t id, const spa_pod* param)
    {
        auto* d = static_cast<Impl*>(self);
        // Only a fixed format leads to the buffer request.
        if (!param || id != SPA_PARAM_Format)
            return;
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[1];
        // Asks for 4 buffers (from 2 to 8), each of one block with 4 bytes a pixel; for 320 by 240
        // that is a 1280-byte stride and a 307200-byte size.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(4 * d->width * d->height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(4 * d->width)));
        pw_stream_update_params(d->stream, params, 1);
    }

    static void onProcess(void* self)
    {
        auto* d = static_cast<Impl*>(self);
        pw_buffer* b = pw_stream_dequeue_buffer(d->stream);
        // With no free buffer, this trigger produces no frame.
        if (!b)
            return;
        spa_data& data = b->buffer->datas[0];
        // The buffer is filled only when it is mapped and large enough for a whole frame, but it
        // is queued back either way.
        if (data.data && data.maxsize >= uint32_t(4 * d->width * d->height)) {
            // Splits 0xRRGGBB into the stream's byte order with an opaque fourth byte: 0x112233
            // becomes 11 22 33 FF for RGBx and 33 22 11 FF for BGRx.
            const auto pixelOf = [d](uint32_t rgb) {
                const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), bl = uint8_t(rgb);
                return std::array<uint8_t, 4>{d->format == SPA_VIDEO_FORMAT_RGBx ? r : bl, g,
                                              d->format == SPA_VIDEO_FORMAT_RGBx ? bl : r, 0xFF};
            };
            const auto pixel = pixelOf(d->owner->m_colour.load());
            PipeWireTestScreen::Panel panel;
            {
                // The panel is copied under its mutex, so each frame uses one consistent rectangle
                // and colour.
                std::lock_guard lock(d->owner->m_panelMutex);
                panel = d->owner->m_panel;
            }
            const auto panelPixel = pixelOf(panel.rgb);
            auto* out = static_cast<uint8_t*>(data.data);
            for (int y = 0; y < d->height; ++y)
                for (int x = 0; x < d->width; ++x) {
                    // The bounds are half-open, so a panel at x 10 with width 5 covers columns 10
                    // to 14.
                    const bool inPanel = x >= panel.x && x < panel.x + panel.width && y >= panel.y &&
                                         y < panel.y + panel.height;
                    std::memcpy(out + 4 * (y * d->width + x), inPanel ? panelPixel.data() : pixel.data(), 4);
                }
            // The chunk fields tell the consumer how much of the buffer holds the frame.
            data.chunk->offset = 0;
            data.chunk->stride = 4 * d->width;
            data.chunk->size = uint32_t(4 * d->width * d->height);
        }
        pw_stream_queue_buffer(d->stream, b);
    }

    static void onTimer(void* self, uint64_t)
    {
        auto* d = static_cast<Impl*>(self);
        // As the driver, the stream produces a frame only when triggered, so this timer sets the
        // frame rate.
        pw_stream_trigger_process(d->stream);
    }
};

PipeWireTestScreen::PipeWireTestScreen(const PipeWireServer& server, int width, int height, const char* format)
    : d(std::make_unique<Impl>())
{
    d->owner = this;
    d->server = &server;
    d->width = width;
    d->height = height;
    // Any string other than RGBx gives BGRx.
    d->format = std::strcmp(format, "RGBx") == 0 ? SPA_VIDEO_FORMAT_RGBx : SPA_VIDEO_FORMAT_BGRx;
}

PipeWireTestScreen::~PipeWireTestScreen()
{
    // With no loop, start never got past its first step, so there is nothing to free.
    if (!d->loop)
        return;
    // The loop thread ends first, as in the capture's own stream: freeing
    // under the lock races a thread that has already polled.
    pw_thread_loop_stop(d->loop);
    // The stream and proxies are freed before the core connection they use, and the context and
    // the loop are freed last.
    if (d->stream)
        pw_stream_destroy(d->stream);
    for (pw_proxy* link : d->links)
        if (link)
            pw_proxy_destroy(link);
    for (const auto& w : d->watched) {
        spa_hook_remove(&w->listener);
        pw_proxy_destroy(w->proxy);
    }
    if (d->registry) {
        spa_hook_remove(&d->registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(d->registry));
    }
    if (d->timer)
        pw_loop_destroy_source(pw_thread_loop_get_loop(d->loop), d->timer);
    if (d->core)
        pw_core_disconnect(d->core);
    if (d->context)
        pw_context_destroy(d->context);
    pw_thread_loop_destroy(d->loop);
}

bool PipeWireTestScreen::start(QString* error)
{
    // The event tables are built once and shared by every screen; their callbacks receive the Impl
    // as data.
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &Impl::onGlobal;
        e.global_remove = &Impl::onGlobalRemove;
        return e;
    }();
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &Impl::onStateChanged;
        e.param_changed = &Impl::onParamChanged;
        e.process = &Impl::onProcess;
        return e;
    }();
    pw_init(nullptr, nullptr);
    // The fd comes from the private daemon's socket, so the screen talks only to that daemon.
    const int fd = d->server->connect();
    if (fd < 0) {
        *error = QStringLiteral("cannot reach the PipeWire daemon");
        return false;
    }
    d->loop = pw_thread_loop_new("test-screen", nullptr);
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    // The loop thread runs from here on, so the steps after this are done under its lock, which
    // keeps callbacks from running against half-built state.
    pw_thread_loop_start(d->loop);
    pw_thread_loop_lock(d->loop);
    d->core = pw_context_connect_fd(d->context, fd, nullptr, 0);
    // The loop and context already exist, and the destructor frees them.
    if (!d->core) {
        pw_thread_loop_unlock(d->loop);
        *error = QStringLiteral("cannot connect to the PipeWire daemon");
        return false;
    }
    d->registry = pw_core_get_registry(d->core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(d->registry, &d->registryListener, &registryEvents, d.get());
    d->timer = pw_loop_add_timer(pw_thread_loop_get_loop(d->loop), &Impl::onTimer, d.get());
    // The Video/Source class marks this stream as a screen that capture clients can target.
    d->stream = pw_stream_new(d->core, "quorvel-test-screen",
                              pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    pw_stream_add_listener(d->stream, &d->streamListener, &streamEvents, d.get());
    const spa_rectangle size{uint32_t(d->width), uint32_t(d->height)};
    const spa_fraction rate{30, 1};
    uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1];
    // Offers a single raw video format: the chosen pixel order, the given size and 30 frames a
    // second.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(d->format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    // DRIVER makes this stream pace its graph through the timer, and MAP_BUFFERS gives onProcess
    // mapped memory in data.data.
    pw_stream_connect(d->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The timed wait releases the lock while it sleeps, up to one second at a time, and wakes when
    // onStateChanged signals; in all it waits at most 20 s.
    while (d->node == SPA_ID_INVALID && std::chrono::steady_clock::now() < deadline)
        pw_thread_loop_timed_wait(d->loop, 1);
    const bool ready = d->node != SPA_ID_INVALID;
    pw_thread_loop_unlock(d->loop);
    if (!ready)
        *error = QStringLiteral("the test screen's node did not appear");
    return ready;
}

uint32_t PipeWireTestScreen::nodeId() const
{
    // Read under the loop lock because the loop thread writes it.
    pw_thread_loop_lock(d->loop);
    const uint32_t node = d->node;
    pw_thread_loop_unlock(d->loop);
    return node;
}

int PipeWireTestScreen::linksMade() const
{
    pw_thread_loop_lock(d->loop);
    // Counts the link proxies created so far, read under the loop lock.
    const int made = int(d->links.size());
    pw_thread_loop_unlock(d->loop);
    return made;
}

}  // namespace mirelune::test
