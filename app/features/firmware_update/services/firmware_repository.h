#pragma once

#include "core/devices/app_lifecycle_state.h"
#include "features/firmware_update/models/ota_model_info.h"
#include "features/firmware_update/services/firmware_list_source.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace quorvel {

class FirmwareHttpClient;

// The update service's firmware lists per light model: asked for over HTTP,
// kept in memory, and mirrored into "ota_lists_cache_v3.json" so that they
// are known before the network answers. One per process.
class FirmwareRepository : public QObject, public FirmwareListSource {
    Q_OBJECT
public:
    using OtaInfoMap = QMap<QString, OtaModelInfo>;

    static constexpr const char* kCacheFileName = "ota_lists_cache_v3.json";
    static constexpr std::chrono::milliseconds kStartupRefreshDelay{500};
    static constexpr std::chrono::minutes kForegroundRefreshInterval{15};
    // The lists of every known model, read at every start: a larger file is
    // not read, and a table that would not fit is not written.
    static constexpr qint64 kMaxCacheBytes = 8 * 1024 * 1024;

    // Created on first use; creating it loads the list cache and schedules
    // the start-up refresh.
    static FirmwareRepository& instance();
    static bool exists();
    // Deletes the process's repository (tests); `network` serves the next one.
    static void resetForTesting(QNetworkAccessManager* network = nullptr);

    // Nothing on failure: a network error, an error status, a malformed
    // entry or a failed cache write aborts the whole batch.
    QCoro::Task<std::optional<OtaInfoMap>> getOtaListsForModels(QStringList models, bool forceRefresh);
    // Falls back to the entry held before the call when the service fails.
    QCoro::Task<std::optional<OtaModelInfo>> getOtaInfoForModel(QString model, bool forceRefresh);
    QCoro::Task<std::optional<QList<FirmwareModel>>> getFirmwareForModel(QString model,
                                                                         bool forceRefresh) override;

    QCoro::Task<> refreshUpdateListInfo(QString reason);
    // Every registered light's model, fetched again.
    QCoro::Task<> getUpdateListInfo();
    QCoro::Task<> loadCachedFirmwareList();
    void didChangeAppLifecycleState(AppLifecycleState state);

    const OtaInfoMap& otaInfoByModel() const { return m_otaInfoByModel; }
    // Monotonic time of the last full refresh.
    std::optional<std::chrono::milliseconds> lastNetworkRefresh() const { return m_lastNetworkRefresh; }

    // Trimmed, without empty texts and repeats, in first-seen order.
    static QStringList normalizeModels(const QStringList& models);
    static QString cacheFilePath();

    // One 200 answer for `model`: its entries go into the table (all models
    // of a keyed answer); returns the requested model's entry. Throws on a
    // body that is not JSON or holds a malformed entry.
    std::optional<OtaModelInfo> _storeResponse(const QString& model, const QByteArray& body);
    // Writes the whole table to the list cache; throws when it cannot.
    void _cacheAllOtaInfo();

private:
    explicit FirmwareRepository(QNetworkAccessManager* network);
    ~FirmwareRepository() override;

    QCoro::Task<> initFirmwareList();

    // What the requests of one batch had to say, written as one line each
    // when the batch ends: a long model list would otherwise log per model.
    struct BatchLog {
        QStringList requested;
        QStringList statuses;
        QStringList bodies;
        QStringList missing;
        QString url;
        void write() const;
    };
    QCoro::Task<std::optional<OtaModelInfo>> fetchOtaInfoForModel(QString model, BatchLog* log);

    FirmwareHttpClient* m_client;
    OtaInfoMap m_otaInfoByModel;
    std::optional<std::chrono::milliseconds> m_lastNetworkRefresh;
};

} // namespace quorvel
