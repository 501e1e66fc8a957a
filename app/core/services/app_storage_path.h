#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// Where the application keeps its own files: the folder "quorvel" in the
// user's data directory ($XDG_DATA_HOME, by default ~/.local/share).
class DesktopStoragePathStrategy {
public:
    static constexpr const char* kFolderName = "quorvel";
    QString appDirectory() const;
};

class AppStoragePath {
public:
    // The application data folder, created with its parents when missing.
    // Throws std::runtime_error when it cannot be created.
    static QString getAppDirectory();

    // Copies each named file from the Documents folder into the application
    // data folder when the old copy exists and the new one does not. Never
    // throws; every failure is logged and the next name is tried.
    static void migrateLegacyFilesIfNeed(const QStringList& fileNames);

private:
    AppStoragePath() = delete;
};

} // namespace quorvel
