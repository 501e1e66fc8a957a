#include "features/firmware_update/services/firmware_http_client.h"

#include "core/utils/clock.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <memory>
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

    QPointer<QNetworkReply> reply = m_network->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                  [](QNetworkReply* r) { r->deleteLater(); });

    // Until the answer's headers arrive the connect time-out runs; after that
    // each arrival of data restarts the receive time-out.
    bool timedOut = false;
    bool answered = false;
    Timer* watchdog = Clock::instance().createTimer(reply);
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &Timer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    const auto progressed = [watchdog, reply, &answered] {
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        answered = true;
        watchdog->start(kReceiveTimeout);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, watchdog, progressed);
    QObject::connect(reply, &QNetworkReply::downloadProgress, watchdog, progressed);
    watchdog->start(kConnectTimeout);

    m_inFlight.append(reply);
    co_await reply.data();
    m_inFlight.removeOne(reply);
    // Nothing may reach this frame's locals any more; the timer may be the
    // very sender whose time-out resumed this frame, so it goes later.
    watchdog->stop();
    QObject::disconnect(watchdog, nullptr, nullptr, nullptr);
    QObject::disconnect(reply, nullptr, watchdog, nullptr);
    watchdog->deleteLater();

    if (timedOut) {
        throw FirmwareHttpError(answered ? QStringLiteral("receive timed out after 30 s")
                                         : QStringLiteral("connection timed out after 30 s"));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        throw FirmwareHttpError(QStringLiteral("HTTP status %1").arg(status), status);
    if (reply->error() != QNetworkReply::NoError)
        throw FirmwareHttpError(reply->errorString());
    co_return FirmwareHttpResponse{status, reply->readAll()};
}

} // namespace quorvel

#include "moc_firmware_http_client.cpp"
