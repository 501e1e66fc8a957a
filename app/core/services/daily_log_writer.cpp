#include "core/services/daily_log_writer.h"

#include "core/utils/clock.h"
#include "core/utils/private_files.h"
#include "log/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

DailyLogWriter::DailyLogWriter(QObject* parent, qint64 maxFileBytes)
    : QObject(parent), m_maxFileBytes(maxFileBytes), m_timer(Clock::instance().createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &Timer::timeout, this, [this] {
        flush();
        ensureTimer();
    });
}

DailyLogWriter::~DailyLogWriter() = default;

bool DailyLogWriter::setUp(const QString& appDir)
{
    const QString folder = QDir(appDir).filePath(QStringLiteral("logs"));
    if (!PrivateFiles::makeFolder(folder, appDir)) {
        AppLog::print(QStringLiteral("Error initializing file logger: cannot create ") + folder);
        return false;
    }
    deleteOldLogs(folder);
    const QString name = Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    const QString path = QDir(folder).filePath(name);
    {
        std::lock_guard writing(m_writeMutex);
        m_tailOpen = false;
        m_failing = false;
        cutTornTail(path);
        m_fileBytes = QFileInfo(path).size(); // an earlier run of the same day counts
        m_dropped = 0;
        m_noticeOffset = -1;
        m_fileRestricted = false;
    }
    std::lock_guard lock(m_mutex);
    m_file = path;
    return true;
}

void DailyLogWriter::deleteOldLogs(const QString& folder)
{
    const QDateTime now = Clock::instance().now();
    const QDateTime cutoff = now.addDays(-kKeepDays);
    const QDate today = now.date();
    const QDir dir(folder);
    if (!dir.exists()) {
        AppLog::print(QStringLiteral("Error cleaning old logs: ") + folder + QStringLiteral(" is not readable"));
        return;
    }
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid()) {
            AppLog::print(QStringLiteral("Error processing log file ") + entry.filePath()
                          + QStringLiteral(": modification time unknown"));
            continue;
        }
        // A clock set back leaves day files named after today, written "in
        // the future": they would outlive every cut-off. (The name decides, so
        // that a clock corrected by a few seconds spares today's file.) Zones
        // lie up to 25 hours apart (UTC+14 and UTC-11), so for an hour a day
        // a file written under the easternmost is dated two days after the
        // westernmost's today, and is kept.
        const QDate named = QDate::fromString(entry.completeBaseName(), QStringLiteral("yyyy-MM-dd"));
        const bool future = named.isValid() && named > today.addDays(kZoneDaysAhead);
        if (modified >= cutoff && !future)
            continue;
        QFile file(entry.filePath());
        if (file.remove())
            AppLog::print((future ? QStringLiteral("Deleted log file dated in the future: ")
                                  : QStringLiteral("Deleted old log file: "))
                          + entry.filePath());
        else
            AppLog::print(QStringLiteral("Error processing log file ") + entry.filePath() + QStringLiteral(": ")
                          + file.errorString());
    }
}

void DailyLogWriter::cutTornTail(const QString& path)
{
    // An earlier run's last batch may have been cut short (a full disk, a
    // power cut): its broken line goes, so that this run's first line starts
    // a line of its own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') {
        // The last line end, looked for backwards a block at a time.
        constexpr qint64 kBlock = 64 * 1024;
        qint64 keep = 0;
        char block[kBlock];
        for (qint64 end = info.st_size; end > 0 && keep == 0;) {
            const qint64 start = std::max<qint64>(0, end - kBlock);
            const ssize_t read = ::pread(fd, block, size_t(end - start), start);
            if (read != end - start)
                break;
            for (qint64 i = read - 1; i >= 0; --i) {
                if (block[i] == '\n') {
                    keep = start + i + 1;
                    break;
                }
            }
            end = start;
        }
        m_tailOpen = ::ftruncate(fd, keep) != 0;
    }
    ::close(fd);
}

QString DailyLogWriter::currentLogFile() const
{
    std::lock_guard lock(m_mutex);
    return m_file;
}

int DailyLogWriter::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
}

qint64 DailyLogWriter::droppedCount() const
{
    std::lock_guard writing(m_writeMutex);
    return m_dropped;
}

QString DailyLogWriter::droppedNotice(qint64 dropped) const
{
    // Fixed width, so that a later count overwrites it in place.
    return Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + QStringLiteral(" [DailyLogWriter] This day's log reached %1 bytes; lines dropped since: %2\n")
              .arg(m_maxFileBytes)
              .arg(dropped, 12, 10, QLatin1Char('0'));
}

void DailyLogWriter::append(const QString& line)
{
    bool flushNow = false;
    bool firstPending = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_file.isEmpty())
            return; // before the output is set up, lines live on the console only
        m_pending.append(line);
        firstPending = m_pending.size() == 1;
        if (m_pending.size() >= kBatchLines && !m_flushQueued) {
            m_flushQueued = true;
            flushNow = true;
        }
    }
    // The write itself always runs later on the writer's own thread, so the
    // caller of a log line never waits for the disk.
    if (flushNow) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                flush();
                if (pendingCount() == 0)
                    m_timer->stop();
            },
            Qt::QueuedConnection);
    } else if (firstPending) {
        // The deadline runs from the batch's first line only.
        if (QThread::currentThread() == thread())
            ensureTimer();
        else
            QMetaObject::invokeMethod(this, &DailyLogWriter::ensureTimer, Qt::QueuedConnection);
    }
}

void DailyLogWriter::ensureTimer()
{
    // Later lines do not push the deadline: a batch is at most one second old.
    if (!m_timer->isActive() && pendingCount() > 0)
        m_timer->start(kFlushDelay);
}

void DailyLogWriter::flush()
{
    std::lock_guard writing(m_writeMutex);
    QStringList batch;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        m_flushQueued = false;
        if (m_pending.isEmpty())
            return;
        if (m_file.isEmpty()) {
            m_pending.clear();
            return;
        }
        batch.swap(m_pending);
        path = m_file;
    }
    // Room is kept for the closing notice, which is a little over 100 bytes.
    constexpr qint64 kNoticeRoom = 256;
    QByteArray bytes;
    qint64 dropped = 0;
    for (const QString& line : std::as_const(batch)) {
        const QByteArray utf8 = line.toUtf8();
        if (m_noticeOffset < 0 && m_fileBytes + bytes.size() + utf8.size() + 1 <= m_maxFileBytes - kNoticeRoom) {
            bytes += utf8;
            bytes += '\n';
        } else {
            ++dropped;
        }
    }
    const QByteArray name = QFile::encodeName(path);
    // Created for the user alone: appending would create it with the umask's mode.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        reportFailure(path, errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reportFailure(path, EINVAL);
        ::close(fd);
        return;
    }
    if (!m_fileRestricted) {
        if (::fchmod(fd, 0600) != 0) {
            reportFailure(path, errno);
            ::close(fd);
            return;
        }
        m_fileRestricted = true;
    }
    bool written = bytes.isEmpty() || appendWhole(fd, path, bytes) >= 0;
    if (written && dropped > 0) {
        m_dropped += dropped;
        const QByteArray notice = droppedNotice(m_dropped).toUtf8();
        if (m_noticeOffset < 0) {
            m_noticeOffset = appendWhole(fd, path, notice);
            written = m_noticeOffset >= 0;
        } else {
            // Appending mode writes at the end whatever the position: the
            // notice is rewritten through a second, positioned handle.
            QFile rewrite(path);
            written = rewrite.open(QIODevice::ReadWrite) && rewrite.seek(m_noticeOffset)
                && rewrite.write(notice) == notice.size() && rewrite.flush();
            if (!written)
                reportFailure(path, errno);
        }
    }
    ::close(fd);
    if (written)
        m_failing = false;
}

qint64 DailyLogWriter::appendWhole(int fd, const QString& path, const QByteArray& bytes)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        reportFailure(path, errno);
        return -1;
    }
    const QByteArray out = m_tailOpen ? QByteArray(1, '\n') + bytes : bytes;
    qint64 done = 0;
    while (done < out.size()) {
        const ssize_t wrote = ::write(fd, out.constData() + done, size_t(out.size() - done));
        if (wrote > 0) {
            done += wrote;
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            const int error = wrote < 0 ? errno : ENOSPC;
            // What reached the file of this batch goes again: a line is in
            // the file whole or not at all.
            if (done > 0 && ::ftruncate(fd, info.st_size) != 0)
                m_tailOpen = true;
            reportFailure(path, error);
            return -1;
        }
    }
    m_tailOpen = false;
    m_fileBytes = info.st_size + out.size();
    return m_fileBytes - bytes.size();
}

void DailyLogWriter::reportFailure(const QString& path, int error)
{
    if (std::exchange(m_failing, true))
        return;
    // Straight to standard error: the log itself is what failed.
    const QByteArray text = AppLog::escaped(QStringLiteral("Failed to append debug log to file: %1: %2")
                                                .arg(path, QString::fromLocal8Bit(std::strerror(error))))
                                .toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

std::optional<QString> DailyLogWriter::compressLogs(const QString& appDir)
{
    flush();
    const QDir logs(QDir(appDir).filePath(QStringLiteral("logs")));
    if (!logs.exists())
        return std::nullopt;
    const QFileInfoList files =
        logs.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    if (files.isEmpty())
        return std::nullopt;

    const QString archivePath = QDir(appDir).filePath(QString::fromLatin1(kArchiveName));
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        AppLog::print(QStringLiteral("Error compressing logs: ") + QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return std::nullopt;
    }
    for (const QFileInfo& entry : files) {
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(entry.filePath()).constData(), 0, -1);
        if (!source
            || zip_file_add(archive, entry.fileName().toUtf8().constData(), source,
                            ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            AppLog::print(QStringLiteral("Error compressing logs: ") + QString::fromUtf8(zip_strerror(archive)));
            zip_discard(archive);
            return std::nullopt;
        }
    }
    if (zip_close(archive) != 0) {
        AppLog::print(QStringLiteral("Error compressing logs: ") + QString::fromUtf8(zip_strerror(archive)));
        zip_discard(archive);
        return std::nullopt;
    }
    // The archive is written with the umask's mode; it holds the logs.
    if (!PrivateFiles::restrictFile(archivePath)) {
        AppLog::print(QStringLiteral("Error compressing logs: cannot restrict ") + archivePath);
        QFile::remove(archivePath);
        return std::nullopt;
    }
    return archivePath;
}

} // namespace quorvel

#include "moc_daily_log_writer.cpp"
