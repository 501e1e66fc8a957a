#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// Scene pictures as files "scene_thumbnails/<key>_thumbnail.png" in the
// application data folder, kept in memory once loaded, each recorded in
// "cache_metadata.json". Keys are scene ids in decimal: any other key is
// refused, so no outside text ever becomes part of a file name. Nothing here
// throws; failures are logged and reported as false or none. UI thread only, but
// for `readImageFile`.
class ImageCacheManager {
public:
    static constexpr const char* kFolderName = "scene_thumbnails";
    static constexpr const char* kMetadataFileName = "cache_metadata.json";

    // Into memory first, then the file (written whole or not at all), then
    // the metadata entry "scene_<key>".
    static bool saveImageToCacheByKey(const QByteArray& bytes, const QString& key);
    // From memory, else from the file; none when there is no file.
    static std::optional<QByteArray> loadImageFromCacheByKey(const QString& key);
    // The same load in three steps, so that the file can be read off the UI
    // thread: the held bytes (UI thread); the file's contents, read on any
    // thread; and keeping bytes read that way as the load would (UI thread;
    // bytes already held are kept instead).
    struct FileRead {
        QString path;
        bool exists = false;
        QByteArray bytes;
        QString error;
    };
    static std::optional<QByteArray> heldImageByKey(const QString& key);
    static FileRead readImageFile(const QString& path);
    static std::optional<QByteArray> keepReadImage(const QString& key, const FileRead& read);
    // Told of every file read, on the reading thread (tests).
    static void setFileReadObserverForTesting(std::function<void(const QString& path)> observer);

    // True when a file was deleted. The key's metadata entry goes with it.
    static bool removeImageFromCacheByKey(const QString& key);

    // A canonical decimal integer: "250", "-999999"; not "+1", "01", "a/b".
    static bool isValidKey(const QString& key);
    // The file of a valid key in the current data folder (created when missing).
    static QString filePathForKey(const QString& key);

private:
    ImageCacheManager() = delete;
};

} // namespace quorvel
