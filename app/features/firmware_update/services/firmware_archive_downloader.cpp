/*
 * Downloads a firmware archive into the cache folder and hands out its path only after checking
 * the size and SHA-512. fetch first rejects non-https links and entries without a digest, then
 * reuses a cached file that still matches. Otherwise it streams through ServiceRequest::send into
 * a QSaveFile while hashing, and maps request errors to FirmwareDownloadError with a retryable
 * flag and a shown key. The file is committed only when the status, byte count and digest all
 * pass. The in-flight count and the test network manager are shared by every instance.
 */
#include "features/firmware_update/services/firmware_archive_downloader.h"

#include "core/services/service_request.h"
#include "core/utils/private_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

namespace quorvel {
namespace {

// Read only in the constructor, so it affects downloaders built after setNetworkForTesting and
// without an explicit manager.
QNetworkAccessManager* g_testNetwork = nullptr;
// Raised just before awaiting a request and lowered right after it, across every downloader.
int g_inFlight = 0;

// 256 KiB reads keep memory use bounded while hashing a cached file.
constexpr qint64 kChunk = 256 * 1024;

// The sentences a user reads for each kind of failure.
constexpr const char* kInsecure = "firmware_error_insecure_link";
constexpr const char* kUnverified = "firmware_error_unverified";
constexpr const char* kStorage = "firmware_error_storage";
constexpr const char* kTimeout = "firmware_error_timeout";
constexpr const char* kServer = "firmware_error_server";
constexpr const char* kNetwork = "firmware_error_network";

bool isHexDigest(const QString& text)
{
    // 128 hex digits because a 512-bit digest at 4 bits per digit needs 128.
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
    PrivateFiles::makeFolder(folder, QFileInfo(folder).path());
    return folder;
}

// For example "fw v1/2.zip" becomes "fw_v1_2.zip", ".." becomes "_.", and "" becomes "_". Each
// UTF-16 unit is replaced on its own, so a character outside the BMP becomes two underscores.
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
    // The size is compared first, so a wrong-sized file is rejected without being read.
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha512);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunk);
        // An empty read before atEnd signals an error and is treated as a mismatch instead of
        // looping.
        if (chunk.isEmpty())
            return false;
        hash.addData(chunk);
    }
    // toHex yields lowercase, so the published digest is lowercased to match in any case.
    return hash.result().toHex() == sha512.toLower().toLatin1();
}

QCoro::Task<QString> FirmwareArchiveDownloader::fetch(FirmwareModel firmware, QString fileName,
                                                      std::function<void(qint64, qint64)> progress)
{
    const QUrl url(firmware.url);
    // Checked before the cache is consulted, so a refused link never returns a cached file either.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw FirmwareDownloadError(QStringLiteral("refused a firmware link that is not https"), false, kInsecure);
    if (!isHexDigest(firmware.sha512) || firmware.fileSize <= 0)
        throw FirmwareDownloadError(QStringLiteral("the firmware has no published SHA-512 digest and size"), false,
                                    kUnverified);

    const QString path = cacheFolder() + QLatin1Char('/') + safeFileName(fileName);
    // A cached file that no longer matches is deleted and fetched again; a hit reports progress as
    // complete once.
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

    QSaveFile file(path);
    // Without the direct-write fallback, QSaveFile never writes straight to the final name, so a
    // partial download cannot sit there.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FirmwareDownloadError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()), false, kStorage);
    QCryptographicHash hash(QCryptographicHash::Sha512);

    RequestLimits limits;
    // Capping the body at the published size makes a larger response fail as tooLarge.
    limits.maxBodyBytes = firmware.fileSize;
    limits.connectTimeout = kConnectTimeout;
    limits.receiveTimeout = kReceiveTimeout;
    limits.deadline = kDeadline;
    limits.redirects = RedirectRule::httpsOnly;
    // Every piece is hashed and written as it arrives; returning a message stops the transfer,
    // which comes back as Kind::refused.
    const auto write = [&hash, &file, &path](const QByteArray& piece) -> std::optional<QString> {
        hash.addData(piece);
        if (file.write(piece) != piece.size())
            return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return std::nullopt;
    };
    // Progress runs against the published size: a server need not announce one.
    const auto reported = [progress = std::move(progress), total = firmware.fileSize](qint64 received, qint64) {
        if (progress)
            progress(received, total);
    };
    QCoro::Task<ServiceResponse> sending = ServiceRequest::send(
        request, [network = m_network](const QNetworkRequest& prepared) { return network->get(prepared); }, limits, write,
        reported);
    std::optional<ServiceResponse> response;
    std::optional<FirmwareDownloadError> failure;
    ++g_inFlight;
    try {
        response = co_await sending;
    } catch (const ServiceRequestError& error) {
        using Kind = ServiceRequestError::Kind;
        // Time-outs, network failures and HTTP error statuses are marked retryable; size, digest,
        // link and storage failures are not.
        switch (error.kind()) {
        case Kind::tooLarge:
            failure.emplace(QStringLiteral("the server sent more than the published %1 bytes").arg(firmware.fileSize),
                            false, kUnverified);
            break;
        case Kind::timedOut:
            failure.emplace(QStringLiteral("the download timed out: ") + error.message(), true, kTimeout);
            break;
        case Kind::network:
            failure.emplace(error.message(), true, kNetwork);
            break;
        case Kind::redirectRefused:
            failure.emplace(error.message(), false, kInsecure);
            break;
        case Kind::refused: // the file could not be written
            failure.emplace(error.message(), false, kStorage);
            break;
        }
    }
    --g_inFlight;
    // failure is unset only when the await returned, so response is set whenever it is
    // dereferenced here.
    if (!failure && response->status >= 400)
        failure.emplace(QStringLiteral("HTTP status %1").arg(response->status), true, kServer);
    // Catches a body shorter than published, such as a transfer that ended early with a successful
    // status.
    if (!failure && response->bytesRead != firmware.fileSize) {
        failure.emplace(QStringLiteral("size mismatch: the server sent %1 bytes, %2 were published")
                            .arg(response->bytesRead)
                            .arg(firmware.fileSize),
                        false, kUnverified);
    }
    if (failure) {
        // Drops the temporary file so nothing is left under the final path.
        file.cancelWriting();
        throw *failure;
    }
    if (hash.result().toHex() != firmware.sha512.toLower().toLatin1()) {
        file.cancelWriting();
        throw FirmwareDownloadError(QStringLiteral("SHA-512 mismatch: the file is not the published firmware"), false,
                                    kUnverified);
    }
    // commit moves the finished temporary file onto the path; restrictFile then runs on the
    // committed file.
    if (!file.commit())
        throw FirmwareDownloadError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()), false, kStorage);
    PrivateFiles::restrictFile(path);
    co_return path;
}

} // namespace quorvel

#include "moc_firmware_archive_downloader.cpp"
