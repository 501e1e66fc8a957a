/*
 * Speaks the desktop portal's ScreenCast interface over D-Bus. probe reads the interface version;
 * requestSession chains CreateSession, SelectSources and Start; openPipeWireRemote fetches the
 * PipeWire descriptor. Each request-style method goes through call(), which has a RequestWaiter
 * listen for the Response signal on the predicted request path before sending, then follow the
 * path the portal returns. whenAnswered bounds every method reply with a timer and runs its
 * handler exactly once. Any session's Closed signal under the service is re-emitted as
 * sessionClosed with the session's path.
 */
#include "capture/portal_screencast.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace mirelune {

// Marshals a stream as one structure of node id then property map; the reader below must keep the
// same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalStream& stream)
{
    argument.beginStructure();
    argument << stream.nodeId << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalStream& stream)
{
    argument.beginStructure();
    argument >> stream.nodeId >> stream.properties;
    argument.endStructure();
    return argument;
}

namespace {

// A "(ii)" property: a structure when it came over the bus.
std::optional<std::pair<int, int>> intPair(const QVariant& value)
{
    // A value that did not arrive as a D-Bus structure gives nullopt.
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Anything but exactly two 32-bit integers is rejected.
    if (argument.currentSignature() != QLatin1String("(ii)"))
        return std::nullopt;
    int first = 0, second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return std::pair{first, second};
}

}  // namespace

// Example: position (1920, 0) and size (2560, 1440) give the rect 1920, 0, 2560, 1440; a missing
// entry or a zero or negative size gives nullopt.
std::optional<CaptureRect> desktopAreaOf(const PortalStream& stream)
{
    const auto position = intPair(stream.properties.value(QStringLiteral("position")));
    const auto size = intPair(stream.properties.value(QStringLiteral("size")));
    if (!position || !size || size->first <= 0 || size->second <= 0)
        return std::nullopt;
    return CaptureRect{double(position->first), double(position->second), double(size->first),
                       double(size->second)};
}

namespace {

// How long a method call may take before it counts as failed. The bus's own
// time-out should come first; this bound also ends calls whose answer never
// arrives for any other reason.
constexpr int kProbeBoundMs = 5000;
// Used for the portal's request methods and OpenPipeWireRemote; probe uses the shorter bound.
constexpr int kCallBoundMs = 30000;

// Runs `handler` once, on `context`'s thread, with the call's answer. A call
// that failed before it was sent (no bus) comes back already finished, and
// its watcher then never says so; a call that takes longer than `boundMs`
// is handed on as a time-out error.
void whenAnswered(const QDBusPendingCall& call, QObject* context, int boundMs,
                  std::function<void(const QDBusPendingCall&)> handler)
{
    // The watcher and the timer share one handler; whichever runs first empties it, and the other
    // then does nothing.
    auto pending = std::make_shared<std::function<void(const QDBusPendingCall&)>>(std::move(handler));
    auto finish = [pending](const QDBusPendingCall& answer) {
        if (!*pending)
            return;
        // Cleared before running, so a nested finish from inside the handler finds nothing left to
        // run.
        auto run = std::move(*pending);
        *pending = nullptr;
        run(answer);
    };
    if (call.isFinished()) {
        // Queued, so even an already-finished call answers later and never inside the caller.
        QMetaObject::invokeMethod(context, [finish, call] { finish(call); }, Qt::QueuedConnection);
        return;
    }
    // QPointer because the timer may fire after the watcher is deleted; parenting to context
    // removes it with the context.
    QPointer<QDBusPendingCallWatcher> watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, finish] {
        watcher->deleteLater();
        // deleteLater keeps *watcher alive while finish reads it.
        finish(*watcher);
    });
    // The timer also fires after a normal answer; finish is then a no-op and the watcher is
    // already gone or pending deletion.
    QTimer::singleShot(boundMs, context, [watcher, finish] {
        if (watcher)
            watcher->deleteLater();
        finish(QDBusPendingCall::fromError(
            QDBusError(QDBusError::Timeout, QStringLiteral("the desktop portal did not answer in time"))));
    });
}

// Waits for the Response signal of one portal request and hands it on once.
class RequestWaiter : public QObject {
    Q_OBJECT
public:
    RequestWaiter(QDBusConnection bus, QString path,
                  std::function<void(uint32_t, const QVariantMap&, const QString&)> done, QObject* parent)
        : QObject(parent), m_bus(std::move(bus)), m_done(std::move(done))
    {
        listen(std::move(path));
    }
    // Drops the signal subscription for the current path when the waiter goes away.
    ~RequestWaiter() override { m_bus.disconnect({}, m_path, QStringLiteral("org.freedesktop.portal.Request"),
                                                  QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap))); }

    // Older portals answer on a path of their own choosing.
    void listen(QString path)
    {
        // Same path means already listening; this covers a portal that answers on the predicted
        // path.
        if (path == m_path)
            return;
        // Nothing to disconnect on the first call from the constructor, since m_path starts empty.
        if (!m_path.isEmpty())
            m_bus.disconnect({}, m_path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                             this, SLOT(onResponse(uint, QVariantMap)));
        m_path = std::move(path);
        m_bus.connect({}, m_path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                      SLOT(onResponse(uint, QVariantMap)));
    }

    // Response 2 is neither 0 nor 1, so requestSession's outcomeOf maps it to failed.
    void fail(const QString& error) { finish(2, {}, error); }

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results) { finish(response, results, {}); }

private:
    void finish(uint32_t response, const QVariantMap& results, const QString& error)
    {
        // Only the first answer is passed on; a timed-out error and a late Response cannot both
        // arrive.
        if (!m_done)
            return;
        auto done = std::move(m_done);
        m_done = nullptr;
        // The waiter schedules its own deletion; done still runs now, before the object goes.
        deleteLater();
        done(response, results, error);
    }

    QDBusConnection m_bus;
    QString m_path;
    std::function<void(uint32_t, const QVariantMap&, const QString&)> m_done;
};

}  // namespace

PortalScreenCast::PortalScreenCast(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    // Registered so PortalStream lists can be read with qdbus_cast from the Start results.
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    // Every session of ours lives under the portal's object; the handle is
    // told apart by the signal's path.
    m_bus.connect(QString::fromLatin1(kService), QString(), QStringLiteral("org.freedesktop.portal.Session"),
                  QStringLiteral("Closed"), this, SLOT(onSessionClosed(QVariantMap, QDBusMessage)));
}

PortalScreenCast::~PortalScreenCast()
{
    m_bus.disconnect(QString::fromLatin1(kService), QString(), QStringLiteral("org.freedesktop.portal.Session"),
                     QStringLiteral("Closed"), this, SLOT(onSessionClosed(QVariantMap, QDBusMessage)));
}

void PortalScreenCast::onSessionClosed(const QVariantMap&, const QDBusMessage& message)
{
    // The message path is the session handle that the backend compares with its own.
    Q_EMIT sessionClosed(message.path());
}

QString PortalScreenCast::nextToken()
{
    // An increasing counter makes each token unique within this object.
    return QStringLiteral("quorvel%1").arg(++m_tokens);
}

QString PortalScreenCast::requestPath(const QString& token) const
{
    // The sender's unique name without the colon, dots as underscores.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalScreenCast::probe(std::function<void(uint32_t)> done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("version");
    whenAnswered(m_bus.asyncCall(get, kProbeBoundMs), this, kProbeBoundMs,
                 [done = std::move(done)](const QDBusPendingCall& call) {
                     const QDBusPendingReply<QDBusVariant> reply = call;
                     // An error, a time-out, or a value that does not convert to an unsigned
                     // number gives 0, which callers take as no portal.
                     done(reply.isError() ? 0u : reply.value().variant().toUInt());
                 });
}

void PortalScreenCast::call(const QString& method, const QVariantList& arguments, const QString& token,
                            std::function<void(uint32_t, const QVariantMap&, const QString&)> done)
{
    // Listening starts before the call so that a fast answer is not missed.
    auto* waiter = new RequestWaiter(m_bus, requestPath(token), std::move(done), this);
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface), method);
    message.setArguments(arguments);
    // The waiter is the context, so once it has finished and is deleted this handler no longer
    // runs.
    whenAnswered(m_bus.asyncCall(message), waiter, kCallBoundMs, [waiter, method](const QDBusPendingCall& call) {
        const QDBusPendingReply<QDBusObjectPath> reply = call;
        // A failed call ends the request through the waiter, so done still runs once.
        if (reply.isError())
            waiter->fail(method + QStringLiteral(" failed: ") + reply.error().message());
        else
            waiter->listen(reply.value().path());
    });
}

void PortalScreenCast::requestSession(uint32_t version, const QString& restoreToken,
                                      std::function<void(const Session&)> done)
{
    // Shared so every nested callback fills the same result.
    auto session = std::make_shared<Session>();
    auto finish = [this, session, done](Outcome outcome, const QString& error) {
        // A session that will not be used is not left open in the portal.
        if (outcome != Outcome::granted)
            closeSession(std::exchange(session->sessionHandle, QString()));
        session->outcome = outcome;
        session->error = error;
        done(*session);
    };
    auto outcomeOf = [](uint32_t response) {
        // 0 granted, 1 cancelled, any other value failed.
        return response == 0 ? Outcome::granted : response == 1 ? Outcome::cancelled : Outcome::failed;
    };
    const QString createToken = nextToken();
    call(QStringLiteral("CreateSession"),
         {QVariantMap{{QStringLiteral("handle_token"), createToken},
                      {QStringLiteral("session_handle_token"), nextToken()}}},
         createToken,
         [this, version, restoreToken, session, finish, outcomeOf](uint32_t response, const QVariantMap& results,
                                                                   const QString& error) {
             if (response != 0)
                 return finish(outcomeOf(response), error.isEmpty() ? QStringLiteral("CreateSession refused") : error);
             session->sessionHandle = results.value(QStringLiteral("session_handle")).toString();
             const QDBusObjectPath handle(session->sessionHandle);
             const QString selectToken = nextToken();
             QVariantMap options{{QStringLiteral("handle_token"), selectToken},
                                 {QStringLiteral("types"), uint32_t{1 | 2}},
                                 {QStringLiteral("multiple"), false}};
             // Version 4 keeps a grant until the user revokes it.
             if (version >= 4) {
                 options.insert(QStringLiteral("persist_mode"), uint32_t{2});
                 if (!restoreToken.isEmpty())
                     options.insert(QStringLiteral("restore_token"), restoreToken);
             }
             call(QStringLiteral("SelectSources"), {QVariant::fromValue(handle), options}, selectToken,
                  [this, session, handle, finish, outcomeOf](uint32_t response, const QVariantMap&,
                                                             const QString& error) {
                      if (response != 0)
                          return finish(outcomeOf(response), error);
                      const QString startToken = nextToken();
                      call(QStringLiteral("Start"),
                           {QVariant::fromValue(handle), QString(),
                            QVariantMap{{QStringLiteral("handle_token"), startToken}}},
                           startToken,
                           [session, finish, outcomeOf](uint32_t response, const QVariantMap& results,
                                                                      const QString& error) {
                               if (response != 0)
                                   return finish(outcomeOf(response), error);
                               // Empty when the portal returns no token.
                               session->restoreToken = results.value(QStringLiteral("restore_token")).toString();
                               const QVariant streams = results.value(QStringLiteral("streams"));
                               if (streams.canConvert<QDBusArgument>())
                                   session->streams = qdbus_cast<QList<PortalStream>>(streams.value<QDBusArgument>());
                               // Missing, unreadable and empty stream lists all fail, so a granted
                               // session always has at least one stream.
                               if (session->streams.isEmpty())
                                   return finish(Outcome::failed, QStringLiteral("the portal started no stream"));
                               finish(Outcome::granted, {});
                           });
                  });
         });
}

void PortalScreenCast::openPipeWireRemote(
    const QString& sessionHandle, std::function<void(const QDBusUnixFileDescriptor&, const QString&)> done)
{
    QDBusMessage open = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface),
                                                       QStringLiteral("OpenPipeWireRemote"));
    // The session path as an object path, with an empty options map.
    open.setArguments({QVariant::fromValue(QDBusObjectPath(sessionHandle)), QVariantMap()});
    whenAnswered(m_bus.asyncCall(open), this, kCallBoundMs, [done = std::move(done)](const QDBusPendingCall& call) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = call;
        if (reply.isError())
            return done({}, QStringLiteral("OpenPipeWireRemote failed: ") + reply.error().message());
        // A reply may succeed yet carry no usable descriptor; that counts as failure.
        if (!reply.value().isValid())
            return done({}, QStringLiteral("OpenPipeWireRemote gave no descriptor"));
        done(reply.value(), {});
    });
}

void PortalScreenCast::closeSession(const QString& sessionHandle)
{
    if (sessionHandle.isEmpty())
        return;
    // The reply is not awaited; the Closed signal or nothing follows.
    m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(kService), sessionHandle,
                                                   QStringLiteral("org.freedesktop.portal.Session"),
                                                   QStringLiteral("Close")));
}

}  // namespace mirelune

#include "portal_screencast.moc"

#include "moc_portal_screencast.cpp"
