#pragma once

#include "features/firmware_update/models/firmware_model.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace quorvel {

// The update checker's firmware lists per model, kept across runs in
// "firmware_cache_v3.json" with the time they were written. Imports the
// older one-file-per-model layout once and removes it.
class FirmwareCacheManager {
public:
    using FirmwareMap = QMap<QString, QList<FirmwareModel>>;

    static constexpr const char* kCacheFileName = "firmware_cache_v3.json";
    static constexpr int kCacheVersion = 3;
    static constexpr std::chrono::hours kMaxAge{24};
    // Lists for a few thousand firmware entries, read at every start: a
    // larger file is not read and is replaced at the next save.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

    // Never fails: what cannot be read is logged and the older layout tried.
    QCoro::Task<FirmwareMap> loadCache();
    // Logs a failure; the previous file then stays as it was.
    QCoro::Task<> saveCache(FirmwareMap firmwares);
    // True before any load or save, and more than 24 hours after the last.
    bool isCacheExpired() const;

    const std::optional<QDateTime>& lastUpdated() const { return m_lastUpdated; }
    static QString cacheFilePath();

    // The document saveCache writes.
    static QByteArray encode(const FirmwareMap& firmwares, const QDateTime& savedAt);

private:
    FirmwareMap migrateFromV2();
    void cleanupV2Files();
    void writeCache(const FirmwareMap& firmwares);

    std::optional<QDateTime> m_lastUpdated;
};

} // namespace quorvel
