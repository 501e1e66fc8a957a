#include "core/services/daily_log_writer.h"

#include "core/utils/app_log.h"
#include "core/utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <zip.h>

namespace quorvel {

DailyLogWriter::DailyLogWriter(QObject* parent)
    : QObject(parent), m_timer(Clock::instance().createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &Timer::timeout, this, &DailyLogWriter::flush);
}

DailyLogWriter::~DailyLogWriter() = default;

bool DailyLogWriter::setUp(const QString& appDir)
{
    const QString folder = QDir(appDir).filePath(QStringLiteral("logs"));
    if (!QDir().mkpath(folder)) {
        AppLog::print(QStringLiteral("Error initializing file logger: cannot create ") + folder);
        return false;
    }
    deleteOldLogs(folder);
    const QString name = Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    std::lock_guard lock(m_mutex);
    m_file = QDir(folder).filePath(name);
    return true;
}

void DailyLogWriter::deleteOldLogs(const QString& folder)
{
    const QDateTime cutoff = Clock::instance().now().addDays(-kKeepDays);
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
        if (modified >= cutoff)
            continue;
        QFile file(entry.filePath());
        if (file.remove())
            AppLog::print(QStringLiteral("Deleted old log file: ") + entry.filePath());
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

void DailyLogWriter::append(const QString& line)
{
    bool flushNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_file.isEmpty())
            return; // before the output is set up, lines live on the console only
        m_pending.append(line);
        if (m_pending.size() >= kBatchLines && !m_flushQueued) {
            m_flushQueued = true;
            flushNow = true;
        }
    }
    // The write itself always runs later on the writer's own thread, so the
    // caller of a log line never waits for the disk.
    if (flushNow)
        QMetaObject::invokeMethod(this, &DailyLogWriter::flush, Qt::QueuedConnection);
    else if (QThread::currentThread() == thread())
        ensureTimer();
    else
        QMetaObject::invokeMethod(this, &DailyLogWriter::ensureTimer, Qt::QueuedConnection);
}

void DailyLogWriter::ensureTimer()
{
    // Later lines do not push the deadline: a batch is at most one second old.
    if (!m_timer->isActive() && pendingCount() > 0)
        m_timer->start(kFlushDelay);
}

void DailyLogWriter::flush()
{
    m_timer->stop();
    QStringList batch;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        m_flushQueued = false;
        if (m_pending.isEmpty() || m_flushing)
            return;
        if (m_file.isEmpty()) {
            m_pending.clear();
            return;
        }
        m_flushing = true;
        batch.swap(m_pending);
        path = m_file;
    }
    QFile file(path);
    const QByteArray bytes = (batch.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()) {
        // Straight to the console: a failure report must not feed the batch.
        AppLog::printConsole(QStringLiteral("Failed to append debug log to file: ") + file.errorString());
    }
    file.close();
    {
        std::lock_guard lock(m_mutex);
        m_flushing = false;
    }
    ensureTimer();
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
    return archivePath;
}

} // namespace quorvel
