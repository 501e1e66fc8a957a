/*
 * Runs screen and sound capture through the desktop portal. The backend holds at most one granted
 * session (handle, first node and monitor area) and keeps the restore token in an INI file. Each
 * PortalCaptureStream takes that grant, or has one asked for, then opens its own PipeWire remote
 * and passes frames to its output. Permission checks and requests first probe the portal's version
 * and record the last answer. When the portal reports a held session closed, the backend drops the
 * grant and its token and tells every live stream, and each of those streams reports its end once.
 */
#include "capture/portal_capture_backend.h"

#include "capture/pipewire_video_stream.h"
#include "capture/pulse_monitor_source.h"
#include "capture/video_frame_reduction.h"
#include "capture/x11_content.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

namespace mirelune {

namespace {

// Settings key of the restore token; setRestoreToken removes it rather than storing an empty
// value.
const QString kTokenKey = QStringLiteral("portal/restoreToken");

}  // namespace

// One capture of the portal's stream: the held grant (or a new one), a
// connection of its own to the PipeWire remote, and the monitor source.
class PortalCaptureStream final : public CaptureStream, public std::enable_shared_from_this<PortalCaptureStream> {
public:
    // The video handlers capture this but only run after m_video.start(); the destructor's stop()
    // silences them before any member is destroyed.
    PortalCaptureStream(PortalCaptureBackend& backend, CaptureTarget target, CaptureStreamOutput& output,
                        CaptureBackend::DiagnosticLog log)
        : m_backend(backend)
        , m_target(std::move(target))
        , m_output(output)
        , m_log(std::move(log))
        , m_video([this](const CaptureVideoFrame& frame) { deliver(frame); },
                  [this](const QString& why) { reportEnd(why); })
    {
    }

    // Stopping first means neither the video thread nor the sound source touches members while
    // they are torn down.
    ~PortalCaptureStream() override { stop(); }

    // Main thread; the portal answers there too.
    void start(std::function<void(const QString& error)> completion) override
    {
        // A sound-only target asks the portal for nothing; completion gets startSound's result,
        // empty on success.
        if (!m_target.includeScreen)
            return completion(startSound());
        // The stream is the plug-in's only once started: it keeps itself
        // until the portal has answered.
        auto self = shared_from_this();
        // The lambdas hold `self`, so a stream whose owner let go survives until both portal
        // answers have arrived.
        m_backend.acquireGrant([self, completion](const PortalCaptureBackend::Grant& grant) {
            if (!grant.error.isEmpty())
                return completion(grant.error);
            // sessionClosed matches against m_session, and m_area must be set before startPicture,
            // because findOwnWindows reads it.
            self->m_session = grant.sessionHandle;
            self->m_area = grant.area;
            self->m_backend.openPipeWireRemote(
                grant.sessionHandle, [self, completion, node = grant.nodeId](const QDBusUnixFileDescriptor& remote,
                                                                             const QString& error) {
                    if (!error.isEmpty())
                        return completion(error);
                    // Empty on success, otherwise the reason the picture did not start.
                    completion(self->startPicture(remote.fileDescriptor(), node));
                });
        });
    }

    // Main thread, as stop().
    void sessionClosed(const QString& sessionHandle)
    {
        // The backend only passes non-empty handles, so a stream that never got a session never
        // matches.
        if (sessionHandle != m_session)
            return;
        {
            // Only the check is locked; reportEnd's atomic exchange alone keeps the end report to
            // one, even against the video thread.
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return;
        }
        reportEnd(QStringLiteral("the desktop closed the capture session"));
    }

    void stop() override
    {
        // Holding m_mutex orders stop() against startPicture: a picture start that comes after
        // stop sees m_stopped and refuses.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_video.stop();
        if (m_sound)
            m_sound->stop();
    }

private:
    // Once, from the stream's thread or the main thread.
    void reportEnd(const QString& why)
    {
        // The first caller wins, whether the desktop closed the session on the main thread or the
        // video stream ended on its own thread.
        if (!m_endReported.exchange(true))
            m_output.streamDidStop(this, why);
    }

    QString startPicture(int remote, uint32_t node)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return QStringLiteral("the capture was stopped");
        // Runs before m_video.start(), so m_x and m_ownWindows are complete before deliver() can
        // read them.
        findOwnWindows();
        QString error;
        if (!m_video.start(remote, node, &error))
            return error;
        // Sound starts only after the picture; its failure is not reported here (no error
        // out-parameter), and m_sound may stay null.
        m_sound = startStreamSound(this, m_output, true, m_log, nullptr);
        return {};
    }

    // Where our windows can be found on the shared monitor, if anywhere.
    void findOwnWindows()
    {
        // With nothing to exclude, no X connection is opened and frames pass unchanged.
        if (m_target.excludedApplications.empty())
            return;
        // X is opened only when the portal gave the monitor's desktop area; without it m_x stays
        // null.
        if (m_area)
            m_x = X11Connection::open(m_backend.x11DisplayName(), nullptr);
        // m_ownWindows exists only with an X connection, and so only with m_area set, which
        // deliver() relies on.
        if (m_x)
            m_ownWindows.emplace(*m_x, m_target.excludedApplications);
        // One of three messages: windows found (with the area), an area but no X server, or no
        // area at all.
        if (m_log)
            m_log(m_x ? QStringLiteral("portal capture: our windows are left out of the shared monitor at "
                                       "%1,%2 (%3 x %4)")
                            .arg(m_area->left)
                            .arg(m_area->top)
                            .arg(m_area->width)
                            .arg(m_area->height)
                      : m_area ? QStringLiteral("portal capture: no X server shows our windows; they may tint the colours")
                               : QStringLiteral("portal capture: the portal gave no position for the shared source; "
                                                "our windows may tint the colours"));
    }

    // The stream's thread.
    void deliver(const CaptureVideoFrame& frame)
    {
        // Without window tracking the frame is forwarded as received.
        if (!m_ownWindows)
            return m_output.streamDidOutputVideoFrame(this, frame);
        CaptureVideoFrame marked = frame;
        // Window areas in desktop coordinates are mapped into the frame using the monitor area and
        // the frame's own size, on a copy of the frame.
        marked.excludedAreas = windowAreasInFrame(m_ownWindows->areas(), *m_area, frame.width, frame.height);
        m_output.streamDidOutputVideoFrame(this, marked);
    }

    QString startSound()
    {
        std::lock_guard lock(m_mutex);
        QString error;
        m_sound = startStreamSound(this, m_output, false, m_log, &error);
        // Empty on success, so completion treats it as no error.
        return m_sound ? QString() : error;
    }

    PortalCaptureBackend& m_backend;
    const CaptureTarget m_target;
    CaptureStreamOutput& m_output;
    const CaptureBackend::DiagnosticLog m_log;
    // Main thread.
    QString m_session;
    // Set on the main thread before the picture starts; then read by the
    // stream's thread alone.
    std::optional<CaptureRect> m_area;
    std::unique_ptr<X11Connection> m_x;
    std::optional<X11OwnWindows> m_ownWindows; // after m_x: it asks through it
    std::atomic<bool> m_endReported{false};
    std::mutex m_mutex;
    bool m_stopped = false;
    PipeWireVideoStream m_video;
    std::unique_ptr<PulseMonitorSource> m_sound;
};

// The portal object is the connection's context, so the lambda disappears with it.
PortalCaptureBackend::PortalCaptureBackend(QDBusConnection bus, QString settingsPath, QString x11DisplayName)
    : m_portal(std::make_unique<PortalScreenCast>(bus))
    , m_bus(bus)
    , m_settingsPath(std::move(settingsPath))
    , m_x11DisplayName(std::move(x11DisplayName))
{
    QObject::connect(m_portal.get(), &PortalScreenCast::sessionClosed, m_portal.get(),
                     [this](const QString& sessionHandle) { onSessionClosed(sessionHandle); });
}

PortalCaptureBackend::~PortalCaptureBackend()
{
    // The portal's signal and its pending requests call back into this
    // backend: they go here, while its members are alive, not after them.
    QObject::disconnect(m_portal.get(), nullptr, nullptr, nullptr);
    // closeSession ignores an empty handle, so a backend that never held a grant sends nothing.
    m_portal->closeSession(m_runningSession);
    m_portal.reset();
}

QString PortalCaptureBackend::defaultSettingsPath()
{
    // The INI file sits under the user's generic configuration directory.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvel/capture.ini");
}

QString PortalCaptureBackend::restoreToken() const
{
    // Empty when the file or the key is missing.
    return QSettings(m_settingsPath, QSettings::IniFormat).value(kTokenKey).toString();
}

void PortalCaptureBackend::setRestoreToken(const QString& token)
{
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    if (token.isEmpty())
        settings.remove(kTokenKey);
    else
        settings.setValue(kTokenKey, token);
    // The token lets the next session capture without asking: the user's alone.
    settings.sync();
    // Called after sync so the file exists; only its owner may read or write it.
    QFile::setPermissions(m_settingsPath, QFile::ReadOwner | QFile::WriteOwner);
}

void PortalCaptureBackend::queryContent(
    std::function<void(std::optional<CaptureContent>, const QString& error)> completion)
{
    // Always fails: there is no list of screens to give.
    completion(std::nullopt, QStringLiteral("screens are listed in the desktop portal's own dialog"));
}

std::shared_ptr<CaptureStream> PortalCaptureBackend::createStream(const CaptureTarget& target,
                                                                  CaptureStreamOutput& output, QString*)
{
    // Expired entries are pruned at each creation, so m_streams holds only about as many entries
    // as live streams.
    auto stream = std::make_shared<PortalCaptureStream>(*this, target, output, diagnosticLog());
    std::erase_if(m_streams, [](const std::weak_ptr<PortalCaptureStream>& s) { return s.expired(); });
    m_streams.push_back(stream);
    return stream;
}

void PortalCaptureBackend::onSessionClosed(const QString& sessionHandle)
{
    // The portal signals closure for any session; only the held one matters here.
    if (sessionHandle.isEmpty() || sessionHandle != m_runningSession)
        return;
    // The user ended the sharing: the token would restore it without asking.
    diagnostic(QStringLiteral("portal session closed by the desktop; the next start asks again"));
    m_runningSession.clear();
    m_runningNode = 0;
    m_runningArea.reset();
    // Back to none, so checkPermission gives the same code as for an unknown answer, not the
    // declined one.
    m_lastAnswer = LastAnswer::none;
    setRestoreToken({});
    // Iterating a copy keeps the loop valid if m_streams changes while streams are told.
    const auto streams = m_streams;
    for (const auto& weak : streams)
        if (const auto stream = weak.lock())
            stream->sessionClosed(sessionHandle);
}

void PortalCaptureBackend::checkPermission(std::function<void(int)> completion)
{
    // Results: 3 without a portal; 0 with a held session or stored token; 1 after a decline;
    // otherwise 3.
    m_portal->probe([this, completion = std::move(completion)](uint32_t version) {
        // No portal, or one that fails: unknown, never granted.
        if (version == 0) {
            diagnostic(QStringLiteral("checkPermission: no ScreenCast portal answers"));
            return completion(3);
        }
        if (!m_runningSession.isEmpty() || !restoreToken().isEmpty())
            return completion(0);
        completion(m_lastAnswer == LastAnswer::declined ? 1 : 3);
    });
}

void PortalCaptureBackend::requestPermission(std::function<void(bool)> completion)
{
    requestGrant(false, std::move(completion));
}

void PortalCaptureBackend::requestGrant(bool pickAgain, std::function<void(bool)> completion)
{
    m_portal->probe([this, pickAgain, completion = std::move(completion)](uint32_t version) {
        if (version == 0) {
            m_lastAnswer = LastAnswer::failed;
            diagnostic(QStringLiteral("portal request: no ScreenCast portal answers"));
            return completion(false);
        }
        // Leaving out the token makes the portal show its dialog again instead of restoring the
        // last choice.
        const QString token = pickAgain ? QString() : restoreToken();
        m_portal->requestSession(version, token, [this, completion](const PortalScreenCast::Session& s) {
            switch (s.outcome) {
            case PortalScreenCast::Outcome::granted:
                m_lastAnswer = LastAnswer::granted;
                // One session at a time; the newer grant replaces the older.
                m_portal->closeSession(m_runningSession);
                m_runningSession = s.sessionHandle;
                // requestSession grants only with at least one stream, so front() exists; only the
                // first is captured.
                m_runningNode = s.streams.front().nodeId;
                // nullopt when the stream lacks a usable position or size, which turns off window
                // exclusion.
                m_runningArea = desktopAreaOf(s.streams.front());
                // A grant without a token, such as from a portal before version 4, removes any
                // stored one.
                setRestoreToken(s.restoreToken);
                diagnostic(QStringLiteral("portal grant: %1 stream(s)").arg(s.streams.size()));
                return completion(true);
            case PortalScreenCast::Outcome::cancelled:
                m_lastAnswer = LastAnswer::declined;
                diagnostic(QStringLiteral("portal request declined by the user"));
                return completion(false);
            case PortalScreenCast::Outcome::failed:
                m_lastAnswer = LastAnswer::failed;
                diagnostic(QStringLiteral("portal request failed: ") + s.error);
                return completion(false);
            }
        });
    });
}

void PortalCaptureBackend::acquireGrant(std::function<void(const Grant&)> completion)
{
    // A held session answers at once, with no portal round trip.
    if (!m_runningSession.isEmpty())
        return completion({{}, m_runningSession, m_runningNode, m_runningArea});
    requestGrant(false, [this, completion = std::move(completion)](bool granted) {
        if (!granted)
            return completion({QStringLiteral("the desktop portal granted no screen"), {}, 0, {}});
        completion({{}, m_runningSession, m_runningNode, m_runningArea});
    });
}

void PortalCaptureBackend::openPipeWireRemote(
    const QString& sessionHandle, std::function<void(const QDBusUnixFileDescriptor&, const QString&)> done)
{
    m_portal->openPipeWireRemote(sessionHandle, std::move(done));
}

// The answer is ignored; the dialog itself is the settings.
void PortalCaptureBackend::openPermissionSettings()
{
    // The portal's dialog is where Linux grants capture.
    requestPermission([](bool) {});
}

bool PortalCaptureBackend::supportsSystemPicker() const
{
    const QDBusConnectionInterface* bus = m_bus.interface();
    // False also when the connection has no bus interface.
    return bus && bus->isServiceRegistered(QString::fromLatin1(PortalScreenCast::kService)).value();
}

void PortalCaptureBackend::presentSystemPicker(std::function<void(bool)> completion)
{
    // Always asks anew, ignoring the stored token.
    requestGrant(true, std::move(completion));
}

QVariantMap PortalCaptureBackend::audioDeviceStatus()
{
    return PulseMonitorSource::probe().driverStatus(QStringLiteral("Quorvel Audio"));
}

QVariantMap PortalCaptureBackend::installAudioDevice()
{
    const MonitorSourceProbe found = PulseMonitorSource::probe();
    // Nothing is installed: success only when a monitor source is already there.
    if (found.available())
        return {{QStringLiteral("success"), true}, {QStringLiteral("error"), QVariant()}};
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), found.error}};
}

}  // namespace mirelune
