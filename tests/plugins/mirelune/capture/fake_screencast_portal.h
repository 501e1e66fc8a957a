/*
 * Fakes the desktop screen-cast portal on a private dbus-daemon so that capture code can be tested
 * without a real desktop. PrivateSessionBus starts the daemon and reads its address, and
 * WithPortalBus opens one client and one portal-side connection to it and owns a
 * FakeScreenCastPortal. The portal's slots answer each request with an object path, then emit the
 * Response signal on that path in a later event-loop pass. Scripted fields choose the user's
 * answer, the node and monitor area reported, and the descriptor handed out, while counters and
 * recorded options let tests check what the client asked for.
 */
#pragma once

// A fake ScreenCast portal on a private session bus (a dbus-daemon of the
// test's own, ended by process id): the user's answer in the portal's dialog
// is scripted, and the PipeWire remote it hands out is the test's choice.

#include "capture/portal_screencast.h"
#include "support/child_process.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QRect>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

namespace mirelune::test {

// The portal's ScreenCast interface as a desktop offers it; the user's
// answer in its dialog is scripted.
class FakeScreenCastPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
public:
    // grant reports a stream; cancel and fail send response codes 1 and 2 with no results.
    enum class Answer { grant, cancel, fail };

    explicit FakeScreenCastPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    uint version() const { return portalVersion; }
    // Exported as the AvailableSourceTypes property through ExportAllProperties.
    uint availableSourceTypes() const { return 3; }

    Answer answer = Answer::grant;
    // Restore tokens are issued only when this is at least 4.
    uint portalVersion = 4;
    // Holds the options of each SelectSources call, in call order.
    QList<QVariantMap> selectOptions;
    int dialogs = 0;
    // The stream the user picks, and the remote it is reached through
    // (a descriptor of the caller's, or -1; by default an unconnected pipe).
    uint nodeId = 42;
    // When set, its descriptor is handed out instead of the pipe; a negative value makes the call
    // return an empty descriptor.
    std::function<int()> remote;
    // Where the picked monitor lies on the desktop, when the portal says.
    std::optional<QRect> monitorArea;
    int remotesOpened = 0;
    QString lastSession;

    // The desktop ends the newest session, as when the user stops sharing.
    void closeSessionFromDesktop()
    {
        // Targets lastSession, so only the most recently created session is closed.
        QDBusMessage closed = QDBusMessage::createSignal(lastSession, QStringLiteral("org.freedesktop.portal.Session"),
                                                         QStringLiteral("Closed"));
        closed << QVariantMap();
        m_bus.send(closed);
    }

    static QVariant intPair(int first, int second)
    {
        // Builds a D-Bus structure of two ints, the form used for the position and size
        // properties.
        QDBusArgument pair;
        pair.beginStructure();
        pair << first << second;
        pair.endStructure();
        return QVariant::fromValue(pair);
    }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message)
    {
        // The session path joins the caller's bus name with the session token it chose, so the
        // client can predict it.
        lastSession = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(senderPart(message), options.value("session_handle_token").toString());
        return respond(message, options, 0, {{QStringLiteral("session_handle"), lastSession}});
    }
    QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& message)
    {
        selectOptions.append(options);
        return respond(message, options, 0, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options,
                          const QDBusMessage& message)
    {
        // Counted before the answer is checked, so cancelled and failed dialogs count too.
        ++dialogs;
        if (answer == Answer::cancel)
            return respond(message, options, 1, {});
        if (answer == Answer::fail)
            return respond(message, options, 2, {});
        QVariantMap properties{{QStringLiteral("source_type"), 1u}};
        // Position and size are added only when a monitor area is set.
        if (monitorArea) {
            properties.insert(QStringLiteral("position"), intPair(monitorArea->x(), monitorArea->y()));
            properties.insert(QStringLiteral("size"), intPair(monitorArea->width(), monitorArea->height()));
        }
        QVariantMap results{{QStringLiteral("streams"),
                             QVariant::fromValue(QList<PortalStream>{{nodeId, properties}})}};
        if (portalVersion >= 4)
            results.insert(QStringLiteral("restore_token"), QStringLiteral("secret-token-%1").arg(dialogs));
        return respond(message, options, 0, results);
    }
    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&)
    {
        ++remotesOpened;
        int fd = -1;
        if (remote) {
            fd = remote();
        } else {
            int fds[2];
            // The default remote is the read end of a pipe whose write end is closed at once.
            if (::pipe(fds) != 0)
                return {};
            ::close(fds[1]);
            fd = fds[0];
        }
        if (fd < 0)
            return {};
        // QDBusUnixFileDescriptor duplicates the descriptor, so closing the local one afterwards
        // leaves the handed copy open.
        QDBusUnixFileDescriptor handed(fd);
        ::close(fd);
        return handed;
    }

private:
    static QString senderPart(const QDBusMessage& message)
    {
        // Drops the leading ':' of the unique name and turns dots into underscores; ":1.42"
        // becomes "1_42".
        QString sender = message.service().mid(1);
        return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    // The request object's Response comes after the call's own reply.
    QDBusObjectPath respond(const QDBusMessage& message, const QVariantMap& options, uint response,
                            const QVariantMap& results)
    {
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(senderPart(message), options.value("handle_token").toString());
        // A zero-delay timer sends the signal on a later event-loop pass, after this slot has
        // returned and its reply has gone out.
        QTimer::singleShot(0, this, [this, path, response, results] {
            QDBusMessage signal =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

    QDBusConnection m_bus;
};

// A private session bus, ended by process id.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        int output = -1;
        // The daemon prints its address on descriptor 1, which is the pipe read back below.
        m_pid = quorvel::test::spawnWithOutput({QByteArrayLiteral("/usr/bin/dbus-daemon"), QByteArrayLiteral("--session"),
                                                QByteArrayLiteral("--nofork"), QByteArrayLiteral("--nosyslog"),
                                                QByteArrayLiteral("--print-address=1")},
                                               &output, &m_error);
        if (m_pid <= 0)
            return;
        // Waits up to ten seconds for one line; with no address, the error is recorded and the
        // daemon is stopped.
        m_address = QString::fromLocal8Bit(quorvel::test::readLine(output, std::chrono::seconds(10)));
        ::close(output);
        if (m_address.isEmpty()) {
            m_error = QStringLiteral("dbus-daemon printed no address");
            quorvel::test::stopProcess(std::exchange(m_pid, -1));
        }
    }
    ~PrivateSessionBus() { quorvel::test::stopProcess(m_pid); }

    bool isRunning() const { return m_pid > 0; }
    const QString& address() const { return m_address; }
    const QString& error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_address;
    QString m_error;
};

// Declaration order matters: the bus is built before client and portalSide connect to its address.
struct WithPortalBus {
    // Each instance increments runs once; both connections use that number, so their names are
    // unique per instance and match each other.
    WithPortalBus()
        : client(QDBusConnection::connectToBus(bus.address(), QStringLiteral("mirelune-client-%1").arg(++runs)))
        , portalSide(QDBusConnection::connectToBus(bus.address(), QStringLiteral("mirelune-portal-%1").arg(runs)))
        , portal(portalSide)
    {
    }
    ~WithPortalBus()
    {
        // Closes both named connections so a later instance starts with fresh ones.
        QDBusConnection::disconnectFromBus(client.name());
        QDBusConnection::disconnectFromBus(portalSide.name());
    }
    // Offers the portal on the bus, or takes it away.
    bool offerPortal()
    {
        // Exports the portal's slots and properties at the desktop path, then claims the portal's
        // service name; the result is whether that name was obtained.
        portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        return portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Only the service name is released; the object stays registered at its path.
    void withdrawPortal() { portalSide.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")); }

    static inline int runs = 0;
    PrivateSessionBus bus;
    QTemporaryDir settingsDir;
    // A path inside the temporary folder, removed with it.
    QString settings = settingsDir.path() + QStringLiteral("/capture.ini");
    QDBusConnection client;
    QDBusConnection portalSide;
    FakeScreenCastPortal portal;
};

}  // namespace mirelune::test
