#pragma once

// Capture consent through the desktop portal (Wayland sessions): the grant
// the user gives in the desktop's sharing dialog is the permission. A grant
// is held while its session runs, and across runs by the portal's restore
// token (version 4 and later), kept in the settings and never logged.
//
// Screens are listed by the portal's own dialog, so a content query gives
// the fallback source; the PipeWire stream of a granted session is not
// captured yet, so streams cannot be made.

#include "capture/capture_backend.h"
#include "capture/portal_screencast.h"

#include <QDBusConnection>

#include <memory>

namespace mirelune {

class PortalCaptureBackend final : public CaptureBackend {
public:
    // The restore token lives in `settingsPath` (an INI file).
    PortalCaptureBackend(QDBusConnection bus, QString settingsPath);
    ~PortalCaptureBackend() override;

    static QString defaultSettingsPath();

    QString name() const override { return QStringLiteral("portal"); }
    void queryContent(std::function<void(std::optional<CaptureContent>, const QString& error)> completion) override;
    CaptureDisplay mainDisplay() const override { return {}; }
    std::shared_ptr<CaptureStream> createStream(const CaptureTarget& target, CaptureStreamOutput& output,
                                                QString* error) override;
    void checkPermission(std::function<void(int)> completion) override;
    void requestPermission(std::function<void(bool)> completion) override;
    void openPermissionSettings() override;
    QVariantMap audioDeviceStatus() override;
    QVariantMap installAudioDevice() override;

private:
    enum class LastAnswer { none, granted, declined, failed };

    QString restoreToken() const;
    void setRestoreToken(const QString& token);

    std::unique_ptr<PortalScreenCast> m_portal;
    const QString m_settingsPath;
    LastAnswer m_lastAnswer = LastAnswer::none;
    QString m_runningSession;
};

}  // namespace mirelune
