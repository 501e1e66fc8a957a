/*
 * Creates quorvel's folders and files with owner-only modes, using POSIX calls directly.
 * makeDataFolder walks the path and makes each missing step. It then sets the final folder to 0700
 * if it is not already, and checks access. Each failure becomes a std::runtime_error whose text is
 * built by the refuse helpers and names the folder, the errno text, the owner when that is another
 * user, and a remedy. makeFolder relies on QDir::mkpath and then tightens the target and every
 * folder up to ownRoot. restrictFile and createFile open with O_NOFOLLOW and call fchmod on the
 * descriptor, so the mode goes to the opened file itself.
 */
#include "core/utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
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
    // Masking with 07777 also compares the setuid, setgid and sticky bits, so a folder at 02700 is
    // changed again. A folder that cannot be stat'ed falls through to chmod.
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & 07777) == kFolderMode)
        return true;
    return ::chmod(name.constData(), kFolderMode) == 0;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString ownerName(uid_t uid)
{
    const passwd* owner = ::getpwuid(uid);
    // getpwuid returns null for a uid with no passwd entry; the name then reads like "user 1001".
    return owner ? QString::fromLocal8Bit(owner->pw_name) : QStringLiteral("user %1").arg(uid);
}

[[noreturn]] void refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

constexpr auto kElsewhere = "Set XDG_DATA_HOME to a folder of your own, then start quorvel again.";

[[noreturn]] void refuseReadOnly(const QString& folder)
{
    refuse(QStringLiteral("The folder \"%1\" is on a read-only file system: quorvel cannot keep its database and logs "
                          "there. Make that file system writable, or set XDG_DATA_HOME to a folder on a writable one, "
                          "then start quorvel again.")
               .arg(folder));
}

[[noreturn]] void refuseFull(const QString& folder, int error)
{
    refuse(QStringLiteral("Cannot create the folder \"%1\": the disk is full (%2). Free some space on it, then start "
                          "quorvel again.")
               .arg(folder, errorText(error)));
}

// `step`, on the way to `folder`, could not be looked at (`entering`) or made.
[[noreturn]] void refuseStep(const QString& folder, const QString& step, int error, bool entering)
{
    // Read-only and full-disk causes are reported before any permission message.
    if (error == EROFS)
        refuseReadOnly(folder);
    if (error == ENOSPC || error == EDQUOT)
        refuseFull(folder, error);
    const QString parent = QFileInfo(step).path();
    struct stat above {};
    const bool denied = error == EACCES || error == EPERM;
    // The parent's owner is looked up only on permission errors. Example: EACCES under a parent
    // owned by root adds "; it belongs to root".
    const bool others =
        denied && ::stat(QFile::encodeName(parent).constData(), &above) == 0 && above.st_uid != ::geteuid();
    refuse(QStringLiteral("Cannot create the folder \"%1\": you may not %2 \"%3\" (%4)%5. %6")
               .arg(folder, entering ? QStringLiteral("enter") : QStringLiteral("write in"), parent, errorText(error),
                    others ? QStringLiteral("; it belongs to %1").arg(ownerName(above.st_uid)) : QString(),
                    denied && !others ? QLatin1String("Give yourself access to it, or set XDG_DATA_HOME to another "
                                                      "folder, then start quorvel again.")
                                      : QLatin1String(kElsewhere)));
}

// Makes each missing folder on the way to `folder`, as mkdir makes it.
void makePath(const QString& folder)
{
    // The search starts at index 1 so that a leading "/" gives no empty step. Example: "/home/a/q"
    // visits "/home", then "/home/a", then, with at < 0, "/home/a/q" itself.
    for (qsizetype at = folder.indexOf(QLatin1Char('/'), 1);; at = folder.indexOf(QLatin1Char('/'), at + 1)) {
        const QString step = at < 0 ? folder : folder.left(at);
        const QByteArray name = QFile::encodeName(step);
        struct stat info {};
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                refuse(QStringLiteral("Cannot create the folder \"%1\": \"%2\" is not a folder. Remove or rename "
                                      "what stands at that name, or set XDG_DATA_HOME to another folder, then start "
                                      "quorvel again.")
                           .arg(folder, step));
        } else if (errno != ENOENT) {
            // A stat failure other than ENOENT means the step could not be looked at, for example
            // EACCES from a parent without search permission.
            refuseStep(folder, step, errno, true);
        } else if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST) {
            // EEXIST is accepted when the step appears between the stat and the mkdir. Mode 0777
            // is narrowed by the umask, and only the final folder is tightened afterwards.
            refuseStep(folder, step, errno, false);
        }
        if (at < 0)
            return;
    }
}

} // namespace

void makeDataFolder(const QString& path)
{
    // What stops the folder is told as it is: "cannot create" a folder that
    // exists would be no cause at all.
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    // makePath throws on failure, so the code below always works on a folder that was made or
    // already present.
    makePath(folder);
    const QByteArray name = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        refuse(QStringLiteral("Cannot create the folder \"%1\": %2. %3")
                   .arg(folder, errorText(errno), QLatin1String(kElsewhere)));
    const int mode = int(info.st_mode & 07777);
    // chmod runs only when the mode differs. errno is saved at once, because ownerName and the
    // string calls may change it.
    if (mode != int(kFolderMode) && ::chmod(name.constData(), kFolderMode) != 0) {
        const int error = errno;
        if (error == EROFS)
            refuseReadOnly(folder);
        if (info.st_uid != ::geteuid())
            refuse(QStringLiteral("The folder \"%1\" belongs to %2 (mode %3): quorvel keeps its data in a folder for "
                                  "you alone (mode 0700), and only its owner may change its mode (%4). %5")
                       .arg(folder, ownerName(info.st_uid), QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')),
                            errorText(error), QLatin1String(kElsewhere)));
        refuse(QStringLiteral("Cannot make the folder \"%1\" yours alone (mode 0700): %2. %3")
                   .arg(folder, errorText(error), QLatin1String(kElsewhere)));
    }
    // access() checks read, write and search permission for the real user id.
    if (::access(name.constData(), R_OK | W_OK | X_OK) != 0) {
        const int error = errno;
        if (error == EROFS)
            refuseReadOnly(folder);
        if (info.st_uid != ::geteuid())
            refuse(QStringLiteral("You may not write in the folder \"%1\" (%2): it belongs to %3. %4")
                       .arg(folder, errorText(error), ownerName(info.st_uid), QLatin1String(kElsewhere)));
        refuse(QStringLiteral("You may not write in the folder \"%1\" (%2). Give yourself write access to it, or set "
                              "XDG_DATA_HOME to another folder, then start quorvel again.")
                   .arg(folder, errorText(error)));
    }
}

bool makeFolder(const QString& path, const QString& ownRoot)
{
    // An empty path or a failed mkpath returns false before any mode is touched.
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    const QString root = ownRoot.isEmpty() ? target : QDir::cleanPath(QDir(ownRoot).absolutePath());
    bool restricted = restrictFolder(target);
    // Comparing against root + '/' keeps "/d/qx" from counting as under "/d/q". When root is the
    // target or not above it, only the target is restricted.
    if (root == target || !target.startsWith(root + QLatin1Char('/')))
        return restricted;
    // The folders between quorvel's own root and the target are quorvel's too.
    for (QString folder = QFileInfo(target).path(); folder.size() >= root.size(); folder = QFileInfo(folder).path()) {
        // restrictFolder is called before the &&, so every folder up to root is still tightened
        // after an earlier failure. Example: root /d and target /d/a/b visit /d/a, then /d.
        restricted = restrictFolder(folder) && restricted;
        if (folder == root)
            break;
    }
    return restricted;
}

bool restrictFile(const QString& path)
{
    // Read-only access is enough for fchmod. O_NOFOLLOW makes a symbolic link fail to open, which
    // returns false. O_NONBLOCK keeps the open from waiting on a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    const bool restricted = ::fchmod(fd, kFileMode) == 0;
    ::close(fd);
    return restricted;
}

bool createFile(const QString& path)
{
    // A new file is created with 0600, which the umask can only narrow. Without O_TRUNC, an
    // existing file keeps its content.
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
