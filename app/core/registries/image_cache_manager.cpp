/*
 * Stores scene thumbnails per decimal key in three places: a process-wide map of bytes keyed by
 * full path, a PNG file under the data folder and a JSON metadata entry. Saves fill the map before
 * writing the file; loads try the map, then the file, then keep what was read. Removals clear the
 * map entry, the file and the metadata entry. Loading is split into steps so the file can be read
 * off the UI thread, while only heldImageByKey and keepReadImage touch the map. Keys become paths
 * only through filePathForKey, which creates the folder and throws when it cannot; the save, load
 * and remove methods catch that and log it.
 */
#include "core/registries/image_cache_manager.h"

#include "core/services/app_storage_path.h"
#include "core/utils/clock.h"
#include "core/utils/private_files.h"
#include "log/app_log.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <functional>

#include <stdexcept>

namespace quorvel {
namespace {

// Keyed by the file's full path, so that a change of data folder never
// serves a picture of another folder.
QHash<QString, QByteArray>& memoryCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

std::function<void(const QString&)>& fileReadObserver()
{
    // Empty unless a test sets it; it is called on whatever thread reads the file.
    static std::function<void(const QString&)> observer;
    return observer;
}

QString cacheDirectory()
{
    const QString dir = AppStoragePath::getAppDirectory() + QLatin1Char('/') + QLatin1String(ImageCacheManager::kFolderName);
    // Because the folder is created here, every path lookup can fail; callers catch the
    // runtime_error.
    if (!PrivateFiles::makeFolder(dir))
        throw std::runtime_error("cannot create " + dir.toStdString());
    return dir;
}

void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    // A new file gets the umask's mode.
    if (!PrivateFiles::restrictFile(path))
        throw std::runtime_error("cannot restrict " + path.toStdString());
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Reads "cache_metadata.json", lets `edit` change it and writes it back.
// A file that is not a JSON object is left as it is. With `createIfMissing`
// false, no file is made only to record nothing.
void editMetadata(const std::function<void(QJsonObject&)>& edit, bool createIfMissing)
{
    try {
        // The metadata file sits in the data folder itself, next to the thumbnail folder.
        const QString path = AppStoragePath::getAppDirectory() + QLatin1Char('/')
            + QLatin1String(ImageCacheManager::kMetadataFileName);
        QJsonObject metadata;
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
            file.close();
            // A file that fails to parse or does not hold an object throws into the catch below,
            // so it is logged and never overwritten.
            if (parseError.error != QJsonParseError::NoError)
                throw std::runtime_error(parseError.errorString().toStdString());
            if (!document.isObject())
                throw std::runtime_error("the metadata file does not hold a JSON object");
            metadata = document.object();
        } else if (!createIfMissing) {
            return;
        }
        const QJsonObject before = metadata;
        edit(metadata);
        // An existing file whose content the edit left unchanged is not rewritten; a missing file
        // that reaches this point is always written.
        if (file.exists() && metadata == before)
            return;
        writeWhole(path, QJsonDocument(metadata).toJson(QJsonDocument::Compact));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("更新缓存元数据失败: ") + errorText(error));
    }
}

QString metadataKey(const QString& key)
{
    return QStringLiteral("scene_") + key;
}

void updateMetadata(const QString& key, qint64 size)
{
    editMetadata(
        [&](QJsonObject& metadata) {
            // Each save replaces the entry whole: the size in bytes and the save time in epoch
            // milliseconds, both as JSON numbers.
            metadata.insert(metadataKey(key),
                            QJsonObject{{QStringLiteral("size"), double(size)},
                                        {QStringLiteral("timestamp"), double(Clock::instance().now().toMSecsSinceEpoch())}});
        },
        true);
}

// An entry outlives no picture: the file only ever grew otherwise.
void forgetMetadata(const QString& key)
{
    editMetadata([&](QJsonObject& metadata) { metadata.remove(metadataKey(key)); }, false);
}

} // namespace

bool ImageCacheManager::isValidKey(const QString& key)
{
    bool ok = false;
    // A base-10 parse, then a round trip: "01" parses to 1, whose text "1" differs, so it is
    // refused; "a/b" fails to parse at all.
    const qint64 value = key.toLongLong(&ok, 10);
    return ok && QString::number(value) == key;
}

QString ImageCacheManager::filePathForKey(const QString& key)
{
    return cacheDirectory() + QLatin1Char('/') + key + QStringLiteral("_thumbnail.png");
}

bool ImageCacheManager::saveImageToCacheByKey(const QByteArray& bytes, const QString& key)
{
    if (!isValidKey(key)) {
        AppLog::print(QStringLiteral("保存图片到缓存失败: the key is not a scene id"));
        return false;
    }
    QString path;
    try {
        path = filePathForKey(key);
        // The held bytes are replaced before the write, so a later load in this process returns
        // the new picture.
        memoryCache().insert(path, bytes);
        writeWhole(path, bytes);
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("保存图片到缓存失败: ") + errorText(error));
        return false;
    }
    // Runs only after the file was written; a metadata failure is logged inside and the save still
    // reports true.
    updateMetadata(key, bytes.size());
    AppLog::print(QStringLiteral("图片已保存到缓存: %1 (%2 bytes)").arg(key).arg(bytes.size()));
    return true;
}

std::optional<QByteArray> ImageCacheManager::loadImageFromCacheByKey(const QString& key)
{
    if (!isValidKey(key))
        return std::nullopt;
    // A held copy skips the disk entirely.
    if (std::optional<QByteArray> held = heldImageByKey(key))
        return held;
    FileRead read;
    try {
        // Only filePathForKey can throw here; readImageFile reports its own failures in the
        // FileRead.
        read = readImageFile(filePathForKey(key));
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("从缓存加载图片失败: ") + errorText(error));
        return std::nullopt;
    }
    return keepReadImage(key, read);
}

std::optional<QByteArray> ImageCacheManager::heldImageByKey(const QString& key)
{
    if (!isValidKey(key))
        return std::nullopt;
    try {
        // Without a folder, filePathForKey throws; that case is treated as nothing held.
        const auto cached = memoryCache().constFind(filePathForKey(key));
        if (cached != memoryCache().constEnd())
            return *cached;
    } catch (const std::exception&) {
        // No folder: nothing can be held for it either.
    }
    return std::nullopt;
}

ImageCacheManager::FileRead ImageCacheManager::readImageFile(const QString& path)
{
    FileRead read;
    read.path = path;
    // Touches only the file and the observer, never the memory map, so this step can run on a
    // worker thread.
    if (const auto& observer = fileReadObserver())
        observer(path);
    QFile file(path);
    // A missing file is not an error: exists stays false and error stays empty.
    if (!file.exists())
        return read;
    read.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    read.bytes = file.readAll();
    return read;
}

std::optional<QByteArray> ImageCacheManager::keepReadImage(const QString& key, const FileRead& read)
{
    // A key never written leaves the memory map as it is.
    if (!read.exists)
        return std::nullopt;
    if (!read.error.isEmpty()) {
        AppLog::print(QStringLiteral("从缓存加载图片失败: ") + read.error);
        return std::nullopt;
    }
    // Bytes already held, for instance from a save made while the file was read elsewhere, win
    // over the bytes just read.
    const auto cached = memoryCache().constFind(read.path);
    if (cached != memoryCache().constEnd())
        return *cached;
    memoryCache().insert(read.path, read.bytes);
    AppLog::print(QStringLiteral("从缓存加载图片: %1 (%2 bytes)").arg(key).arg(read.bytes.size()));
    return read.bytes;
}

void ImageCacheManager::setFileReadObserverForTesting(std::function<void(const QString& path)> observer)
{
    fileReadObserver() = std::move(observer);
}

bool ImageCacheManager::removeImageFromCacheByKey(const QString& key)
{
    if (!isValidKey(key))
        return false;
    try {
        const QString path = filePathForKey(key);
        // The held copy is dropped even when no file exists.
        memoryCache().remove(path);
        QFile file(path);
        // With no file the metadata entry is still dropped, but false reports that nothing was
        // deleted.
        if (!file.exists()) {
            forgetMetadata(key);
            return false;
        }
        if (!file.remove())
            throw std::runtime_error(file.errorString().toStdString());
        forgetMetadata(key);
        AppLog::print(QStringLiteral("已删除缓存图片: ") + key);
        return true;
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("删除缓存图片失败: ") + errorText(error));
        return false;
    }
}

} // namespace quorvel
