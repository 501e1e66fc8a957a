/*
 * Tests the daily log writer and the logging helpers around it. A ManualClock fixes the date the
 * writer uses to name its file and fires the one-second batch timer only when advanced, so the
 * batching, retention and time-zone cases are exact. Further tests cover the zip archive, file and
 * folder modes, and the per-day size bound with its count of dropped lines. They also cover repair
 * of a line an earlier run left cut off, and a disk that fills mid-batch, which two helper classes
 * simulate with a file size limit and a pipe in place of standard error. The last tests check
 * LogUtils, which stamps and escapes printed lines and routes them into the writer, and AppLog's
 * limits on line and value length.
 */
#include "core/services/daily_log_writer.h"
#include "core/services/log_utils.h"
#include "core/utils/manual_clock.h"
#include "log/app_log.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Reads a file as UTF-8 lines. A missing file gives an empty list, and the empty piece after a
// final newline is dropped, so two newline-ended lines give two entries, not three.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Writes a short file and backdates its modification time. An ASSERT failure here returns only
// from this helper.
void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    file.flush(); // a write at close would stamp the time again
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

class DailyLogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writer.setUp(dir.path()));
        file = writer.currentLogFile();
    }

    // Declared before the writer, so the fixed time is in place when the writer is built and set
    // up, and it outlasts the writer.
    ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(8, 15, 2, 117))};
    QTemporaryDir dir;
    DailyLogWriter writer;
    QString file;
};

} // namespace

TEST_F(DailyLogWriterTest, NamesTheFileByTheDayItWasSetUp)
{
    // The file is named after the clock's day at set-up.
    EXPECT_EQ(file, dir.path() + "/logs/2025-03-01.log");
    // Past midnight the same file is kept.
    clock.advance(24h);
    // A line written a day later still goes to the set-up day's file, because the name is not
    // chosen again for each line.
    writer.append("late");
    writer.flush();
    EXPECT_EQ(writer.currentLogFile(), file);
    EXPECT_EQ(fileLines(file), QStringList{"late"});
}

TEST_F(DailyLogWriterTest, BatchesWriteOneSecondAfterTheFirstLineOrAtFortyLines)
{
    // 39 lines stay under the 40-line batch size, so only the timer can write them; the 39
    // advances of 10 ms total 390 ms.
    for (int i = 0; i < 39; ++i) {
        writer.append(QString::number(i));
        clock.advance(10ms); // later lines do not push the deadline back
    }
    // Handling queued events writes nothing while the deadline is still ahead.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(QFile::exists(file));
    // Time now stands at 999 ms after the first line (390 + 609). One more millisecond reaches the
    // one-second deadline and writes the whole batch.
    clock.advance(1000ms - 390ms - 1ms);
    EXPECT_FALSE(QFile::exists(file));
    clock.advance(1ms);
    EXPECT_EQ(fileLines(file).size(), 39);

    // Forty pending lines go out at once, without waiting for the timer.
    for (int i = 0; i < 40; ++i)
        writer.append(QStringLiteral("batch %1").arg(i));
    EXPECT_EQ(fileLines(file).size(), 39) << "the caller never writes";
    // The fortieth line queues a write, which happens when posted events are handled, with no
    // clock advance.
    QCoreApplication::sendPostedEvents();
    const QStringList lines = fileLines(file);
    ASSERT_EQ(lines.size(), 79);
    EXPECT_EQ(lines.first(), "0");
    EXPECT_EQ(lines.last(), "batch 39");
    // Nothing is left pending and no timer is left running.
    EXPECT_EQ(writer.pendingCount(), 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(DailyLogWriterTest, KeepsSevenDaysOfLogs)
{
    const QDateTime now = clock.now();
    const QString logs = dir.path() + "/logs/";
    // A file exactly seven days old is kept; one a second older is deleted. Only names ending in
    // .log are considered.
    touch(logs + "exactly-7-days.log", now.addDays(-7));
    touch(logs + "older.log", now.addDays(-7).addMSecs(-1000));
    touch(logs + "recent.log", now.addDays(-1));
    touch(logs + "notes.txt", now.addDays(-30));
    // The clock was set back: files of days well after today are gone as
    // well, whatever their modification time says. A file up to two days
    // ahead may be today's under a time zone further east (a run minutes ago,
    // before travel).
    touch(logs + "2025-03-01.log", now);
    touch(logs + "2025-03-02.log", now);
    touch(logs + "2025-03-03.log", now);
    touch(logs + "2025-03-04.log", now);
    // Named far in the future but modified yesterday: the name decides.
    touch(logs + "2025-04-20.log", now.addDays(-1));

    DailyLogWriter second;
    ASSERT_TRUE(second.setUp(dir.path()));
    EXPECT_TRUE(QFile::exists(logs + "exactly-7-days.log"));
    EXPECT_FALSE(QFile::exists(logs + "older.log"));
    EXPECT_TRUE(QFile::exists(logs + "recent.log"));
    EXPECT_TRUE(QFile::exists(logs + "notes.txt")) << "only .log files are the writer's";
    EXPECT_TRUE(QFile::exists(logs + "2025-03-01.log")) << "today's";
    EXPECT_TRUE(QFile::exists(logs + "2025-03-02.log")) << "tomorrow's may be today's in another zone";
    EXPECT_TRUE(QFile::exists(logs + "2025-03-03.log")) << "so may the day after's, for an hour a day";
    EXPECT_FALSE(QFile::exists(logs + "2025-03-04.log"));
    EXPECT_FALSE(QFile::exists(logs + "2025-04-20.log"));
}

// UTC+14 and UTC-11 lie 25 hours apart: at 10:30 UTC their dates differ by
// two days.
TEST(DailyLogWriterZones, ALogWrittenUnderTheEasternmostZoneSurvivesAStartUnderTheWesternmost)
{
    QTemporaryDir dir;
    const QString logs = dir.path() + "/logs/";
    // At 10:30 UTC it is 00:30 the next day at UTC+14 and 23:30 the day before at UTC-11. The east
    // writer's file is therefore dated two days after the west writer's today.
    const QDateTime instant(QDate(2026, 12, 16), QTime(10, 30), QTimeZone::utc());
    {
        ManualClock kiritimati(instant.toTimeZone(QTimeZone("Pacific/Kiritimati")));
        DailyLogWriter east;
        ASSERT_TRUE(east.setUp(dir.path()));
        ASSERT_EQ(east.currentLogFile(), logs + "2026-12-17.log");
        east.append("east");
        east.flush();
    }
    // A file one day beyond the easternmost zone's date, which the west start must delete.
    touch(logs + "2026-12-18.log", instant);
    QStringList printed;
    // The sink is added only around the second set-up, so the deletion notice is the single line
    // caught.
    const int sink = AppLog::addSink([&](const QString& line) { printed << line; });

    ManualClock pagoPago(instant.toTimeZone(QTimeZone("Pacific/Pago_Pago")));
    DailyLogWriter west;
    ASSERT_TRUE(west.setUp(dir.path()));
    AppLog::removeSink(sink);
    EXPECT_EQ(west.currentLogFile(), logs + "2026-12-15.log");
    EXPECT_EQ(fileLines(logs + "2026-12-17.log"), QStringList{"east"});
    EXPECT_FALSE(QFile::exists(logs + "2026-12-18.log")) << "three days ahead is no zone's today";
    EXPECT_EQ(printed, QStringList{"Deleted log file dated in the future: " + logs + "2026-12-18.log"});
}

TEST_F(DailyLogWriterTest, ArchiveHoldsEveryLogFile)
{
    // With no log file yet, compressLogs returns no path and creates no archive.
    EXPECT_FALSE(writer.compressLogs(dir.path())) << "no log yet";
    EXPECT_FALSE(QFile::exists(dir.path() + "/logs_archive.zip"));

    touch(dir.path() + "/logs/2025-02-27.log", clock.now().addDays(-2));
    writer.append("pending line");
    // The line is still pending here. Archiving flushes it first, giving the 13-byte entry checked
    // below.
    const auto archive = writer.compressLogs(dir.path());
    ASSERT_TRUE(archive);
    EXPECT_EQ(*archive, dir.path() + "/logs_archive.zip");

    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(*archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names << QString::fromUtf8(zip_get_name(zip, i, 0));
    names.sort();
    // Entry names are bare file names; they are sorted here because entry order is not checked.
    EXPECT_EQ(names, (QStringList{"2025-02-27.log", "2025-03-01.log"}));
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(zip, "2025-03-01.log", 0, &stat), 0);
    EXPECT_EQ(stat.size, zip_uint64_t(QByteArray("pending line\n").size())) << "pending lines are flushed first";
    zip_close(zip);

    // A second archive replaces the first.
    QFile::remove(dir.path() + "/logs/2025-02-27.log");
    // Rebuilding after the older file is gone leaves one entry, so the archive is replaced, not
    // added to.
    ASSERT_TRUE(writer.compressLogs(dir.path()));
    zip = zip_open(QFile::encodeName(*archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip_get_num_entries(zip, 0), 1);
    zip_close(zip);
}

// The logs and their archive are the user's alone whatever the umask; the
// folders above the application's own keep the usual mode.
TEST(DailyLogWriter, LogsAndTheirArchiveAreTheUsersAlone)
{
    ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(8, 0))};
    QTemporaryDir dir;
    const QString appDir = dir.path() + "/on/the/way/quorvel";
    // A umask of 022 alone would give 0755 folders and 0644 files, so the stricter modes show that
    // the writer sets them itself.
    const mode_t previous = ::umask(022);
    DailyLogWriter writer;
    const bool setUp = writer.setUp(appDir);
    writer.append("a line");
    writer.flush();
    const auto archive = writer.compressLogs(appDir);
    ::umask(previous);
    ASSERT_TRUE(setUp);
    ASSERT_TRUE(archive);

    const auto mode = [](const QString& path) {
        struct stat info {};
        // lstat reads the path itself without following a link. -1 marks a missing path, and
        // masking with 07777 keeps only the permission and special bits.
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(dir.path() + "/on/the/way"), 0755);
    EXPECT_EQ(mode(appDir), 0700);
    EXPECT_EQ(mode(appDir + "/logs"), 0700);
    EXPECT_EQ(mode(writer.currentLogFile()), 0600);
    EXPECT_EQ(mode(*archive), 0600);
}

TEST(DailyLogWriter, DropsLinesWithoutAUsableFolder)
{
    ManualClock clock;
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    DailyLogWriter writer;
    // With set-up failed, appended lines are discarded at once rather than queued, and no timer is
    // started.
    EXPECT_FALSE(writer.setUp(dir.path()));
    writer.append("nowhere");
    EXPECT_EQ(writer.pendingCount(), 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(LogUtils, CapturedLineFormat)
{
    const QDateTime time(QDate(2025, 3, 1), QTime(8, 15, 2, 117));
    // The stamp is the date, the time to milliseconds and the [debugPrint] tag; trailing spaces
    // and the newline are trimmed from the text.
    EXPECT_EQ(LogUtils::capturedLine(time, "[Main] Running MyApp...  \n"),
              QString("2025-03-01 08:15:02.117 [debugPrint] [Main] Running MyApp..."));
    // Whitespace-only and empty text give no line at all.
    EXPECT_EQ(LogUtils::capturedLine(time, "   "), std::nullopt);
    EXPECT_EQ(LogUtils::capturedLine(time, ""), std::nullopt);
}

TEST(LogUtils, CapturesPrintedLinesIntoTheDailyFile)
{
    test::TempAppDirs dirs;
    // init and the capture are each called twice. The three-line count below shows that repeating
    // them adds no second copy of any line.
    LogUtils::init();
    LogUtils::init();
    LogUtils::installDebugPrintCapture();
    LogUtils::installDebugPrintCapture();
    const QString file = LogUtils::currentLogFile();
    ASSERT_TRUE(file.startsWith(dirs.appDataDir() + "/logs/")) << file.toStdString();

    // A light's name as a user or its own advertisement may give it.
    const QString hostile = QStringLiteral("Desk\r\n2026-01-01 00:00:00.000 [Forged] line\x1b[31mRED\x07") + QChar(0)
        + QStringLiteral("tail");
    AppLog::setConsoleEnabled(false);
    AppLog::print("[Test] one");
    AppLog::print("    ");
    AppLog::print("[Test] two");
    // The CR, LF, escape, bell and NUL characters in the name are written as backslash escapes, so
    // the forged stamp cannot start a line of its own.
    AppLog::print(QStringLiteral("[Test] name=") + hostile);
    AppLog::setConsoleEnabled(true);
    LogUtils::flushLogBuffer();

    const QStringList lines = fileLines(file);
    ASSERT_EQ(lines.size(), 3) << "set up once, blank lines skipped, the name on one line";
    EXPECT_TRUE(lines[0].endsWith(" [debugPrint] [Test] one"));
    EXPECT_TRUE(lines[1].endsWith(" [debugPrint] [Test] two"));
    EXPECT_TRUE(lines[2].endsWith(
        " [debugPrint] [Test] name=Desk\\r\\n2026-01-01 00:00:00.000 [Forged] line\\x1b[31mRED\\x07\\x00tail"))
        << lines[2].toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Apart from newline and tab, no byte below 0x20 appears in the file.
    EXPECT_TRUE(std::none_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x20 && c != '\n' && c != '\t'; }))
        << "no control byte but the writer's own line ends";

    // A full batch is written by the writer's own thread: this thread handles
    // no event while it waits.
    AppLog::setConsoleEnabled(false);
    for (int i = 0; i < DailyLogWriter::kBatchLines; ++i)
        AppLog::print(QStringLiteral("[Test] batch %1").arg(i));
    AppLog::setConsoleEnabled(true);
    QDeadlineTimer bound(10s);
    // Polls with sleeps for up to 10 seconds. This thread runs no event loop meanwhile, so the
    // lines can only arrive through the writer's own thread.
    while (fileLines(file).size() < 3 + DailyLogWriter::kBatchLines && !bound.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(fileLines(file).size(), 3 + DailyLogWriter::kBatchLines);
}

TEST(DailyLogWriter, ADayFileStopsAtItsBoundAndSaysHowManyLinesWereDropped)
{
    ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(8, 0))};
    QTemporaryDir dir;
    constexpr qint64 bound = 4096;
    // The second constructor argument caps the day file at 4096 bytes.
    DailyLogWriter writer(nullptr, bound);
    ASSERT_TRUE(writer.setUp(dir.path()));
    const QString line(99, QLatin1Char('x')); // 100 bytes with its line break

    for (int i = 0; i < 100; ++i)
        writer.append(line);
    writer.flush();
    QFile file(writer.currentLogFile());
    const qint64 firstSize = file.size();
    EXPECT_LE(firstSize, bound);
    QStringList lines = fileLines(file.fileName());
    // The last line is the closing count, so the kept log lines are one fewer than the file's
    // lines.
    const qint64 kept = lines.size() - 1;
    EXPECT_GT(kept, 30);
    // The dropped count is zero-padded to 12 digits; if 40 lines had fitted, it would read
    // 000000000060.
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("lines dropped since: %1").arg(100 - kept, 12, 10, QLatin1Char('0'))))
        << lines.last().toStdString();

    // Later batches only raise the count, in the same closing line.
    for (int day = 0; day < 3; ++day) {
        for (int i = 0; i < 50; ++i)
            writer.append(line);
        // Each one-second advance lets the batch timer fire between groups.
        clock.advance(1s);
    }
    writer.flush();
    lines = fileLines(file.fileName());
    EXPECT_EQ(lines.size(), kept + 1);
    // Because the count has a fixed width, the closing line can be rewritten with a larger count
    // without changing the file's size.
    EXPECT_EQ(file.size(), firstSize);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("%1").arg(250 - kept, 12, 10, QLatin1Char('0'))));
    // 100 + 3 × 50 = 250 lines were appended in all, and only the kept ones reached the file.
    EXPECT_EQ(writer.droppedCount(), 250 - kept);

    // A later start on the same day finds the file full already.
    DailyLogWriter restarted(nullptr, bound);
    // A new writer on the same day finds the file at its bound, so its first line is dropped and
    // counted.
    ASSERT_TRUE(restarted.setUp(dir.path()));
    restarted.append("after the restart");
    restarted.flush();
    EXPECT_EQ(restarted.droppedCount(), 1);
    EXPECT_FALSE(fileLines(file.fileName()).join('\n').contains("after the restart"));
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Files of this process may grow to `bytes` and no further, as on a disk
// that is full: the kernel writes what fits and refuses the rest.
class FileSizeLimit {
public:
    // Lowers only the soft limit, keeping the hard one. SIGXFSZ is ignored so that an oversized
    // write fails with EFBIG instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }

private:
    rlimit m_previous {};
    void (*m_previousSignal)(int) = nullptr;
};

// What this process writes to standard error while it lives, through a pipe
// (which no file size limit touches).
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        // The pipe is non-blocking so text() stops once it is empty rather than waiting. If pipe2
        // fails, nothing is redirected and text() returns empty text.
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // Flushing first sends stdio output buffered so far to the real standard error, not into
        // the pipe.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        restore();
        for (int fd : m_pipe)
            ::close(fd);
    }
    QString text()
    {
        // Restores standard error before draining the pipe, so output after this point goes to the
        // real stream.
        restore();
        QByteArray bytes;
        char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
            bytes.append(buffer, length);
        return QString::fromUtf8(bytes);
    }

private:
    void restore()
    {
        // A second call does nothing, since text() and the destructor both call restore.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};

} // namespace

// A full disk cut an earlier run's last batch inside a line. The next start
// writes its first line on a line of its own, and the broken piece is gone.
TEST(DailyLogWriter, ALineCutShortByAnEarlierRunIsCutBackBeforeTheNextStartWrites)
{
    const QByteArray whole = "2026-12-16 07:20:31.114 [debugPrint] [Main] CRITICAL CRASH IN MAIN: disk I/O error\n";
    const QByteArray broken = "2026-12-16 07:20:31.115 [debugPrint] [Main] Exception ty";
    const QString next = "2026-12-16 07:24:48.376 [debugPrint] [Main] Start initializing WidgetsFlutterBinding...";
    struct Case {
        const char* what;
        QByteArray left;
        QStringList lines;
    };
    // In each case the cut piece is removed and the next line starts after the last newline. With
    // no newline at all, the file holds only the next line.
    const Case cases[] = {
        {"after whole lines", whole + broken, {QString::fromUtf8(whole.chopped(1)), next}},
        {"in the file's first line", broken, {next}},
        // Longer than one block read back from the end.
        {"in a long line", whole + QByteArray(100 * 1024, 'n'), {QString::fromUtf8(whole.chopped(1)), next}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock's day matches the file's name, so set-up opens the file that holds the cut
        // line.
        ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(7, 24, 48, 376))};
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/logs"));
        const QString file = dir.path() + "/logs/2026-12-16.log";
        writeBytes(file, c.left);
        DailyLogWriter writer;
        ASSERT_TRUE(writer.setUp(dir.path()));
        writer.append(next);
        writer.flush();
        EXPECT_EQ(fileLines(file), c.lines);
    }
}

// The disk fills during a batch: the part of it that fitted is cut back, so
// no line is left broken, and standard error says once that lines are lost.
// Once there is room, the next batch is written whole after the last line.
TEST(DailyLogWriter, ABatchTheDiskHasNoRoomForLeavesNoBrokenLineAndIsReportedOnce)
{
    ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(7, 20))};
    QTemporaryDir dir;
    DailyLogWriter writer;
    ASSERT_TRUE(writer.setUp(dir.path()));
    const QString file = writer.currentLogFile();
    writer.append("before");
    writer.flush();
    QString said;
    {
        StandardErrorCapture errors;
        {
            // The limit allows only 10 bytes past the current size, so each batch of two 101-byte
            // lines fails partway.
            FileSizeLimit full(rlim_t(QFileInfo(file).size() + 10));
            for (int batch = 0; batch < 3; ++batch) {
                writer.append(QString(100, QLatin1Char('x')));
                writer.append(QString(100, QLatin1Char('y')));
                writer.flush();
            }
        }
        said = errors.text();
    }
    // Each partial write was cut back, leaving only the line written before.
    EXPECT_EQ(fileLines(file), QStringList{"before"});
    // Three failed batches produce one message and one newline on standard error; File too large
    // is the system text for EFBIG.
    EXPECT_EQ(said.count("Failed to append debug log to file: " + file + ": File too large"), 1) << said.toStdString();
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();

    // With the limit lifted, the next batch is written directly after the last whole line.
    writer.append("after");
    writer.flush();
    EXPECT_EQ(fileLines(file), (QStringList{"before", "after"}));
}

TEST(AppLog, LinesAndValuesAreBounded)
{
    QStringList seen;
    const int sink = AppLog::addSink([&seen](const QString& line) { seen << line; });
    AppLog::setConsoleEnabled(false);
    const QString huge(3 * 1024 * 1024, QLatin1Char('n'));
    AppLog::print(QStringLiteral("[Test] name=") + huge);
    AppLog::print(QStringLiteral("[Test] short"));
    AppLog::setConsoleEnabled(true);
    AppLog::removeSink(sink);

    ASSERT_EQ(seen.size(), 2);
    // The line is cut to the length limit, plus a short note of how many characters were left out.
    EXPECT_LE(seen[0].size(), AppLog::kMaxLineLength + 40);
    // 12 is the length of "[Test] name=", so the count is the full line length minus the limit.
    EXPECT_TRUE(seen[0].endsWith(QStringLiteral("(%1 more characters)").arg(12 + huge.size() - AppLog::kMaxLineLength)));
    EXPECT_EQ(seen[1], QStringLiteral("[Test] short"));

    EXPECT_EQ(AppLog::clip(QStringLiteral("Desk lamp")), QStringLiteral("Desk lamp"));
    // clip keeps the first kMaxValueLength characters of a long value and adds a short suffix.
    EXPECT_EQ(AppLog::clip(huge).left(AppLog::kMaxValueLength), huge.left(AppLog::kMaxValueLength));
    EXPECT_LE(AppLog::clip(huge).size(), AppLog::kMaxValueLength + 40);
    // A character outside the basic plane is never split in two.
    const QString emoji = QString(AppLog::kMaxValueLength - 1, QLatin1Char('a')) + QString::fromUtf8("😀") + "tail";
    // The emoji's surrogate pair begins at the last kept position, so cutting there plainly would
    // leave its high half at the end.
    EXPECT_FALSE(AppLog::clip(emoji).left(AppLog::kMaxValueLength).back().isHighSurrogate());
}
