#pragma once

// Capture through the desktop portal (Wayland sessions). The grant the user
// gives in the desktop's sharing dialog is the permission, and the screen or
// window picked there is what is captured, as a PipeWire stream. A grant is
// held while its session runs, and across runs by the portal's restore
// token (version 4 and later), kept in the settings and never logged. When
// the desktop closes the session (the user stopped sharing), the grant and
// its token are forgotten, the captures of that session end, and the next
// start asks again.
//
// Screens are listed only by the portal's own dialog, so a content query
// gives the fallback source.
//
// The picture shows this program's windows too. Where the portal says where
// a shared monitor lies and this program runs through XWayland, its windows'
// places on the X server are in the same desktop coordinates: their areas go
// with each frame, to be left out of the colours. A native Wayland client's
// windows cannot be found, and a shared window has no position: there
// nothing is left out.

#include "capture/capture_backend.h"
#include "capture/portal_screencast.h"

#include <QDBusConnection>

#include <memory>
#include <vector>

namespace mirelune {

class PortalCaptureStream;

class PortalCaptureBackend final : public CaptureBackend {
public:
    // The restore token lives in `settingsPath` (an INI file); this
    // program's windows are looked for on `x11DisplayName` (by default the
    // one DISPLAY names, if any).
    PortalCaptureBackend(QDBusConnection bus, QString settingsPath, QString x11DisplayName = {});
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
    bool supportsSystemPicker() const override;
    void presentSystemPicker(std::function<void(bool picked)> completion) override;
    QVariantMap audioDeviceStatus() override;
    QVariantMap installAudioDevice() override;

    // The held grant's stream, asking the user only without one; `error`
    // is empty on success. Main thread.
    struct Grant {
        QString error;
        QString sessionHandle;
        uint32_t nodeId = 0;
        // Where the stream's monitor lies on the desktop, when known.
        std::optional<CaptureRect> area;
    };
    const QString& x11DisplayName() const { return m_x11DisplayName; }
    void acquireGrant(std::function<void(const Grant&)> completion);
    void openPipeWireRemote(const QString& sessionHandle,
                            std::function<void(const QDBusUnixFileDescriptor& remote, const QString& error)> done);

private:
    enum class LastAnswer { none, granted, declined, failed };

    // Asks the portal; `pickAgain` leaves out the restore token so that the
    // dialog shows and the user can choose anew.
    void requestGrant(bool pickAgain, std::function<void(bool granted)> completion);
    void onSessionClosed(const QString& sessionHandle);
    QString restoreToken() const;
    void setRestoreToken(const QString& token);

    std::unique_ptr<PortalScreenCast> m_portal;
    QDBusConnection m_bus;
    const QString m_settingsPath;
    const QString m_x11DisplayName;
    LastAnswer m_lastAnswer = LastAnswer::none;
    QString m_runningSession;
    uint32_t m_runningNode = 0;
    std::optional<CaptureRect> m_runningArea;
    // Told when the desktop closes their session.
    std::vector<std::weak_ptr<PortalCaptureStream>> m_streams;
};

}  // namespace mirelune
