#include "capture/portal_capture_backend.h"

#include "capture/pulse_monitor_source.h"

#include <QSettings>
#include <QStandardPaths>

namespace mirelune {

namespace {

const QString kTokenKey = QStringLiteral("portal/restoreToken");

}  // namespace

PortalCaptureBackend::PortalCaptureBackend(QDBusConnection bus, QString settingsPath)
    : m_portal(std::make_unique<PortalScreenCast>(std::move(bus))), m_settingsPath(std::move(settingsPath))
{
}

PortalCaptureBackend::~PortalCaptureBackend()
{
    m_portal->closeSession(m_runningSession);
}

QString PortalCaptureBackend::defaultSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvel/capture.ini");
}

QString PortalCaptureBackend::restoreToken() const
{
    return QSettings(m_settingsPath, QSettings::IniFormat).value(kTokenKey).toString();
}

void PortalCaptureBackend::setRestoreToken(const QString& token)
{
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    if (token.isEmpty())
        settings.remove(kTokenKey);
    else
        settings.setValue(kTokenKey, token);
}

void PortalCaptureBackend::queryContent(
    std::function<void(std::optional<CaptureContent>, const QString& error)> completion)
{
    completion(std::nullopt, QStringLiteral("screens are listed in the desktop portal's own dialog"));
}

std::shared_ptr<CaptureStream> PortalCaptureBackend::createStream(const CaptureTarget&, CaptureStreamOutput&,
                                                                  QString* error)
{
    if (error)
        *error = QStringLiteral("the portal's PipeWire stream cannot be captured yet");
    return nullptr;
}

void PortalCaptureBackend::checkPermission(std::function<void(int)> completion)
{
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
    m_portal->probe([this, completion = std::move(completion)](uint32_t version) {
        if (version == 0) {
            m_lastAnswer = LastAnswer::failed;
            diagnostic(QStringLiteral("requestPermission: no ScreenCast portal answers"));
            return completion(false);
        }
        m_portal->requestSession(version, restoreToken(), [this, completion](const PortalScreenCast::Session& s) {
            switch (s.outcome) {
            case PortalScreenCast::Outcome::granted:
                m_lastAnswer = LastAnswer::granted;
                // One session at a time; the newer grant replaces the older.
                m_portal->closeSession(m_runningSession);
                m_runningSession = s.sessionHandle;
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

void PortalCaptureBackend::openPermissionSettings()
{
    // The portal's dialog is where Linux grants capture.
    requestPermission([](bool) {});
}

QVariantMap PortalCaptureBackend::audioDeviceStatus()
{
    return {{QStringLiteral("installed"), PulseMonitorSource::probe().available()},
            {QStringLiteral("deviceName"), QStringLiteral("Quorvel Audio")},
            {QStringLiteral("bundledAvailable"), false}};
}

QVariantMap PortalCaptureBackend::installAudioDevice()
{
    const MonitorSourceProbe found = PulseMonitorSource::probe();
    if (found.available())
        return {{QStringLiteral("success"), true}, {QStringLiteral("error"), QVariant()}};
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), found.error}};
}

}  // namespace mirelune
