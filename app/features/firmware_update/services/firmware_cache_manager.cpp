/*
 * Persists every model's firmware list in one JSON file holding "version", "last_updated" and
 * "firmwares". loadCache reads that file and falls back to migrateFromV2 when it is missing, has
 * another version, or fails to parse. migrateFromV2 gathers the per-model files named
 * firmware_cache_<model>.json, writes them as one file and deletes the old ones. m_lastUpdated is
 * set by a successful load, a migration or a save. isCacheExpired measures its age against
 * kMaxAge.
 */
#include "features/firmware_update/services/firmware_cache_manager.h"

#include "core/services/app_storage_path.h"
#include "core/utils/app_log.h"
#include "core/utils/clock.h"
#include "features/firmware_update/services/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace quorvel {
namespace {

// Used to cut the model out of a name: "firmware_cache_AB12.json" has 24 characters, and mid(15,
// 24 - 15 - 5) gives "AB12".
constexpr int kPrefixLength = 15; // "firmware_cache_"
constexpr int kSuffixLength = 5;  // ".json"

void log(const QString& line)
{
    AppLog::print(QStringLiteral("[FirmwareCache] ") + line);
}

// The appended "000" turns milliseconds into six fractional digits, so 12:30:45.123 is written as
// 12:30:45.123000.
QString isoLocal(const QDateTime& time)
{
    // Local date-time without a zone, with microseconds as the file has always held.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

// The file is read with kMaxFileBytes as its limit, and a parse error becomes a runtime_error
// carrying Qt's message.
QJsonDocument readJson(const QString& path)
{
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(readFileWithin(path, FirmwareCacheManager::kMaxFileBytes), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error(parseError.errorString().toStdString());
    return document;
}

// A single non-object entry rejects the whole list, unlike OtaModelInfo, which skips such entries.
QList<FirmwareModel> firmwareList(const QJsonValue& value, const QString& what)
{
    if (!value.isArray())
        throw std::runtime_error((what + QStringLiteral(" is not an array")).toStdString());
    QList<FirmwareModel> list;
    const QJsonArray entries = value.toArray();
    list.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            throw std::runtime_error((what + QStringLiteral(" holds an entry that is not an object")).toStdString());
        list.append(FirmwareModel::fromJsonWithDefaults(entry.toObject()));
    }
    return list;
}

// Files of the older layout and the name of the v2 file in the data folder.
bool isOldLayoutName(const QFileInfo& file)
{
    const QString name = file.fileName();
    return file.isFile() && name.startsWith(QLatin1String("firmware_cache_")) && name.endsWith(QLatin1String(".json"))
        && name != QLatin1String(FirmwareCacheManager::kCacheFileName);
}

QFileInfoList dataFolderFiles()
{
    // Sorted by name, so migration and deletion visit files in a fixed order.
    return QDir(AppStoragePath::getAppDirectory()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

QString FirmwareCacheManager::cacheFilePath()
{
    return AppStoragePath::getAppDirectory() + QLatin1Char('/') + QLatin1String(kCacheFileName);
}

QCoro::Task<FirmwareCacheManager::FirmwareMap> FirmwareCacheManager::loadCache()
{
    AppStoragePath::migrateLegacyFilesIfNeed({QLatin1String(kCacheFileName)});
    try {
        const QString path = cacheFilePath();
        if (!QFileInfo::exists(path)) {
            log(QStringLiteral("Cache v3 file not found, attempting migration from v2"));
            co_return migrateFromV2();
        }
        log(QStringLiteral("Loading cache v3 from file"));
        const QJsonDocument document = readJson(path);
        if (!document.isObject())
            throw std::runtime_error("the cache is not a JSON object");
        const QJsonObject root = document.object();
        // Exact QJsonValue equality, so a missing or differently typed version also leads to
        // migration.
        if (root.value(QStringLiteral("version")) != QJsonValue(kCacheVersion)) {
            log(QStringLiteral("Cache version mismatch, migrating..."));
            co_return migrateFromV2();
        }
        const QJsonValue stamp = root.value(QStringLiteral("last_updated"));
        std::optional<QDateTime> lastUpdated;
        // An absent or null stamp leaves m_lastUpdated as it was, so expiry is judged from the
        // earlier value.
        if (!stamp.isUndefined() && !stamp.isNull()) {
            // toString of a non-string is empty and parses as invalid, so the check below rejects
            // either case.
            const QDateTime parsed = QDateTime::fromString(stamp.toString(), Qt::ISODateWithMs);
            if (!stamp.isString() || !parsed.isValid())
                throw std::runtime_error("\"last_updated\" is not a date-time");
            lastUpdated = parsed;
        }
        const QJsonValue firmwares = root.value(QStringLiteral("firmwares"));
        if (!firmwares.isObject())
            throw std::runtime_error("\"firmwares\" is not an object");
        FirmwareMap loaded;
        const QJsonObject models = firmwares.toObject();
        for (auto it = models.begin(); it != models.end(); ++it)
            loaded.insert(it.key(), firmwareList(it.value(), QStringLiteral("the list of ") + it.key()));
        // Kept only once the whole file has been read: a failed read leaves it as it was.
        if (lastUpdated) {
            m_lastUpdated = lastUpdated;
            log(QStringLiteral("Cache last updated: ") + isoLocal(*lastUpdated));
        }
        log(QStringLiteral("Loaded %1 models from cache").arg(loaded.size()));
        co_return loaded;
    } catch (const std::exception& error) {
        log(QStringLiteral("Failed to load cache: ") + QString::fromUtf8(error.what()));
    }
    // Reached only after a caught failure. Migration rewrites the file if old files exist;
    // otherwise an empty map is returned.
    co_return migrateFromV2();
}

FirmwareCacheManager::FirmwareMap FirmwareCacheManager::migrateFromV2()
{
    FirmwareMap migrated;
    try {
        for (const QFileInfo& file : dataFolderFiles()) {
            // The firmware_cache_v2.json file is never migrated, yet cleanupV2Files still deletes
            // it because isOldLayoutName matches it.
            if (!isOldLayoutName(file) || file.fileName() == QLatin1String("firmware_cache_v2.json"))
                continue;
            const QString name = file.fileName();
            const QString model = name.mid(kPrefixLength, name.size() - kPrefixLength - kSuffixLength);
            // Errors are caught per file, so one broken file loses only its own model.
            try {
                const QJsonDocument document = readJson(file.filePath());
                if (!document.isArray())
                    throw std::runtime_error("not a JSON array");
                migrated.insert(model, firmwareList(document.array(), name));
                log(QStringLiteral("Migrated model %1 from v2").arg(model));
            } catch (const std::exception& error) {
                log(QStringLiteral("Failed to migrate model %1: %2").arg(model, QString::fromUtf8(error.what())));
            }
        }
        if (migrated.isEmpty()) {
            log(QStringLiteral("No v2 cache files found to migrate"));
            return migrated;
        }
        log(QStringLiteral("Migration successful: %1 models").arg(migrated.size()));
        // Set before writeCache, which dereferences m_lastUpdated.
        m_lastUpdated = Clock::instance().now();
        // If the write throws, cleanup is skipped so the old files remain for a later attempt; the
        // migrated map is still returned.
        writeCache(migrated);
        cleanupV2Files();
    } catch (const std::exception& error) {
        log(QStringLiteral("Migration from v2 failed: ") + QString::fromUtf8(error.what()));
    }
    return migrated;
}

void FirmwareCacheManager::cleanupV2Files()
{
    try {
        for (const QFileInfo& file : dataFolderFiles()) {
            if (!isOldLayoutName(file))
                continue;
            // The first file that cannot be deleted stops the remaining deletions.
            if (!QFile::remove(file.filePath()))
                throw std::runtime_error(("cannot delete " + file.fileName()).toStdString());
            log(QStringLiteral("Deleted v2 cache file: ") + file.fileName());
        }
    } catch (const std::exception& error) {
        log(QStringLiteral("Failed to cleanup v2 cache: ") + QString::fromUtf8(error.what()));
    }
}

QByteArray FirmwareCacheManager::encode(const FirmwareMap& firmwares, const QDateTime& savedAt)
{
    QJsonObject models;
    for (auto it = firmwares.cbegin(); it != firmwares.cend(); ++it) {
        QJsonArray list;
        for (const FirmwareModel& firmware : it.value())
            list.append(firmware.toJson());
        models.insert(it.key(), list);
    }
    const QJsonObject root{{QStringLiteral("version"), kCacheVersion},
                           {QStringLiteral("last_updated"), isoLocal(savedAt)},
                           {QStringLiteral("firmwares"), models}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void FirmwareCacheManager::writeCache(const FirmwareMap& firmwares)
{
    const QString path = cacheFilePath();
    const QByteArray encoded = encode(firmwares, *m_lastUpdated);
    // Checked before writing, so the file on disk is never replaced by one larger than the limit
    // readJson reads with.
    if (encoded.size() > kMaxFileBytes)
        throw std::runtime_error(QStringLiteral("the cache would be larger than %1 bytes").arg(kMaxFileBytes).toStdString());
    // Written through a ".tmp" file beside the cache path.
    replaceFile(path, path + QStringLiteral(".tmp"), encoded);
    log(QStringLiteral("Saved cache with %1 models").arg(firmwares.size()));
}

QCoro::Task<> FirmwareCacheManager::saveCache(FirmwareMap firmwares)
{
    // The stamp advances even when the write fails, so the in-memory expiry restarts while the
    // file stays unchanged.
    m_lastUpdated = Clock::instance().now();
    try {
        writeCache(firmwares);
    } catch (const std::exception& error) {
        log(QStringLiteral("Failed to save cache: ") + QString::fromUtf8(error.what()));
    }
    co_return;
}

bool FirmwareCacheManager::isCacheExpired() const
{
    if (!m_lastUpdated)
        return true;
    // An age exactly equal to kMaxAge still counts as fresh, and a stamp in the future gives a
    // negative age, which is also fresh.
    if (m_lastUpdated->msecsTo(Clock::instance().now())
        <= std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count())
        return false;
    log(QStringLiteral("Cache expired (last updated: %1)").arg(isoLocal(*m_lastUpdated)));
    return true;
}

} // namespace quorvel
