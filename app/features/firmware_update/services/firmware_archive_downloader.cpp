#include "features/firmware_update/services/firmware_archive_downloader.h"

#include "core/utils/clock.h"
#include "core/utils/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroNetworkReply>

#include <memory>

namespace quorvel {
namespace {

QNetworkAccessManager* g_testNetwork = nullptr;
int g_inFlight = 0;

constexpr qint64 kChunk = 256 * 1024;

bool isHexDigest(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{128}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

FirmwareArchiveDownloader::FirmwareArchiveDownloader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_network(network ? network : g_testNetwork ? g_testNetwork : new QNetworkAccessManager(this))
{
}

int FirmwareArchiveDownloader::transfersInFlight()
{
    return g_inFlight;
}

void FirmwareArchiveDownloader::setNetworkForTesting(QNetworkAccessManager* network)
{
    g_testNetwork = network;
}

QString FirmwareArchiveDownloader::cacheFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quorvel/firmware");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString FirmwareArchiveDownloader::safeFileName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.'
            || u == '_' || u == '-';
        if (!allowed)
            c = QLatin1Char('_');
    }
    // Never "." or "..", never hidden.
    if (safe.startsWith(QLatin1Char('.')))
        safe.replace(0, 1, QLatin1Char('_'));
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

bool FirmwareArchiveDownloader::matches(const QString& path, qint64 size, const QString& sha512)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha512);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty())
            return false;
        hash.addData(chunk);
    }
    return hash.result().toHex() == sha512.toLower().toLatin1();
}

QCoro::Task<QString> FirmwareArchiveDownloader::fetch(FirmwareModel firmware, QString fileName,
                                                      std::function<void(qint64, qint64)> progress)
{
    const QUrl url(firmware.url);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw FirmwareDownloadError(QStringLiteral("refused a firmware link that is not https"), false);
    if (!isHexDigest(firmware.sha512) || firmware.fileSize <= 0)
        throw FirmwareDownloadError(QStringLiteral("the firmware has no published SHA-512 digest and size"), false);

    const QString path = cacheFolder() + QLatin1Char('/') + safeFileName(fileName);
    if (QFile::exists(path)) {
        if (matches(path, firmware.fileSize, firmware.sha512)) {
            if (progress)
                progress(firmware.fileSize, firmware.fileSize);
            co_return path;
        }
        QFile::remove(path);
    }

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/5.0 Quorvel App");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Cache-Control", "max-age=0");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FirmwareDownloadError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()), false);
    QCryptographicHash hash(QCryptographicHash::Sha512);
    qint64 received = 0;
    std::optional<QString> refusal; // fails at once
    bool timedOut = false;

    QPointer<QNetworkReply> reply = m_network->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                  [](QNetworkReply* r) { r->deleteLater(); });
    Timer* watchdog = Clock::instance().createTimer(reply);
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &Timer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&refusal, reply](const QUrl& target) {
        if (target.scheme() != QLatin1String("https")) {
            refusal = QStringLiteral("refused a redirect to a link that is not https");
            reply->abort();
        }
    });
    const qint64 expected = firmware.fileSize;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > expected) {
            refusal = QStringLiteral("the server sent more than the published %1 bytes").arg(expected);
            reply->abort();
            return;
        }
        hash.addData(chunk);
        if (file.write(chunk) != chunk.size()) {
            refusal = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            reply->abort();
            return;
        }
        watchdog->start(kReceiveTimeout);
        if (progress)
            progress(received, expected);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, watchdog, [watchdog] { watchdog->start(kReceiveTimeout); });
    watchdog->start(kConnectTimeout);

    ++g_inFlight;
    co_await reply.data();
    --g_inFlight;
    watchdog->stop();
    QObject::disconnect(watchdog, nullptr, nullptr, nullptr);
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    watchdog->deleteLater();
    // What arrived after the last readyRead.
    if (!refusal && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > expected) {
            refusal = QStringLiteral("the server sent more than the published %1 bytes").arg(expected);
        } else {
            hash.addData(rest);
            if (file.write(rest) != rest.size())
                refusal = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        }
    }

    if (refusal) {
        file.cancelWriting();
        throw FirmwareDownloadError(*refusal, false);
    }
    if (timedOut) {
        file.cancelWriting();
        throw FirmwareDownloadError(QStringLiteral("the download timed out"), true);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::InsecureRedirectError || reply->url().scheme() != QLatin1String("https")) {
        file.cancelWriting();
        throw FirmwareDownloadError(QStringLiteral("refused a redirect to a link that is not https"), false);
    }
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        file.cancelWriting();
        throw FirmwareDownloadError(status >= 400 ? QStringLiteral("HTTP status %1").arg(status) : reply->errorString(),
                                    true);
    }
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (received < expected && (!announced.isValid() || announced.toLongLong() > received)) {
        file.cancelWriting();
        throw FirmwareDownloadError(
            QStringLiteral("the transfer ended after %1 of %2 bytes").arg(received).arg(expected), true);
    }
    if (received != expected) {
        file.cancelWriting();
        throw FirmwareDownloadError(
            QStringLiteral("size mismatch: the server sent %1 bytes, %2 were published").arg(received).arg(expected),
            false);
    }
    if (hash.result().toHex() != firmware.sha512.toLower().toLatin1()) {
        file.cancelWriting();
        throw FirmwareDownloadError(QStringLiteral("SHA-512 mismatch: the file is not the published firmware"), false);
    }
    if (!file.commit())
        throw FirmwareDownloadError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()), false);
    PrivateFiles::restrictFile(path);
    co_return path;
}

} // namespace quorvel

#include "moc_firmware_archive_downloader.cpp"
