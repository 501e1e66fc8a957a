/*
 * Sends GET requests to the update service through ServiceRequest with fixed headers and limits,
 * and records each reply it creates so that the destructor can abort the ones still open. get
 * builds the request and lets ServiceRequest::send create the reply through a callback that
 * records it. It then turns transport errors, and statuses of 400 and above, into
 * FirmwareHttpError.
 */
#include "features/firmware_update/services/firmware_http_client.h"

#include "core/services/service_request.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <optional>
#include <utility>

namespace quorvel {

FirmwareHttpClient::FirmwareHttpClient(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_network(network ? network : new QNetworkAccessManager(this))
{
}

FirmwareHttpClient::~FirmwareHttpClient()
{
    // abort() finishes a reply at once, which resumes its request; the list
    // is taken first because that request removes its own entry.
    const QList<QPointer<QNetworkReply>> inFlight = std::exchange(m_inFlight, {});
    for (const QPointer<QNetworkReply>& reply : inFlight) {
        if (reply)
            reply->abort();
    }
}

QByteArray FirmwareHttpClient::acceptLanguage()
{
    // A name such as "en_US" gives language "en" and country "US"; a name without an underscore
    // leaves the country empty.
    const QStringList parts = QLocale::system().name().split(QLatin1Char('_'));
    const QString language = parts.value(0);
    const QString country = parts.size() > 1 ? parts.value(1) : QString();
    return (language + QLatin1Char('-') + country).toUtf8();
}

QCoro::Task<FirmwareHttpResponse> FirmwareHttpClient::get(QUrl url, QUrlQuery query)
{
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/5.0 Quorvel App");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Accept-Language", acceptLanguage());

    const RequestLimits limits{.maxBodyBytes = kMaxAnswerBytes,
                               .connectTimeout = kConnectTimeout,
                               .receiveTimeout = kReceiveTimeout,
                               .deadline = kDeadline,
                               .redirects = RedirectRule::sameHostHttps};
    // Drops the entries whose replies are already deleted (null QPointers), so the list does not
    // grow with every finished request.
    m_inFlight.removeAll(QPointer<QNetworkReply>());
    QCoro::Task<ServiceResponse> sending = ServiceRequest::send(
        request,
        [this](const QNetworkRequest& prepared) {
            QNetworkReply* reply = m_network->get(prepared);
            // Recorded as soon as it is created, so the destructor can abort it.
            m_inFlight.append(reply);
            return reply;
        },
        limits);
    std::optional<ServiceResponse> response;
    try {
        response = co_await sending;
    } catch (const ServiceRequestError& error) {
        // ServiceRequestError's message and status are carried over, so callers catch only one
        // exception type.
        throw FirmwareHttpError(error.message(), error.status());
    }
    // Any status under 400 is returned to the caller unchanged.
    if (response->status >= 400)
        throw FirmwareHttpError(QStringLiteral("HTTP status %1").arg(response->status), response->status);
    co_return FirmwareHttpResponse{response->status, std::move(response->body)};
}

} // namespace quorvel

#include "moc_firmware_http_client.cpp"
