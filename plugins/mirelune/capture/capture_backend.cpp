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
    void queryContent(std::function<void(std::optional<CaptureContent>, const QString& error)> completion) override
    {
        completion(std::nullopt, QStringLiteral("no capture backend on this desktop"));
    }
    CaptureDisplay mainDisplay() const override { return {}; }
    std::shared_ptr<CaptureStream> createStream(const CaptureTarget&, CaptureStreamOutput&, QString* error) override
    {
        if (error)
            *error = QStringLiteral("no capture backend on this desktop");
        return nullptr;
    }
    void requestPermission(std::function<void(bool)> completion) override { completion(false); }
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

std::unique_ptr<CaptureBackend> makeCaptureBackendFromEnvironment()
{
    const QString chosen = qEnvironmentVariable("QUORVEL_CAPTURE_BACKEND").trimmed().toLower();
    if (chosen == QLatin1String("synthetic"))
        return std::make_unique<SyntheticCaptureBackend>();
    // Consent through the desktop portal; its streams are not captured yet,
    // so it is chosen only by name.
    if (chosen == QLatin1String("portal"))
        return std::make_unique<PortalCaptureBackend>(QDBusConnection::sessionBus(),
                                                      PortalCaptureBackend::defaultSettingsPath());
    if (chosen == QLatin1String("none"))
        return std::make_unique<UnavailableCaptureBackend>();
    // Without an X server its queries fail and say so.
    return std::make_unique<X11CaptureBackend>();
}

}  // namespace mirelune
