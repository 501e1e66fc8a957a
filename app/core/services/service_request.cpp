#include "core/services/service_request.h"

#include "core/utils/clock.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include <QCoroNetworkReply>

#include <algorithm>
#include <coroutine>
#include <atomic>
#include <memory>

namespace quorvel {
namespace {

constexpr int kMaxServiceRedirects = 5;

std::atomic<qint64> g_mostBytesRead{0};
std::atomic<qint64> g_totalBytesRead{0};
// Requests under way on each manager (interface thread only).
QHash<QNetworkAccessManager*, int> g_managerInFlight;

// Resumes the awaiting frame on the next turn of the event loop, through
// `guard`: when the frame is destroyed first, its guard goes with it and
// nothing is resumed.
struct NextTurn {
    QObject* guard;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        QMetaObject::invokeMethod(guard, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// What Qt may hold for a request beyond what it has handed over: one piece,
// or just over the bound when that is smaller, so that the bound is seen
// crossed without more being read.
qint64 readBufferBytes(qint64 maxBodyBytes)
{
    return std::clamp<qint64>(maxBodyBytes + 1, 1, ServiceRequest::kPieceBytes);
}

// The most to read at once: a piece, but never further past the bound than
// the one byte that shows it crossed.
qint64 nextPieceBytes(qint64 maxBodyBytes, qint64 bytesRead)
{
    return std::clamp<qint64>(maxBodyBytes - bytesRead + 1, 1, ServiceRequest::kPieceBytes);
}

// Sets the reply's read buffer now and again on each of the next `turns`
// turns of the event loop, while the reply lives.
void holdReadBuffer(QNetworkReply* reply, qint64 size, int turns)
{
    reply->setReadBufferSize(size);
    if (turns > 0) {
        QMetaObject::invokeMethod(
            reply, [reply, size, turns] { holdReadBuffer(reply, size, turns - 1); }, Qt::QueuedConnection);
    }
}

QString secondsText(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0);
}

int httpStatusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// What the handlers of one reply learn while it runs. It lives on the
// sending frame; every handler is disconnected before that frame goes on.
struct ServiceExchange {
    RequestLimits limits;
    ServiceRequest::Sink sink;
    ServiceRequest::Progress progress;
    QByteArray body;
    qint64 bytesRead = 0;
    qint64 announced = -1;
    bool alive = false; // the first sign of life came
    std::optional<ServiceRequestError> failure;

    // Takes one piece; false when the transfer must stop.
    bool take(const QByteArray& piece, int status)
    {
        bytesRead += piece.size();
        g_totalBytesRead.fetch_add(piece.size(), std::memory_order_relaxed);
        qint64 most = g_mostBytesRead.load(std::memory_order_relaxed);
        while (bytesRead > most && !g_mostBytesRead.compare_exchange_weak(most, bytesRead)) {
        }
        if (bytesRead > limits.maxBodyBytes) {
            if (!sink || status < 200 || status >= 300)
                body.append(piece.left(limits.maxBodyBytes - body.size()));
            failure.emplace(ServiceRequestError::Kind::tooLarge,
                            QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBodyBytes), status,
                            std::move(body));
            return false;
        }
        // Only a successful answer is the caller's content; any other is kept
        // (bounded) to explain the failure.
        if (sink && status >= 200 && status < 300) {
            if (std::optional<QString> refusal = sink(piece)) {
                failure.emplace(ServiceRequestError::Kind::refused, *refusal, status);
                return false;
            }
        } else {
            body.append(piece);
        }
        if (progress)
            progress(bytesRead, announced);
        return true;
    }
};

// The client's error text without any URL query (a presigned URL's query
// is a credential).
QString withoutQueries(QString text)
{
    static const QRegularExpression query(QStringLiteral("\\?\\S*"));
    return text.replace(query, QString());
}

} // namespace

bool ServiceRequest::redirectAllowed(RedirectRule rule, const QUrl& origin, const QUrl& target)
{
    if (!target.isValid() || target.scheme() != QLatin1String("https") || target.host().isEmpty())
        return false;
    if (rule == RedirectRule::httpsOnly)
        return true;
    return target.host().compare(origin.host(), Qt::CaseInsensitive) == 0;
}


qint64 ServiceRequest::mostBytesRead()
{
    return g_mostBytesRead.load();
}

qint64 ServiceRequest::totalBytesRead()
{
    return g_totalBytesRead.load();
}

void ServiceRequest::resetMostBytesRead()
{
    g_mostBytesRead.store(0);
}

QCoro::Task<ServiceResponse> ServiceRequest::send(QNetworkRequest request, Start start, RequestLimits limits, Sink sink,
                                                  Progress progress)
{
    const QUrl origin = request.url();
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxServiceRedirects);
    // The deadline and time-outs below run on the clock seam instead.
    request.setTransferTimeout(0);

    QPointer<QNetworkReply> reply = start(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                  [](QNetworkReply* r) { r->deleteLater(); });
    // Qt's network thread reads no further ahead than this while the
    // interface thread is busy. Qt hands its network thread only the sizes set
    // after it started the transfer there, and it starts a request with a body
    // to send (post, put) on the next turn of the event loop, a redirect it
    // follows two turns on: the size is set again on each of those turns.
    const qint64 readBuffer = readBufferBytes(limits.maxBodyBytes);
    holdReadBuffer(reply, readBuffer, 1);

    ServiceExchange exchange;
    exchange.limits = limits;
    exchange.sink = std::move(sink);
    exchange.progress = std::move(progress);
    ServiceExchange* state = &exchange;
    // A handler that aborts must touch nothing afterwards: abort() finishes
    // the reply at once, which resumes this frame and may end it.
    const auto stop = [state, reply](ServiceRequestError failure) {
        if (!state->failure)
            state->failure.emplace(std::move(failure));
        reply->abort();
    };

    Timer* quiet = Clock::instance().createTimer(reply);
    quiet->setSingleShot(true);
    Timer* deadline = Clock::instance().createTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(quiet, &Timer::timeout, reply, [state, stop] {
        stop({ServiceRequestError::Kind::timedOut,
              state->alive ? QStringLiteral("receive timed out after %1 s").arg(secondsText(state->limits.receiveTimeout))
                           : QStringLiteral("connection timed out after %1 s").arg(secondsText(state->limits.connectTimeout))});
    });
    QObject::connect(deadline, &Timer::timeout, reply, [state, stop] {
        stop({ServiceRequestError::Kind::timedOut,
              QStringLiteral("no complete answer within %1 s").arg(secondsText(state->limits.deadline))});
    });
    const auto moved = [state, quiet] {
        state->alive = true;
        quiet->start(state->limits.receiveTimeout);
    };

    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, origin, rule = limits.redirects, stop, readBuffer](const QUrl& to) {
        const QUrl target = reply->url().resolved(to);
        if (redirectAllowed(rule, origin, target)) {
            Q_EMIT reply->redirectAllowed();
            holdReadBuffer(reply, readBuffer, 2);
            return;
        }
        stop({ServiceRequestError::Kind::redirectRefused,
              rule == RedirectRule::httpsOnly
                  ? QStringLiteral("refused a redirect to a link that is not https")
                  : QStringLiteral("refused a redirect away from https on %1").arg(origin.host())});
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state, reply, moved, stop] {
        const int status = httpStatusOf(reply);
        if (status <= 0)
            return;
        moved();
        if (status >= 300 && status < 400)
            return; // a redirect's own length says nothing of the answer
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        state->announced = length.isValid() ? length.toLongLong() : -1;
        // An error page is read up to the limit: its start explains the failure.
        if (status >= 200 && status < 300 && state->announced > state->limits.maxBodyBytes) {
            stop({ServiceRequestError::Kind::tooLarge,
                  QStringLiteral("the answer is larger than %1 bytes").arg(state->limits.maxBodyBytes), status});
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [moved](qint64 sent, qint64) {
        if (sent > 0)
            moved();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state, reply, moved] {
        moved();
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(nextPieceBytes(state->limits.maxBodyBytes, state->bytesRead));
            if (piece.isEmpty())
                return;
            if (!state->take(piece, httpStatusOf(reply))) {
                reply->abort();
                return;
            }
        }
    });
    quiet->start(limits.connectTimeout);
    deadline->start(limits.deadline);

    QNetworkAccessManager* const managerKey = reply->manager();
    const QPointer<QNetworkAccessManager> manager = managerKey;
    ++g_managerInFlight[managerKey];
    co_await reply.data();
    if (--g_managerInFlight[managerKey] <= 0)
        g_managerInFlight.remove(managerKey);
    // Nothing may reach this frame's state any more; a timer may be the very
    // sender whose time-out resumed this frame, so the timers go later.
    for (Timer* timer : {quiet, deadline}) {
        timer->stop();
        QObject::disconnect(timer, nullptr, nullptr, nullptr);
        timer->deleteLater();
    }
    QObject::disconnect(reply, nullptr, reply, nullptr);

    const int status = httpStatusOf(reply);
    // What arrived after the last readyRead.
    while (!exchange.failure && reply->bytesAvailable() > 0) {
        const QByteArray piece = reply->read(nextPieceBytes(limits.maxBodyBytes, exchange.bytesRead));
        if (piece.isEmpty() || !exchange.take(piece, status))
            break;
    }
    if (exchange.failure) {
        // A transfer given up on may leave its connection with a sender that
        // keeps sending: Qt's network thread then goes on reading it and can
        // leave later requests on that manager unserved. When the manager has
        // nothing else under way, its connections and network thread are
        // dropped before the caller hears of the failure; the next request
        // opens fresh ones. Done on the next turn of the event loop, out of
        // the reply's own abort.
        const auto idle = [&] { return manager && g_managerInFlight.value(managerKey) == 0; };
        if (idle()) {
            QObject guard;
            NextTurn nextTurn{&guard};
            co_await nextTurn;
            if (idle())
                manager->clearConnectionCache();
        }
        throw *exchange.failure;
    }

    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        throw ServiceRequestError(ServiceRequestError::Kind::redirectRefused, withoutQueries(reply->errorString()));
    if (status <= 0 || (error != QNetworkReply::NoError && status < 400))
        throw ServiceRequestError(ServiceRequestError::Kind::network, withoutQueries(reply->errorString()), status);

    ServiceResponse response;
    response.status = status;
    response.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.body = std::move(exchange.body);
    response.bytesRead = exchange.bytesRead;
    if (status < 300 && exchange.announced >= 0 && exchange.bytesRead < exchange.announced) {
        throw ServiceRequestError(
            ServiceRequestError::Kind::network,
            QStringLiteral("the answer ended after %1 of %2 bytes").arg(exchange.bytesRead).arg(exchange.announced),
            status);
    }
    co_return response;
}

} // namespace quorvel
