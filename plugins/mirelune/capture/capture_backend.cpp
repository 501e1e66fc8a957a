/*
 * Chooses and builds the capture backend for this process: chooseCaptureBackend turns the
 * requested name, the session type and the Wayland display into a kind and a reason, and
 * makeCaptureBackendFromEnvironment feeds it the three environment variables and constructs the
 * matching backend. The "none" kind gets a local backend that refuses every request and reports
 * why.
 */
#include "capture/capture_backend.h"

#include "capture/portal_capture_backend.h"
#include "capture/synthetic_capture_backend.h"
#include "capture/x11_capture_backend.h"

#include <QtGlobal>

namespace mirelune {

namespace {

// Chosen with "none": nothing to list or capture, each answer saying so.
class UnavailableCaptureBackend final : public CaptureBackend {
public:
    QString name() const override { return QStringLiteral("none"); }
    // The completion runs at once, on the calling thread, with no content and the fixed error
    // text.
    void queryContent(std::function<void(std::optional<CaptureContent>, const QString& error)> completion) override
    {
        completion(std::nullopt, QStringLiteral("no capture backend on this desktop"));
    }
    // A default-constructed display: id, size and frame all zero.
    CaptureDisplay mainDisplay() const override { return {}; }
    // Always null; the reason is written only when the caller passed an error pointer.
    std::shared_ptr<CaptureStream> createStream(const CaptureTarget&, CaptureStreamOutput&, QString* error) override
    {
        if (error)
            *error = QStringLiteral("no capture backend on this desktop");
        return nullptr;
    }
    void requestPermission(std::function<void(bool)> completion) override { completion(false); }
    // The same keys as any backend's status map, with nothing installed and nothing bundled.
    QVariantMap audioDeviceStatus() override
    {
        return {{QStringLiteral("installed"), false},
                {QStringLiteral("deviceName"), QStringLiteral("Quorvel Audio")},
                {QStringLiteral("bundledAvailable"), false}};
    }
    QVariantMap installAudioDevice() override
    {
        return {{QStringLiteral("success"), false},
                {QStringLiteral("error"), QStringLiteral("no capture backend on this desktop")}};
    }
};

}  // namespace

// The requested name is trimmed and lowercased, so " Portal " picks the portal. Only the four
// known names win, and their reason names the environment variable; any other value, the empty one
// included, falls through to the session checks.
CaptureBackendChoice chooseCaptureBackend(const QString& requested, const QString& sessionType,
                                          const QString& waylandDisplay)
{
    using Kind = CaptureBackendChoice::Kind;
    const QString chosen = requested.trimmed().toLower();
    const QString why = QStringLiteral("QUORVEL_CAPTURE_BACKEND=") + chosen;
    if (chosen == QLatin1String("synthetic"))
        return {Kind::synthetic, why};
    if (chosen == QLatin1String("portal"))
        return {Kind::portal, why};
    if (chosen == QLatin1String("x11"))
        return {Kind::x11, why};
    if (chosen == QLatin1String("none"))
        return {Kind::none, why};
    // Example: no session type and WAYLAND_DISPLAY "wayland-0" gives the portal; session "tty"
    // gives X11 with the reason "tty session"; neither set gives X11 with "no Wayland session".
    const QString session = sessionType.trimmed().toLower();
    if (session == QLatin1String("wayland"))
        return {Kind::portal, QStringLiteral("Wayland session")};
    if (session.isEmpty() && !waylandDisplay.trimmed().isEmpty())
        return {Kind::portal, QStringLiteral("Wayland display without a session type")};
    return {Kind::x11, session.isEmpty() ? QStringLiteral("no Wayland session")
                                         : QStringLiteral("%1 session").arg(session)};
}

// Reads the three environment variables on each call; `reason` is written only when non-null,
// before any backend is constructed.
std::unique_ptr<CaptureBackend> makeCaptureBackendFromEnvironment(QString* reason)
{
    const CaptureBackendChoice choice =
        chooseCaptureBackend(qEnvironmentVariable("QUORVEL_CAPTURE_BACKEND"), qEnvironmentVariable("XDG_SESSION_TYPE"),
                             qEnvironmentVariable("WAYLAND_DISPLAY"));
    if (reason)
        *reason = choice.reason;
    switch (choice.kind) {
    case CaptureBackendChoice::Kind::synthetic:
        return std::make_unique<SyntheticCaptureBackend>();
    case CaptureBackendChoice::Kind::portal:
        // The portal backend talks over the session bus and keeps its settings at the backend's
        // default path.
        return std::make_unique<PortalCaptureBackend>(QDBusConnection::sessionBus(),
                                                      PortalCaptureBackend::defaultSettingsPath());
    case CaptureBackendChoice::Kind::none:
        return std::make_unique<UnavailableCaptureBackend>();
    // Breaks out so that X11 is also the result after the switch for a kind it does not name.
    case CaptureBackendChoice::Kind::x11:
        break;
    }
    // Without an X server its queries fail and say so.
    return std::make_unique<X11CaptureBackend>();
}

}  // namespace mirelune
