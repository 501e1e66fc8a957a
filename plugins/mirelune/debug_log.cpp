/*
 * Writes the plug-in's debug log and its rhythm trace into one per-user folder, using POSIX calls
 * directly. Every write first checks the folder through ensureFolder(): it must exist, be a real
 * directory owned by the current user, and have mode 0700. Log lines and trace rows are appended
 * through a file that is opened fresh for each call. A trace restart instead writes the header
 * into a temporary file and renames it over the trace. shared() builds one process-wide instance
 * on first use, and a mutex serialises the folder check.
 */
#include "debug_log.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelune {

// restartTrace() writes this header line alone. appendTrace() appends rows as given and does not
// check them against these columns.
const char* const MireluneDebugLog::kTraceHeader =
    "timestamp,dt,peak1,peak2,peak3,labL1,labL2,labL3,lScaled1,lScaled2,lScaled3,y1,y2,y3,pwm1,pwm2,pwm3,"
    "transition,isBeat\n";

namespace {

// The loop is needed because write() may accept fewer bytes than asked. For example, 10 bytes may
// go out as 6 and then 4. A call interrupted by a signal (EINTR) is retried. Any other error, or a
// write of zero bytes, returns false.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void appendBytes(const QString& path, const QByteArray& bytes)
{
    // O_NOFOLLOW makes the open fail when the name is a symbolic link. O_APPEND puts every write
    // at the end. Only a newly created file gets mode 0600. A failed open or write is dropped
    // silently.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    writeAll(fd, bytes);
    ::close(fd);
}

// A temporary file in the same folder renamed over the name: a rename
// replaces a link itself, never its target.
bool replaceBytes(const QString& path, const QByteArray& bytes)
{
    // mkstemp replaces the six X's with a unique name and creates that file next to the target, so
    // the rename stays on one file system.
    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    // On any failure the temporary file is removed, and the existing trace stays as it was.
    if (!written || !closed || ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(pattern.constData());
        return false;
    }
    return true;
}

}  // namespace

MireluneDebugLog& MireluneDebugLog::shared()
{
    // This function-local static is built once and its construction is thread-safe. The variable
    // is read only at that moment, so later changes to it have no effect.
    static MireluneDebugLog log(enabledByValue(std::getenv("QUORVEL_NATIVE_DEBUG_LOG")), defaultFolder());
    return log;
}

bool MireluneDebugLog::enabledByValue(const char* value)
{
    // Only exactly "1" enables logging. "true", "01" or an unset variable all leave it off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

QString MireluneDebugLog::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/quorvel/debug");
}

MireluneDebugLog::MireluneDebugLog(bool enabled, QString folder) : m_enabled(enabled), m_folder(std::move(folder)) {}

QString MireluneDebugLog::logPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kLogFileName);
}

QString MireluneDebugLog::tracePath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kTraceFileName);
}

bool MireluneDebugLog::ensureFolder() const
{
    std::lock_guard lock(m_folderMutex);
    // mkpath also succeeds when the folder already exists, so this check can run on every write.
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // The folder itself must be ours and no link.
    struct stat st {};
    const QByteArray native = QFile::encodeName(m_folder);
    // lstat reports on a link itself, so a link standing in for the folder is not a directory and
    // is rejected.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Only the permission bits are compared. For example, 0755 is narrowed to 0700, and the write
    // goes ahead even if chmod fails.
    if ((st.st_mode & 0777) != 0700)
        ::chmod(native.constData(), S_IRWXU);
    return true;
}

void MireluneDebugLog::write(const QString& message) const
{
    // write() is public and can be called without going through log(), so it checks the switch
    // again.
    if (!m_enabled || !ensureFolder())
        return;
    const QString line = QLatin1Char('[') + QDateTime::currentDateTimeUtc().toString(Qt::ISODate) +
                         QStringLiteral("] [Mirelune] ") + message + QLatin1Char('\n');
    appendBytes(logPath(), line.toUtf8());
}

bool MireluneDebugLog::restartTrace() const
{
    // The trace does not depend on m_enabled: it works whether the debug log is on or off.
    return ensureFolder() && replaceBytes(tracePath(), QByteArray(kTraceHeader));
}

void MireluneDebugLog::appendTrace(const QString& row) const
{
    if (ensureFolder())
        appendBytes(tracePath(), row.toUtf8());
}

}  // namespace mirelune
