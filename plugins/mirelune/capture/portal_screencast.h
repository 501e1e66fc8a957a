#pragma once

// The desktop portal's ScreenCast interface over the session bus: the
// user's consent in the desktop's own sharing dialog, where the user also
// picks the screen or window. Every call is asynchronous (the dialog may
// stay up for long) and answers on the calling (main) thread.

#include "capture/capture_backend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace mirelune {

// One stream of a started session: its PipeWire node and properties.
struct PortalStream {
    uint32_t nodeId = 0;
    QVariantMap properties;
};

// Where a monitor stream lies in the compositor's desktop (its "position"
// and "size"); the portal tells this for monitors only, and not always.
std::optional<CaptureRect> desktopAreaOf(const PortalStream& stream);

QDBusArgument& operator<<(QDBusArgument& argument, const PortalStream& stream);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalStream& stream);

class PortalScreenCast : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.ScreenCast";

    enum class Outcome { granted, cancelled, failed };
    struct Session {
        Outcome outcome = Outcome::failed;
        QString error;
        QString sessionHandle;
        QList<PortalStream> streams;
        // Empty when the portal's version keeps no grant.
        QString restoreToken;
    };

    explicit PortalScreenCast(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalScreenCast() override;

    // The interface's version, 0 when no ScreenCast portal answers.
    void probe(std::function<void(uint32_t version)> done);
    // Opens the dialog (monitors and windows, one source), with the restore
    // token of an earlier grant where the version offers one.
    void requestSession(uint32_t version, const QString& restoreToken, std::function<void(const Session&)> done);
    // A new connection to the PipeWire remote of a started session: each
    // stream needs its own, since a connection cannot be shared. Invalid
    // with `error` set when the portal refuses.
    void openPipeWireRemote(const QString& sessionHandle,
                            std::function<void(const QDBusUnixFileDescriptor& remote, const QString& error)> done);
    // Ends the running session, if any.
    void closeSession(const QString& sessionHandle);

Q_SIGNALS:
    // The desktop ended a session (the user stopped sharing, or the shared
    // screen went away); not sent for a session this side closed.
    void sessionClosed(const QString& sessionHandle);

private Q_SLOTS:
    void onSessionClosed(const QVariantMap& details, const QDBusMessage& message);

private:
    struct Pending;
    void call(const QString& method, const QVariantList& arguments, const QString& token,
              std::function<void(uint32_t response, const QVariantMap& results, const QString& error)> done);
    QString requestPath(const QString& token) const;
    QString nextToken();

    QDBusConnection m_bus;
    uint64_t m_tokens = 0;
};

}  // namespace mirelune

Q_DECLARE_METATYPE(mirelune::PortalStream)
