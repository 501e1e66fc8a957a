#include "core/services/daily_log_writer.h"

#include "core/utils/clock.h"
#include "core/utils/private_files.h"
#include "log/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <zip.h>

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
    // Created for the user alone: appending would create it with the umask's mode.
    if (!m_fileRestricted) {
        if (!PrivateFiles::createFile(path)) {
            AppLog::printConsole(QStringLiteral("Failed to append debug log to file: cannot create ") + path);
            return;
        }
        m_fileRestricted = true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        AppLog::printConsole(QStringLiteral("Failed to append debug log to file: ") + file.errorString());
        return;
    }
    bool written = bytes.isEmpty() || file.write(bytes) == bytes.size();
    m_fileBytes += bytes.size();
    if (written && dropped > 0) {
        m_dropped += dropped;
        const QByteArray notice = droppedNotice(m_dropped).toUtf8();
        if (m_noticeOffset < 0) {
            m_noticeOffset = m_fileBytes;
            written = file.write(notice) == notice.size();
            m_fileBytes += notice.size();
        } else {
            // Appending mode writes at the end whatever the position: the
            // notice is rewritten through a second, positioned handle.
            QFile rewrite(path);
            written = rewrite.open(QIODevice::ReadWrite) && rewrite.seek(m_noticeOffset)
                && rewrite.write(notice) == notice.size();
        }
    }
    if (!written)
        AppLog::printConsole(QStringLiteral("Failed to append debug log to file: ") + file.errorString());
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
