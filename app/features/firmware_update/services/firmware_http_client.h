#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoroTask>

#include <chrono>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

namespace quorvel {

// A request that failed: no connection, a time-out, or an error status.
class FirmwareHttpError : public std::runtime_error {
public:
    explicit FirmwareHttpError(const QString& message, int status = 0)
        : std::runtime_error(message.toStdString()), m_status(status)
    {
    }
    // The HTTP status when the server answered with an error status, else 0.
    int status() const { return m_status; }

private:
    int m_status;
};

struct FirmwareHttpResponse {
    int status = 0;
    QByteArray body;
};

// The update service's HTTP client: fixed headers, the user's language on
// every request, 30 s connect and receive time-outs and a total deadline on
// the process clock, a bounded answer, and redirects only to https on the
// service's own host.
class FirmwareHttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kConnectTimeout{30};
    static constexpr std::chrono::seconds kReceiveTimeout{30};
    static constexpr std::chrono::seconds kDeadline{60};
    // A firmware list of a few thousand entries.
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

    // Uses `network` when given (tests), else a manager of its own.
    explicit FirmwareHttpClient(QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    // Aborts what is still in flight, so that every waiting request ends
    // with an error instead of waiting forever on a reply deleted unanswered.
    ~FirmwareHttpClient() override;

    // Statuses of 400 and above, and every transport failure (a time-out,
    // an answer over its limit, a refused redirect), throw FirmwareHttpError;
    // any other answer is returned with its status.
    QCoro::Task<FirmwareHttpResponse> get(QUrl url, QUrlQuery query);

    // "en-US" from the platform locale; "en-" when it names no country.
    static QByteArray acceptLanguage();

private:
    QNetworkAccessManager* m_network;
    QList<QPointer<QNetworkReply>> m_inFlight;
};

} // namespace quorvel
