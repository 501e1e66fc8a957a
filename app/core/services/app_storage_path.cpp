/*
 * Resolves the app's data folder under the user's generic data location, and copies listed files
 * into it from the Documents folder. The folder is created through PrivateFiles on every lookup.
 * Migration skips names with path parts, files missing from Documents, and files already in the
 * new folder.
 */
#include "core/services/app_storage_path.h"

#include "core/utils/private_files.h"
#include "log/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace quorvel {
namespace {

// Names come from our own callers, but a separator or a dot name would step
// out of the two folders; such a name is refused rather than resolved.
bool isPlainFileName(const QString& name)
{
    // Accepts a name such as "settings.json". Refuses "", ".", "..", "a/b" and names containing a
    // NUL character.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

QString DesktopStoragePathStrategy::appDirectory() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty result means Qt could not determine the location; throwing stops a relative path
    // from being built from it.
    if (base.isEmpty())
        throw std::runtime_error("The user's data directory is unknown");
    const QString path = QDir(base).filePath(QString::fromLatin1(kFolderName));
    // This runs on every lookup, so the folder exists whenever a path is returned.
    PrivateFiles::makeDataFolder(path);
    return path;
}

QString AppStoragePath::getAppDirectory()
{
    return DesktopStoragePathStrategy().appDirectory();
}

void AppStoragePath::migrateLegacyFilesIfNeed(const QStringList& fileNames)
{
    QString documents;
    QString appDir;
    // If either location is unknown, the whole migration ends with one log line and nothing is
    // thrown to the caller.
    try {
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty())
            throw std::runtime_error("The Documents folder is unknown");
        appDir = getAppDirectory();
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[AppStoragePath] Legacy migration check skipped: ")
                      + QString::fromUtf8(error.what()));
        return;
    }
    for (const QString& name : fileNames) {
        if (!isPlainFileName(name)) {
            AppLog::print(QStringLiteral("[AppStoragePath] Failed to migrate ") + name
                          + QStringLiteral(": not a plain file name"));
            continue;
        }
        const QString oldPath = QDir(documents).filePath(name);
        const QString newPath = QDir(appDir).filePath(name);
        // Existing targets are never overwritten, so running this again copies nothing; the old
        // file stays in Documents.
        if (!QFileInfo(oldPath).isFile() || QFileInfo::exists(newPath))
            continue;
        QFile source(oldPath);
        if (source.copy(newPath)) {
            // A copy keeps the old file's mode; here it is the user's alone.
            PrivateFiles::restrictFile(newPath);
            AppLog::print(QStringLiteral("[AppStoragePath] Migrated ") + name + QStringLiteral(" to ") + newPath);
        } else {
            AppLog::print(QStringLiteral("[AppStoragePath] Failed to migrate ") + name + QStringLiteral(": ")
                          + source.errorString());
        }
    }
}

} // namespace quorvel
