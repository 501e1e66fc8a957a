#pragma once

#include "core/ble/firmware_model.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <stdexcept>

class QNetworkAccessManager;

namespace quorvel {

// Why an archive could not be had. `retryable` marks failures another
// attempt may overcome (no connection, time-out, a cut transfer); a refused
// link and a file that is not the published one fail at once.
// What went wrong goes to the log; the user reads the sentence of
// `shownKey`, which says what to do about it.
class FirmwareDownloadError : public std::runtime_error {
public:
    FirmwareDownloadError(const QString& message, bool retryable, const char* shownKey)
        : std::runtime_error(message.toStdString()), m_retryable(retryable), m_shownKey(shownKey)
    {
    }
    bool retryable() const { return m_retryable; }
    const char* shownKey() const { return m_shownKey; }

private:
    bool m_retryable;
    const char* m_shownKey;
};

// Fetches firmware archives into the per-user cache folder and hands out
// only files whose size and SHA-512 match the published ones. A transfer is
// streamed into a temporary file beside its final name, hashed as it
// arrives, and renamed in only once it checks out; only https links are
// followed, redirects included, and no transfer outlasts its deadline.
class FirmwareArchiveDownloader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kConnectTimeout{30};
    static constexpr std::chrono::seconds kReceiveTimeout{300};
    // However steadily it trickles in, a transfer ends here (a 16 MB image
    // at 30 KB/s).
    static constexpr std::chrono::minutes kDeadline{10};

    // Uses `network` when given (tests), else a manager of its own.
    explicit FirmwareArchiveDownloader(QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);

    // $XDG_CACHE_HOME/quorvel/firmware, created with mode 0700.
    static QString cacheFolder();
    // The name with everything outside [A-Za-z0-9._-] replaced by "_".
    static QString safeFileName(const QString& name);

    // The verified archive's path: the cached file when it still checks
    // out, else one download. Throws FirmwareDownloadError.
    QCoro::Task<QString> fetch(FirmwareModel firmware, QString fileName,
                               std::function<void(qint64 received, qint64 total)> progress = {});

    // Whether the file has the size and SHA-512 (hex, any case) given.
    static bool matches(const QString& path, qint64 size, const QString& sha512);

    // The network manager used when none is given (tests point it at their CA).
    static void setNetworkForTesting(QNetworkAccessManager* network);
    // Transfers of every downloader still waiting on the network, so that
    // tests driving the clock let real time pass for them instead.
    static int transfersInFlight();

private:
    QNetworkAccessManager* m_network;
};

} // namespace quorvel
