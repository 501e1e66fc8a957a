#include "core/utils/private_files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::PrivateFiles {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

bool restrictFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Most calls find the folder as it was left: no write to the disk then.
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & 07777) == kFolderMode)
        return true;
    return ::chmod(name.constData(), kFolderMode) == 0;
}

} // namespace

bool makeFolder(const QString& path, const QString& ownRoot)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    const QString root = ownRoot.isEmpty() ? target : QDir::cleanPath(QDir(ownRoot).absolutePath());
    bool restricted = restrictFolder(target);
    if (root == target || !target.startsWith(root + QLatin1Char('/')))
        return restricted;
    // The folders between quorvel's own root and the target are quorvel's too.
    for (QString folder = QFileInfo(target).path(); folder.size() >= root.size(); folder = QFileInfo(folder).path()) {
        restricted = restrictFolder(folder) && restricted;
        if (folder == root)
            break;
    }
    return restricted;
}

bool restrictFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    const bool restricted = ::fchmod(fd, kFileMode) == 0;
    ::close(fd);
    return restricted;
}

bool createFile(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode);
    if (fd < 0)
        return false;
    // An existing file keeps its content but not a wider mode.
    const bool restricted = ::fchmod(fd, kFileMode) == 0;
    ::close(fd);
    return restricted;
}

} // namespace quorvel::PrivateFiles
