#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkReply;

namespace quorvel {

// Where a request may be sent on by a redirect.
enum class RedirectRule {
    // The web service: only to https on the host first asked.
    sameHostHttps,
    // Files (firmware archives, storage uploads): any host, only over https.
    httpsOnly,
};

// What one request may cost. Every answer read from the network has a size
// fit for what it holds and a total deadline, besides the usual time-outs,
// so that an endless, huge or trickling answer ends as a failure.
struct RequestLimits {
    // Body bytes taken in; an answer announcing or sending more is cut off.
    qint64 maxBodyBytes = 0;
    // Until the first sign of life: the answer's headers, or bytes sent.
    std::chrono::milliseconds connectTimeout{30000};
    // Quiet time allowed once the exchange has begun.
    std::chrono::milliseconds receiveTimeout{30000};
    // The whole request, however steadily bytes arrive.
    std::chrono::milliseconds deadline{60000};
    RedirectRule redirects = RedirectRule::sameHostHttps;
};

// A request that ended without a complete answer within its limits.
class ServiceRequestError : public std::runtime_error {
public:
    enum class Kind {
        network, // no connection, a cut transfer, a refused certificate
        timedOut, // a time-out or the deadline
        tooLarge, // more than maxBodyBytes announced or sent
        redirectRefused,
        refused, // the caller's sink refused a piece
    };

    ServiceRequestError(Kind kind, const QString& message, int status = 0, QByteArray bodyStart = {})
        : std::runtime_error(message.toStdString()), m_kind(kind), m_status(status), m_bodyStart(std::move(bodyStart))
    {
    }
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }
    // The status of an answer that was cut off, else 0.
    int status() const { return m_status; }
    // What arrived of that answer, at most maxBodyBytes.
    const QByteArray& bodyStart() const { return m_bodyStart; }

private:
    Kind m_kind;
    int m_status;
    QByteArray m_bodyStart;
};

// A complete answer, whatever its status.
struct ServiceResponse {
    int status = 0;
    QString reason;
    QByteArray body; // empty when a sink took the pieces
    qint64 bytesRead = 0;
};

// One request over QNetworkReply with the limits above, for every client of
// the web service and of file transfers.
class ServiceRequest {
public:
    // Sends the prepared request (get, post or put on a manager).
    using Start = std::function<QNetworkReply*(const QNetworkRequest&)>;
    // Takes each piece of a 2xx answer's body instead of the response
    // keeping it; returns why the transfer must stop, or nothing.
    using Sink = std::function<std::optional<QString>(const QByteArray&)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Read in pieces of this size at most, so that Qt holds no more than one
    // piece beyond what was taken (the bound and a byte, when that is less).
    static constexpr qint64 kPieceBytes = 64 * 1024;

    // Throws ServiceRequestError; an error status is returned, not thrown.
    static QCoro::Task<ServiceResponse> send(QNetworkRequest request, Start start, RequestLimits limits,
                                             Sink sink = {}, Progress progress = {});

    // Whether `target`, reached from `origin`, may be followed.
    static bool redirectAllowed(RedirectRule rule, const QUrl& origin, const QUrl& target);

    // The most body bytes any request has taken in since the last reset
    // (tests: memory stays bounded however much a server sends).
    static qint64 mostBytesRead();
    static void resetMostBytesRead();
    // Every body byte any request has taken in (tests: a byte sent has
    // arrived before the clock moves on).
    static qint64 totalBytesRead();
};

} // namespace quorvel
