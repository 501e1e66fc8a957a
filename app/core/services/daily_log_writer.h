#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

namespace quorvel {

class Timer;

// Appends log lines to one file per day in a "logs" folder. Lines are
// buffered and written in one append per batch: when 40 are pending, or one
// second after the first pending line. Files older than seven days, and
// files dated more than two days after today, are deleted when the output is
// set up. A day's file stops growing at kMaxFileBytes: later lines are
// dropped and one closing line, rewritten in place, says how many. A batch
// reaches the file whole or not at all (a full disk): what part of it was
// written is cut back, and standard error says once that lines are lost,
// until a batch is written again. append()
// and flush() may be called from any thread; append() never touches the disk
// itself, the batches are written on the writer's own thread.
class DailyLogWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchLines = 40;
    static constexpr std::chrono::milliseconds kFlushDelay{1000};
    static constexpr int kKeepDays = 7;
    // How many days after today a file's date may be and still be written
    // by this machine under another time zone.
    static constexpr int kZoneDaysAhead = 2;
    static constexpr const char* kArchiveName = "logs_archive.zip";
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    explicit DailyLogWriter(QObject* parent = nullptr, qint64 maxFileBytes = kMaxFileBytes);
    ~DailyLogWriter() override;

    // Creates "<appDir>/logs", deletes old logs and names today's file.
    // Returns false (after logging why) when the folder cannot be used; the
    // writer then drops every line.
    bool setUp(const QString& appDir);

    // Empty until setUp succeeded; fixed for the writer's lifetime.
    QString currentLogFile() const;

    // Adds one complete line (embedded line breaks allowed) to the batch.
    void append(const QString& line);
    // Writes the pending lines now, on the calling thread.
    void flush();
    int pendingCount() const;
    // Lines dropped since the day's file reached its size bound.
    qint64 droppedCount() const;

    // Packs every ".log" file of "<appDir>/logs" into "<appDir>/logs_archive.zip"
    // (replacing an older archive). Returns the archive's path, or nothing
    // when there is no log or the archive could not be written.
    std::optional<QString> compressLogs(const QString& appDir);

private:
    void deleteOldLogs(const QString& folder);
    void cutTornTail(const QString& path);
    // Appends `bytes` whole or not at all; where they start in the file, or
    // -1 when they could not be written.
    qint64 appendWhole(int fd, const QString& path, const QByteArray& bytes);
    void reportFailure(const QString& path, int error);
    void ensureTimer();
    QString droppedNotice(qint64 dropped) const;

    mutable std::mutex m_mutex; // the pending lines and the file name
    QStringList m_pending;
    QString m_file;
    bool m_flushQueued = false;
    // Held while a batch is written: batches reach the file whole and in order.
    mutable std::mutex m_writeMutex;
    const qint64 m_maxFileBytes;
    qint64 m_fileBytes = 0;
    qint64 m_dropped = 0;
    qint64 m_noticeOffset = -1;
    bool m_fileRestricted = false;
    // The file ends inside a line that could not be cut back: the next
    // batch ends it first.
    bool m_tailOpen = false;
    // A failed batch was reported; said again only after one is written.
    bool m_failing = false;
    Timer* m_timer;
};

} // namespace quorvel
