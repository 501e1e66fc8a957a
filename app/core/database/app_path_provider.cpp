/*
 * Resolves a folder in the desktop data location, creating it through PrivateFiles, and throws
 * when the platform reports no such location.
 */
#include "core/database/app_path_provider.h"

#include "core/utils/private_files.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace quorvel {

QString DesktopSupportPathProvider::appDocumentPath() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw std::runtime_error("the user data directory is unknown");
    const QString path = QDir(base).filePath(m_folder);
    PrivateFiles::makeDataFolder(path);
    return path;
}

} // namespace quorvel
