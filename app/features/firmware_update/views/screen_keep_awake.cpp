/*
 * Keeps the display awake by asking the freedesktop screen saver over D-Bus for an inhibit cookie,
 * and lifts it with UnInhibit. acquire sends at most one asynchronous Inhibit at a time. Its reply
 * is kept as the cookie only if the object still exists and still wants the inhibit; otherwise it
 * is lifted at once. m_wanted records the latest request, so a release made while the call is
 * pending wins.
 */
#include "features/firmware_update/views/screen_keep_awake.h"

#include "log/app_log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace quorvel {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Connection name for tests; empty selects the session bus.
QString g_testConnection;

QDBusConnection bus()
{
    return g_testConnection.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(g_testConnection);
}

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[ScreenKeepAwake] ") + line);
}

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

void uninhibit(quint32 cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    bus().asyncCall(call);
    log(QStringLiteral("display may sleep again"));
}

} // namespace

void ScreenKeepAwake::setConnectionForTesting(const QString& name)
{
    g_testConnection = name;
}

void ScreenKeepAwake::acquire(const QString& reason)
{
    m_wanted = true;
    // Already held or already asked for: only m_wanted is updated.
    if (m_cookie != 0 || m_pending)
        return;
    QDBusConnection connection = bus();
    if (!connection.isConnected()) {
        log(QStringLiteral("no session bus; the display may sleep"));
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("quorvel") << reason;
    m_pending = true;
    // Not a child: the answer is still needed after this object has gone.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, self = QPointer<ScreenKeepAwake>(this)] {
                         watcher->deleteLater();
                         const QDBusPendingReply<quint32> reply = *watcher;
                         // m_pending is cleared even on error, so a later acquire can try again.
                         if (self)
                             self->m_pending = false;
                         if (reply.isError()) {
                             log(QStringLiteral("inhibit refused: ") + reply.error().message());
                             return;
                         }
                         // Released or destroyed while the call was pending: the granted cookie is
                         // lifted at once so no inhibit is left behind.
                         if (!self || !self->m_wanted) {
                             uninhibit(reply.value());
                             return;
                         }
                         self->m_cookie = reply.value();
                         log(QStringLiteral("display kept awake"));
                         Q_EMIT self->heldChanged();
                     });
}

void ScreenKeepAwake::release()
{
    m_wanted = false;
    if (m_cookie == 0)
        return;
    // The cookie is cleared as it is handed over, so a second release does nothing.
    uninhibit(std::exchange(m_cookie, 0));
    Q_EMIT heldChanged();
}

} // namespace quorvel

#include "moc_screen_keep_awake.cpp"
