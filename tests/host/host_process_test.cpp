// The program as a user starts it: a first start creates the database and
// the day's log file, a second start reuses both; the command line opens a
// page by its route name.
#include "single_instance.h"
#include "support/loopback_http_server.h"
#include "support/temp_app_dirs.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <functional>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RunResult {
    bool reachedServices = false;
    int exitCode = -1;
    QString output;
};

// The program's environment over the temporary folders (or `homes`, which
// holds data, config and cache folders of its own), offscreen.
QProcessEnvironment programEnvironment(const quorvel::test::TempAppDirs& dirs, const QString& homes = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", homes.isEmpty() ? dirs.dataHome() : homes + "/data");
    environment.insert("XDG_CONFIG_HOME", homes.isEmpty() ? dirs.configHome() : homes + "/config");
    environment.insert("XDG_CACHE_HOME", homes.isEmpty() ? dirs.cacheHome() : homes + "/cache");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_QUICK_BACKEND", "software");
    return environment;
}

// Runs the program until its post-first-frame services have finished, then
// ends it the way a session does (SIGTERM).
// `homes`, when given, holds the data, config and cache folders in place of
// the temporary folder's own.
RunResult runOnce(const quorvel::test::TempAppDirs& dirs, int quietLimitMs = 20000, const QString& homes = {},
                  const QStringList& arguments = {})
{
    QProcess process;
    process.setProcessEnvironment(programEnvironment(dirs, homes));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QUORVEL_EXECUTABLE, arguments);
    RunResult result;
    if (!process.waitForStarted(10000))
        return result;
    while (!result.reachedServices && process.waitForReadyRead(quietLimitMs)) {
        result.output += QString::fromUtf8(process.readAll());
        result.reachedServices = result.output.contains("[Main] Post-first-frame services initialized.");
    }
    process.terminate();
    process.waitForFinished(10000);
    result.output += QString::fromUtf8(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// A copy of the program left running while the test goes on.
class RunningCopy {
public:
    // `extra` adds to or replaces the environment's variables; `childSetup`
    // runs in the child before the program starts.
    explicit RunningCopy(const quorvel::test::TempAppDirs& dirs, const QProcessEnvironment& extra = {},
                         const std::function<void()>& childSetup = {})
    {
        QProcessEnvironment environment = programEnvironment(dirs);
        for (const QString& name : extra.keys())
            environment.insert(name, extra.value(name));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (childSetup)
            m_process.setChildProcessModifier(childSetup);
        m_process.start(QUORVEL_EXECUTABLE, {});
    }
    ~RunningCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Reads the output until it holds `text`, within `limitMs`.
    bool waitFor(const QString& text, int limitMs = 30000)
    {
        QDeadlineTimer limit(limitMs);
        while (!m_output.contains(text) && !limit.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(int(std::min<qint64>(500, limit.remainingTime())));
            m_output += QString::fromUtf8(m_process.readAll());
        }
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output.contains(text);
    }
    bool reachServices() { return waitFor("[Main] Post-first-frame services initialized."); }
    // Waits for the program's end, reading its output on the way; its exit
    // code, or -1 when it did not end normally within `limitMs`.
    int waitForEnd(int limitMs = 60000)
    {
        QDeadlineTimer limit(limitMs);
        while (m_process.state() != QProcess::NotRunning && !limit.hasExpired()) {
            m_process.waitForFinished(int(std::min<qint64>(500, limit.remainingTime())));
            m_output += QString::fromUtf8(m_process.readAll());
        }
        m_output += QString::fromUtf8(m_process.readAll());
        if (m_process.state() != QProcess::NotRunning || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    QProcess& process() { return m_process; }
    const QString& output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

QString query(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QString value;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

int count(const QString& text, const QString& what)
{
    return int(text.count(what));
}

// True when another process could take the lock at `path` now.
bool lockIsFree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

TEST(Host, SecondStartReusesTheDatabaseAndTheDayLog)
{
    quorvel::test::TempAppDirs dirs;
    const QString database = dirs.appDataDir() + "/quorvel_app.db";
    const QString logFile = dirs.appDataDir() + "/logs/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";

    const RunResult first = runOnce(dirs);
    ASSERT_TRUE(first.reachedServices) << first.output.toStdString();
    EXPECT_EQ(first.exitCode, 0) << "SIGTERM ends the program normally";
    EXPECT_TRUE(first.output.contains("[Host] Registered plug-in MirelunePlugin"));
    // Every object the interface makes has its place (menu items once had none).
    EXPECT_FALSE(first.output.contains("not placed in the graphics scene")) << first.output.left(4000).toStdString();
    EXPECT_EQ(query(database, "PRAGMA user_version;"), "8");
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString firstLog = QString::fromUtf8(log.readAll());
    log.close();
    EXPECT_EQ(count(firstLog, "[Main] Post-first-frame services initialized."), 1)
        << "the last batch is written when the program ends";

    // Something stored in the first run is there in the second.
    query(database, "INSERT INTO areas (id, name, created_at, updated_at) VALUES ('kitchen', 'Kitchen', 1, 1) "
                    "RETURNING id;");
    const RunResult second = runOnce(dirs);
    ASSERT_TRUE(second.reachedServices) << second.output.toStdString();
    EXPECT_EQ(query(database, "SELECT name FROM areas WHERE id = 'kitchen';"), "Kitchen");
    EXPECT_EQ(query(database, "PRAGMA user_version;"), "8");
    EXPECT_EQ(QDir(dirs.appDataDir() + "/logs").entryList(QDir::Files), QStringList{QFileInfo(logFile).fileName()});
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString bothLogs = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(bothLogs.startsWith(firstLog)) << "the second start appends";
    EXPECT_EQ(count(bothLogs, "[Main] Post-first-frame services initialized."), 2);
}

TEST(Host, AHugeStoredNameNeitherFloodsTheLogNorHoldsUpQuitting)
{
    quorvel::test::TempAppDirs dirs;
    const QString database = dirs.appDataDir() + "/quorvel_app.db";
    const QString logFile = dirs.appDataDir() + "/logs/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    ASSERT_TRUE(runOnce(dirs).reachedServices);
    const qint64 before = QFileInfo(logFile).size();

    // A 64 MB name, as a damaged or hostile database file may hold.
    query(database, "INSERT INTO devices (id, name, device_icon, sort_order, created_at, updated_at) VALUES "
                    "('AA:BB:CC:DD:EE:01', replace(hex(zeroblob(33554432)), '0', 'n'), 1, 1, 1, 1) RETURNING id;");
    ASSERT_EQ(query(database, "SELECT length(name) FROM devices;"), "67108864");

    // Reading the row itself is SQLite's work and takes seconds under load.
    const RunResult run = runOnce(dirs, 180000);
    ASSERT_TRUE(run.reachedServices) << run.output.left(4000).toStdString();
    EXPECT_EQ(run.exitCode, 0) << "SIGTERM is honoured";
    EXPECT_LT(QFileInfo(logFile).size() - before, 1024 * 1024) << "only bounded pieces of the name are logged";
    EXPECT_LT(run.output.size(), 1024 * 1024);
    EXPECT_EQ(query(database, "SELECT length(name) FROM devices;"), "67108864") << "the stored name is kept";
}

// Every file and folder a start creates, with its mode, under `root`.
QStringList modesUnder(const QString& root)
{
    QStringList modes;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        modes << QStringLiteral("%1 %2").arg(QDir(root).relativeFilePath(path)).arg(info.st_mode & 07777, 4, 8, QChar('0'));
    }
    modes.sort();
    return modes;
}

TEST(Host, QuorvelsFoldersAndFilesAreTheUsersAloneUnderTheUsualUmask)
{
    quorvel::test::TempAppDirs dirs;
    // The data, config and cache homes do not exist yet: they are created on
    // the way and keep the umask's mode.
    const QString homes = dirs.root() + "/home";
    const mode_t previous = ::umask(022);
    const RunResult run = runOnce(dirs, 20000, homes);
    ::umask(previous);
    ASSERT_TRUE(run.reachedServices) << run.output.left(4000).toStdString();

    const QStringList modes = modesUnder(homes);
    QStringList wrong;
    int files = 0;
    for (const QString& entry : modes) {
        const QString path = entry.section(' ', 0, 0);
        const QString mode = entry.section(' ', 1, 1);
        const bool folder = QFileInfo(homes + "/" + path).isDir();
        // Another program's folder beside quorvel's is none of its business.
        const bool ours = path.section('/', 1, 1) == "quorvel";
        if (path.contains('/') && !ours)
            continue;
        // Qt's compiled QML holds nothing of the user's; it sits inside
        // quorvel's own cache folder, which no one else can enter.
        if (path.contains("/qmlcache"))
            continue;
        const QString expected = !ours ? "0755" : folder ? "0700" : "0600";
        files += folder ? 0 : 1;
        if (mode != expected)
            wrong << entry + " (expected " + expected + ")";
    }
    SCOPED_TRACE(modes.join('\n').toStdString());
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
    // What a start writes: the database, the day's log and the settings file.
    EXPECT_TRUE(modes.contains("data/quorvel/quorvel_app.db 0600"));
    EXPECT_TRUE(modes.contains("config/quorvel/quorvel.conf 0600"));
    EXPECT_TRUE(modes.contains("data/quorvel/logs 0700"));
    EXPECT_TRUE(modes.contains("cache/quorvel 0700"));
    EXPECT_GE(files, 3);
}

TEST(Host, ASecondStartOnTheSameDataFolderBringsTheFirstForwardAndEnds)
{
    quorvel::test::TempAppDirs dirs;
    RunningCopy first(dirs);
    ASSERT_TRUE(first.reachServices()) << first.output().toStdString();

    QProcess second;
    QProcessEnvironment environment = first.process().processEnvironment();
    second.setProcessEnvironment(environment);
    second.start(QUORVEL_EXECUTABLE, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString secondOutput = QString::fromUtf8(second.readAllStandardOutput());
    const QString secondErrors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(secondErrors.contains("quorvel already runs on " + dirs.appDataDir() + "; its window was brought to the front."))
        << secondErrors.toStdString();
    EXPECT_FALSE(secondOutput.contains("[Main]")) << "the second copy never starts the application";
    EXPECT_TRUE(first.waitFor("[Host] Another start asked for the window; bringing it to the front."))
        << first.output().toStdString();

    // Another data folder is another user's home: a copy runs there beside.
    quorvel::test::TempAppDirs otherDirs;
    RunningCopy other(otherDirs);
    EXPECT_TRUE(other.reachServices()) << other.output().toStdString();

    first.process().terminate();
    ASSERT_TRUE(first.process().waitForFinished(10000));
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_TRUE(lockIsFree(dirs.appDataDir() + "/quorvel.lock")) << "the lock goes with its copy";
}

TEST(Host, AStartAfterAKilledCopyRunsAndClearsWhatTheCopyLeft)
{
    quorvel::test::TempAppDirs dirs;
    {
        RunningCopy killed(dirs);
        ASSERT_TRUE(killed.reachServices()) << killed.output().toStdString();
        killed.process().kill();
        ASSERT_TRUE(killed.process().waitForFinished(10000));
    }
    ASSERT_TRUE(QFile::exists(dirs.appDataDir() + "/quorvel.lock")) << "a killed copy leaves its lock";
    // A copy killed long ago with a photo's colour dialog open. (Which
    // fresh ones a start takes is the home controller's tests' business.)
    const QString pictures = dirs.cacheHome() + "/quorvel/quorvel";
    ASSERT_TRUE(QDir().mkpath(pictures));
    for (const QString name : {"picked_photo_Ab12Cd.png", "unrelated.png"}) {
        QFile file(pictures + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }

    const RunResult next = runOnce(dirs);
    ASSERT_TRUE(next.reachedServices) << next.output.toStdString();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_FALSE(QFile::exists(pictures + "/picked_photo_Ab12Cd.png"));
    EXPECT_TRUE(QFile::exists(pictures + "/unrelated.png")) << "only picked photos are swept";
}

namespace {

// A program that ends by itself: its exit code and each of its two streams.
struct QuickRun {
    int exitCode = -1;
    QString out;
    QString err;
};

QuickRun runToEnd(const QProcessEnvironment& environment, const QStringList& arguments = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QUORVEL_EXECUTABLE, arguments);
    QuickRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QuickRun runToEnd(const quorvel::test::TempAppDirs& dirs, const QStringList& arguments)
{
    return runToEnd(programEnvironment(dirs), arguments);
}

// The program's environment where the file system under `dirs`' data home
// keeps no locks (a network home without its lock service), stood for by a
// preloaded flock that fails there.
QProcessEnvironment withoutLocks(const quorvel::test::TempAppDirs& dirs)
{
    QProcessEnvironment extra;
    extra.insert("LD_PRELOAD", QUORVEL_NO_FLOCK_PRELOAD);
    extra.insert("QUORVEL_TEST_NO_FLOCK_UNDER", QFileInfo(dirs.dataHome()).canonicalFilePath());
    // A program built with AddressSanitizer wants its runtime first.
    QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
    extra.insert("ASAN_OPTIONS", QString::fromLocal8Bit(sanitizer + (sanitizer.isEmpty() ? "" : ":")
                                                        + "verify_asan_link_order=0"));
    return extra;
}

// A runtime folder of the test's own, as the session makes one.
QString makeRuntimeFolder(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(Host, TheRouteOptionOpensARegisteredPageOverHomeAndRefusesOtherNames)
{
    quorvel::test::TempAppDirs dirs;

    // "--help" names the option and every route, without starting anything.
    const QuickRun help = runToEnd(dirs, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--route NAME")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("\n  /desktop-sync-debug\n")) << help.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dirs.appDataDir() + "/quorvel_app.db"));

    // Names that are not routes are refused with the list of those that are.
    for (const QStringList& arguments : {QStringList{"--route", "/nowhere"}, QStringList{"--route=desktop-sync-debug"},
                                         QStringList{"--route"}}) {
        const QuickRun refused = runToEnd(dirs, arguments);
        EXPECT_EQ(refused.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(refused.err.contains("\n  /desktop-sync-debug\n")) << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dirs.appDataDir() + "/quorvel_app.db")) << "nothing started";
    }

    // The debug page, which no screen opens, goes over Home.
    const RunResult debug = runOnce(dirs, 20000, {}, {"--route", "/desktop-sync-debug"});
    ASSERT_TRUE(debug.reachedServices) << debug.output.toStdString();
    const qsizetype home = debug.output.indexOf("[RouteVisibilityObserver] didPush Route(/)");
    const qsizetype page = debug.output.indexOf("[RouteVisibilityObserver] didPush Route(/desktop-sync-debug)");
    ASSERT_GE(home, 0) << debug.output.toStdString();
    EXPECT_GT(page, home) << debug.output.toStdString();

    // A page that needs a light refuses to open without one; Home stays.
    const RunResult picker = runOnce(dirs, 20000, {}, {"--route=/color-picker"});
    ASSERT_TRUE(picker.reachedServices) << picker.output.toStdString();
    EXPECT_TRUE(picker.output.contains("[Main] The start route did not open (it needs arguments): /color-picker"));
    EXPECT_FALSE(picker.output.contains("didPush Route(/color-picker)"));
}

// A start made while the folder's copy is releasing its lights on the way
// out. Here this test is that copy: it holds the folder, has begun to quit,
// and goes after a while.
TEST(Host, AStartMadeWhileTheRunningCopyQuitsRunsOnceThatCopyHasGone)
{
    quorvel::test::TempAppDirs dirs;
    ASSERT_TRUE(QDir().mkpath(dirs.appDataDir()));
    auto quitting = std::make_unique<quorvel::SingleInstance>(dirs.appDataDir());
    ASSERT_TRUE(quitting->acquire());
    quitting->beginQuit();
    QSignalSpy shown(quitting.get(), &quorvel::SingleInstance::showRequested);

    QProcess start;
    start.setProcessEnvironment(programEnvironment(dirs));
    start.start(QUORVEL_EXECUTABLE, {});
    QString out;
    QString errors;
    const auto read = [&] {
        out += QString::fromUtf8(start.readAllStandardOutput());
        errors += QString::fromUtf8(start.readAllStandardError());
    };
    const QString waits = "[Host] quorvel on " + dirs.appDataDir() + " is quitting; this start waits for it.";
    ASSERT_TRUE(quorvel::test::waitUntil(
        [&] {
            read();
            return errors.contains(waits) || start.state() == QProcess::NotRunning;
        },
        30000));
    EXPECT_TRUE(errors.contains(waits)) << errors.toStdString();
    ASSERT_EQ(start.state(), QProcess::Running) << "the start is not sent to a closing window";

    quitting.reset();
    EXPECT_TRUE(quorvel::test::waitUntil(
        [&] {
            read();
            return out.contains("[Main] Post-first-frame services initialized.") || start.state() == QProcess::NotRunning;
        },
        60000));
    EXPECT_TRUE(out.contains("[Main] Post-first-frame services initialized.")) << (out + errors).toStdString();
    EXPECT_EQ(shown.count(), 0);
    start.terminate();
    ASSERT_TRUE(start.waitForFinished(10000));
    EXPECT_EQ(start.exitCode(), 0);
}

// After a crash or a power cut the lock file may name a process that lives:
// another quorvel, on another home. Here it is copied from a copy running on
// another home.
TEST(Host, ALockFileNamingAnotherLiveQuorvelDoesNotKeepAStartOut)
{
    quorvel::test::TempAppDirs home;
    RunningCopy running(home);
    ASSERT_TRUE(running.reachServices()) << running.output().toStdString();
    quorvel::test::TempAppDirs other;
    ASSERT_TRUE(QDir().mkpath(other.appDataDir()));
    ASSERT_TRUE(QFile::copy(home.appDataDir() + "/quorvel.lock", other.appDataDir() + "/quorvel.lock"));

    const RunResult start = runOnce(other);
    EXPECT_TRUE(start.reachedServices) << start.output.toStdString();
    EXPECT_EQ(start.exitCode, 0);
    EXPECT_FALSE(start.output.contains("already runs")) << start.output.toStdString();
    EXPECT_EQ(running.process().state(), QProcess::Running);
}

// A copy that holds the folder but cannot answer (stopped, hung): the second
// start fails, naming the folder and the process that holds it.
TEST(Host, ACopyThatCannotAnswerEndsASecondStartWithAFailureNamingIt)
{
    quorvel::test::TempAppDirs dirs;
    RunningCopy first(dirs);
    ASSERT_TRUE(first.reachServices()) << first.output().toStdString();
    const qint64 pid = first.process().processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    const QuickRun second = runToEnd(dirs, {});
    ::kill(pid_t(pid), SIGCONT);

    EXPECT_GT(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("[Host] quorvel already runs on %1 (process %2) and does not answer; this start ends.")
                                        .arg(dirs.appDataDir())
                                        .arg(pid)))
        << second.err.toStdString();
    EXPECT_EQ(second.err.count('\n'), 1) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains("[Main]"));
}

// People and clean-up tools delete a lock file that looks stale. The copy
// that runs still holds the folder: a later start is answered by it, and
// never opens the database beside it. Where the data folder keeps no locks,
// the lock file that guards is the runtime folder's.
TEST(Host, ALockFileDeletedWhileACopyRunsLetsNoSecondCopyRun)
{
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "the file system keeps locks" : "the file system refuses locks");
        quorvel::test::TempAppDirs dirs;
        ASSERT_TRUE(QDir().mkpath(dirs.appDataDir()));
        const QProcessEnvironment extra = locks ? QProcessEnvironment() : withoutLocks(dirs);
        RunningCopy first(dirs, extra);
        ASSERT_TRUE(first.reachServices()) << first.output().toStdString();
        const QString socket = quorvel::SingleInstance::serverPath(dirs.appDataDir());
        const QString lock = locks ? dirs.appDataDir() + "/quorvel.lock"
                                   : QFileInfo(socket).path() + "/" + QFileInfo(socket).completeBaseName() + ".lock";
        ASSERT_TRUE(QFile::remove(lock));

        // Twice: the first start leaves nothing that lets the second run.
        for (int start = 0; start < 2; ++start) {
            RunningCopy next(dirs, extra);
            EXPECT_EQ(next.waitForEnd(30000), 0) << next.output().toStdString();
            EXPECT_FALSE(next.output().contains("[Main]")) << "no second copy starts the application";
            EXPECT_TRUE(next.output().contains("quorvel already runs on " + dirs.appDataDir()
                                               + "; its window was brought to the front."))
                << next.output().toStdString();
        }
        EXPECT_TRUE(first.waitFor("[Host] Another start asked for the window; bringing it to the front."))
            << first.output().toStdString();
    }
}

// The copy runs and answers, but the second start looks for its socket in
// another runtime folder, or the copy could not listen in its own: the start
// says so at once, naming the folder it looked in, instead of waiting for an
// answer that cannot come.
TEST(Host, AStartThatCannotReachTheRunningCopySaysWhereItLookedAtOnce)
{
    struct Case {
        const char* what;
        // The first copy's runtime folder, made in `root`.
        std::function<QString(const QString& root, const QString& appDataDir)> firstRuntime;
        // The second start's: empty to leave XDG_RUNTIME_DIR unset.
        std::function<QString(const QString& root)> secondRuntime;
        std::function<QString(const QString& firstRuntime)> why;
    };
    const auto listensElsewhere = [](const QString& firstRuntime) {
        return QStringLiteral("it listens in %1. Start quorvel with XDG_RUNTIME_DIR=%1 to bring its window forward.")
            .arg(firstRuntime);
    };
    const auto runA = [](const QString& root, const QString&) { return makeRuntimeFolder(root + "/run-a"); };
    const Case cases[] = {
        {"another runtime folder", runA, [](const QString& root) { return makeRuntimeFolder(root + "/run-b"); },
         listensElsewhere},
        {"no runtime folder set", runA, [](const QString&) { return QString(); }, listensElsewhere},
        {"a runtime folder where the copy could not listen",
         [](const QString& root, const QString& appDataDir) {
             // A folder stands at the socket's name.
             const QString runtime = makeRuntimeFolder(root + "/run-a");
             QDir().mkpath(appDataDir);
             const QString socket = QFileInfo(quorvel::SingleInstance::serverPath(appDataDir)).fileName();
             QDir().mkpath(runtime + "/" + socket + "/taken");
             return runtime;
         },
         [](const QString& root) { return root + "/run-a"; },
         [](const QString&) {
             return QStringLiteral("it could not listen there. Switch to its window, or quit it and start quorvel "
                                   "again.");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quorvel::test::TempAppDirs dirs;
        const QString firstRuntime = c.firstRuntime(dirs.root(), dirs.appDataDir());
        QProcessEnvironment extra;
        extra.insert("XDG_RUNTIME_DIR", firstRuntime);
        RunningCopy first(dirs, extra);
        ASSERT_TRUE(first.reachServices()) << first.output().toStdString();

        QProcessEnvironment environment = programEnvironment(dirs);
        QString secondRuntime = c.secondRuntime(dirs.root());
        if (secondRuntime.isEmpty()) {
            environment.remove("XDG_RUNTIME_DIR");
            // Qt then makes one of its own in the temporary folder.
            environment.insert("TMPDIR", dirs.root());
            secondRuntime = dirs.root() + "/runtime-" + qEnvironmentVariable("USER", "root");
        } else {
            environment.insert("XDG_RUNTIME_DIR", secondRuntime);
        }
        QElapsedTimer elapsed;
        elapsed.start();
        const QuickRun second = runToEnd(environment);
        // Well before the bound within which a copy answers.
        EXPECT_LT(elapsed.elapsed(), quorvel::SingleInstance::kAnswerBound.count() / 2);
        EXPECT_EQ(second.exitCode, 1) << second.err.toStdString();
        EXPECT_TRUE(second.err.contains(QStringLiteral("[Host] quorvel already runs on %1 (process %2) and cannot be "
                                                       "reached through the runtime folder %3 that this start looked "
                                                       "in: %4 This start ends.")
                                            .arg(dirs.appDataDir())
                                            .arg(first.process().processId())
                                            .arg(secondRuntime, c.why(firstRuntime))))
            << second.err.toStdString();
        // Qt warns of an unset runtime folder, once.
        EXPECT_EQ(count(second.err, "QStandardPaths: "), environment.contains("XDG_RUNTIME_DIR") ? 0 : 1)
            << second.err.toStdString();
        EXPECT_FALSE(second.out.contains("[Main]"));
        EXPECT_EQ(first.process().state(), QProcess::Running);
    }
}

// Where the data folder keeps no locks, each runtime folder keeps one copy:
// a start that looks in another than the running copy's is refused, as when
// nothing can be locked, rather than run a second copy.
TEST(Host, WithoutLocksAStartInAnotherRuntimeFolderIsRefusedWhileACopyRuns)
{
    quorvel::test::TempAppDirs dirs;
    ASSERT_TRUE(QDir().mkpath(dirs.appDataDir()));
    QProcessEnvironment extra = withoutLocks(dirs);
    const QString firstRuntime = makeRuntimeFolder(dirs.root() + "/run-a");
    extra.insert("XDG_RUNTIME_DIR", firstRuntime);
    RunningCopy first(dirs, extra);
    ASSERT_TRUE(first.reachServices()) << first.output().toStdString();

    const QString secondRuntime = makeRuntimeFolder(dirs.root() + "/run-b");
    extra.insert("XDG_RUNTIME_DIR", secondRuntime);
    RunningCopy second(dirs, extra);
    const QString why = QStringLiteral("[Host] quorvel already runs on %1 (process %2) and is kept to one copy through "
                                       "the runtime folder \"%3\", but this start looks in \"%4\". The data folder's "
                                       "file system keeps no locks, so nothing would keep the two apart. Start "
                                       "quorvel with XDG_RUNTIME_DIR=%3, or quit the running copy first.")
                            .arg(dirs.appDataDir())
                            .arg(first.process().processId())
                            .arg(firstRuntime, secondRuntime);
    // The error window is up once the plug-ins are registered.
    ASSERT_TRUE(second.waitFor("[Host] Registered plug-in MirelunePlugin")) << second.output().toStdString();
    EXPECT_EQ(count(second.output(), why), 1) << second.output().toStdString();
    second.process().terminate();
    EXPECT_EQ(second.waitForEnd(), 1) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains("[Main]")) << second.output().toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// The socket's name holds about a hundred bytes; the runtime folder's path
// may be as long as it likes.
TEST(Host, ALongRuntimeFolderStillBringsTheRunningCopyForward)
{
    quorvel::test::TempAppDirs dirs;
    QString runtime = dirs.root() + "/run/";
    runtime += QString(std::max<qsizetype>(8, 100 - runtime.size()), 'r');
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment extra;
    extra.insert("XDG_RUNTIME_DIR", runtime);
    RunningCopy first(dirs, extra);
    ASSERT_TRUE(first.reachServices()) << first.output().toStdString();
    EXPECT_FALSE(first.output().contains("Cannot listen")) << first.output().toStdString();

    QProcess second;
    second.setProcessEnvironment(first.process().processEnvironment());
    second.start(QUORVEL_EXECUTABLE, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(errors.contains("quorvel already runs on " + dirs.appDataDir() + "; its window was brought to the front."))
        << errors.toStdString();
    EXPECT_TRUE(first.waitFor("[Host] Another start asked for the window; bringing it to the front."))
        << first.output().toStdString();
}

// A home reached through a symbolic link (a moved home, a second disk) is the
// same folder: a start through either path reaches the one copy.
TEST(Host, ASecondStartThroughALinkedHomeIsAnsweredByTheCopyStartedThroughTheRealPath)
{
    quorvel::test::TempAppDirs dirs;
    RunningCopy first(dirs);
    ASSERT_TRUE(first.reachServices()) << first.output().toStdString();
    const QString linked = dirs.root() + "/linked-home";
    ASSERT_TRUE(QFile::link(dirs.root(), linked));

    QProcessEnvironment throughLink;
    throughLink.insert("XDG_DATA_HOME", linked + "/data");
    RunningCopy second(dirs, throughLink);
    EXPECT_EQ(second.waitForEnd(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("quorvel already runs on " + linked
                                         + "/data/quorvel; its window was brought to the front."))
        << second.output().toStdString();
    EXPECT_FALSE(second.output().contains("[Main]")) << "the second copy never starts the application";
    EXPECT_TRUE(first.waitFor("[Host] Another start asked for the window; bringing it to the front."))
        << first.output().toStdString();
}

namespace {

// In the child: root, too, is refused a file whose mode lets no one in, and
// may not change the mode of a folder it does not own.
void withoutOverridingFileModes()
{
    if (::geteuid() != 0)
        return;
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0);
}

// In the child (as root): `folder` read-only, seen so by the child alone.
void mountReadOnly(const QByteArray& folder)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    if (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) == 0)
        ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
}

QString userName(uid_t uid)
{
    const passwd* user = ::getpwuid(uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("user %1").arg(uid);
}

} // namespace

// What stands at the lock's name may be no file this user can lock. No copy
// then runs on the folder: each start shows why in its error window and ends
// with a failure once the window closes.
TEST(Host, WhatStandsAtTheLocksNameNeverLetsTwoCopiesRunAndEachStartSaysWhyAndFails)
{
    struct Case {
        const char* what;
        std::function<bool(const QString& lock, const QString& root)> make;
        const char* problem;
    };
    const Case cases[] = {
        {"a folder", [](const QString& lock, const QString&) { return QDir().mkpath(lock); }, "it is a folder"},
        {"a symbolic link",
         [](const QString& lock, const QString& root) {
             QFile target(root + "/elsewhere.lock");
             return target.open(QIODevice::WriteOnly) && QFile::link(target.fileName(), lock);
         },
         "it is a symbolic link"},
        {"a file no one may open",
         [](const QString& lock, const QString&) {
             QFile file(lock);
             return file.open(QIODevice::WriteOnly) && file.setPermissions({});
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quorvel::test::TempAppDirs dirs;
        const QString lock = dirs.appDataDir() + "/quorvel.lock";
        ASSERT_TRUE(QDir().mkpath(dirs.appDataDir()));
        ASSERT_TRUE(c.make(lock, dirs.root()));
        const QString why = QStringLiteral("[Host] Cannot use the lock file \"%1\": %2. quorvel keeps one copy per "
                                           "data folder through this file: remove or rename what stands at this "
                                           "name, then start quorvel again.")
                                .arg(lock, c.problem);

        // Two starts at once: neither runs the application.
        RunningCopy first(dirs, {}, withoutOverridingFileModes);
        RunningCopy second(dirs, {}, withoutOverridingFileModes);
        for (RunningCopy* start : {&first, &second}) {
            // The window is up once the plug-ins are registered.
            ASSERT_TRUE(start->waitFor("[Host] Registered plug-in MirelunePlugin")) << start->output().toStdString();
            EXPECT_EQ(count(start->output(), why), 1) << start->output().toStdString();
            EXPECT_EQ(start->process().state(), QProcess::Running) << "the error window stays until it is closed";
        }
        for (RunningCopy* start : {&first, &second}) {
            start->process().terminate();
            EXPECT_EQ(start->waitForEnd(), 1) << start->output().toStdString();
            EXPECT_FALSE(start->output().contains("[Main]")) << start->output().toStdString();
        }
        EXPECT_FALSE(QFile::exists(dirs.appDataDir() + "/quorvel_app.db")) << "nothing touched the folder";
        EXPECT_FALSE(QFile::exists(dirs.appDataDir() + "/logs"));
    }
}

// A start refused by what a folder is tells the real cause and what the user
// can do, in its error window, and fails once the window closes. The folder
// exists in each case: "cannot create" it would be no cause at all.
TEST(Host, ARefusedStartSaysWhyItCannotUseTheFolderAndWhatToDo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder and a read-only mount are made as root";
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* what;
        // Makes the folders; returns the folder the start sees read-only, if any.
        std::function<QString(const quorvel::test::TempAppDirs& dirs, QProcessEnvironment& extra)> make;
        std::function<QString(const quorvel::test::TempAppDirs& dirs)> says;
    };
    const QString elsewhere = "Set XDG_DATA_HOME to a folder of your own, then start quorvel again.";
    const Case cases[] = {
        {"a read-only folder",
         [](const quorvel::test::TempAppDirs& dirs, QProcessEnvironment&) { return dirs.dataHome(); },
         [](const quorvel::test::TempAppDirs& dirs) {
             return QStringLiteral("[Main] CRITICAL CRASH IN MAIN: The folder \"%1\" is on a read-only file system: "
                                   "quorvel cannot keep its database and logs there. Make that file system writable, "
                                   "or set XDG_DATA_HOME to a folder on a writable one, then start quorvel again.")
                 .arg(dirs.appDataDir());
         }},
        {"another user's folder",
         [](const quorvel::test::TempAppDirs& dirs, QProcessEnvironment&) {
             ::chown(QFile::encodeName(dirs.appDataDir()).constData(), kOther, kOther);
             return QString();
         },
         [&](const quorvel::test::TempAppDirs& dirs) {
             return QStringLiteral("[Main] CRITICAL CRASH IN MAIN: You may not write in the folder \"%1\" (Permission "
                                   "denied): it belongs to %2. %3")
                 .arg(dirs.appDataDir(), userName(kOther), elsewhere);
         }},
        {"a folder shared with the user's group",
         [](const quorvel::test::TempAppDirs& dirs, QProcessEnvironment&) {
             const QByteArray folder = QFile::encodeName(dirs.appDataDir());
             ::chown(folder.constData(), kOther, ::getegid());
             ::chmod(folder.constData(), 02770);
             return QString();
         },
         [&](const quorvel::test::TempAppDirs& dirs) {
             return QStringLiteral("[Main] CRITICAL CRASH IN MAIN: The folder \"%1\" belongs to %2 (mode 2770): "
                                   "quorvel keeps its data in a folder for you alone (mode 0700), and only its owner "
                                   "may change its mode (Operation not permitted). %3")
                 .arg(dirs.appDataDir(), userName(kOther), elsewhere);
         }},
        {"a runtime folder where no lock can be made, for a data folder without locks",
         [](const quorvel::test::TempAppDirs& dirs, QProcessEnvironment& extra) {
             extra = withoutLocks(dirs);
             const QString runtime = makeRuntimeFolder(dirs.root() + "/run");
             extra.insert("XDG_RUNTIME_DIR", runtime);
             return runtime;
         },
         [](const quorvel::test::TempAppDirs& dirs) {
             const QString lock = dirs.root() + "/run/"
                 + QFileInfo(quorvel::SingleInstance::serverPath(dirs.appDataDir())).completeBaseName() + ".lock";
             return QStringLiteral("[Host] Cannot create the lock file \"%1\": Read-only file system. The data "
                                   "folder's file system keeps no locks, so quorvel keeps one copy per data folder "
                                   "through this file in the runtime folder. Set XDG_RUNTIME_DIR to a folder of your "
                                   "own where you may write, on a local file system, then start quorvel again.")
                 .arg(lock);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quorvel::test::TempAppDirs dirs;
        ASSERT_TRUE(QDir().mkpath(dirs.appDataDir()));
        ASSERT_TRUE(QFile::setPermissions(dirs.appDataDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 | QFileDevice::ExeOwner));
        QProcessEnvironment extra;
        const QByteArray readOnly = QFile::encodeName(c.make(dirs, extra));
        RunningCopy start(dirs, extra, [readOnly] {
            if (!readOnly.isEmpty())
                mountReadOnly(readOnly);
            withoutOverridingFileModes();
        });
        ASSERT_TRUE(start.waitFor("[Host] Registered plug-in MirelunePlugin")) << start.output().toStdString();
        EXPECT_TRUE(start.waitFor(c.says(dirs))) << start.output().toStdString();
        EXPECT_FALSE(start.output().contains("remove or rename")) << "nothing stands in the way";
        EXPECT_EQ(start.process().state(), QProcess::Running) << "the error window stays until it is closed";
        start.process().terminate();
        EXPECT_EQ(start.waitForEnd(), 1) << start.output().toStdString();
        EXPECT_FALSE(QFile::exists(dirs.appDataDir() + "/quorvel_app.db")) << "nothing touched the folder";
        EXPECT_FALSE(QFile::exists(dirs.appDataDir() + "/logs"));
        EXPECT_FALSE(start.output().contains("[Main] Core foundation initialized."));
    }
}

// Starts made at once leave one copy on the folder, also where the data
// folder's file system refuses locks (a network home without its lock
// service, stood for by a preloaded flock that fails there).
TEST(Host, StartsMadeAtOnceLeaveOneCopyEvenWhereTheFileSystemKeepsNoLocks)
{
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "the file system keeps locks" : "the file system refuses locks");
        quorvel::test::TempAppDirs dirs;
        ASSERT_TRUE(QDir().mkpath(dirs.appDataDir()));
        const QProcessEnvironment extra = locks ? QProcessEnvironment() : withoutLocks(dirs);
        std::vector<std::unique_ptr<RunningCopy>> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(std::make_unique<RunningCopy>(dirs, extra));

        RunningCopy* running = nullptr;
        for (const auto& start : starts) {
            const QString refused = "[Host] Cannot lock " + dirs.appDataDir() + "/quorvel.lock (No locks available)";
            if (start->waitFor("[Main]", 60000)) {
                EXPECT_EQ(running, nullptr) << "a second copy runs:\n" << start->output().toStdString();
                running = start.get();
                EXPECT_TRUE(start->reachServices()) << start->output().toStdString();
            } else {
                EXPECT_EQ(start->waitForEnd(), 0) << start->output().toStdString();
                EXPECT_TRUE(start->output().contains("quorvel already runs on " + dirs.appDataDir()
                                                     + "; its window was brought to the front."))
                    << start->output().toStdString();
            }
            // Said once, however often the start asked.
            EXPECT_EQ(count(start->output(), refused), locks ? 0 : 1) << start->output().toStdString();
        }
        ASSERT_NE(running, nullptr);
        running->process().terminate();
        EXPECT_EQ(running->waitForEnd(), 0) << running->output().toStdString();
    }
}

namespace {

// Every close of a file in the watched folders, by name, in the order the
// kernel saw them.
class CloseWatch {
public:
    explicit CloseWatch(const QStringList& folders) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& folder : folders)
            m_watching += ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                              IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0;
    }
    ~CloseWatch() { ::close(m_fd); }
    bool watching(int folders) const { return m_fd >= 0 && m_watching == folders; }

    QStringList closed()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t length = 0;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    m_closed << QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_closed;
    }

private:
    int m_fd;
    int m_watching = 0;
    QStringList m_closed;
};

} // namespace

// A start waiting for a quitting copy takes the folder over only once that
// copy has closed the database and written its last log lines: before, the
// two would write the same files at once. The lock goes with the last close
// of its file.
TEST(Host, AQuittingCopyHandsTheFolderOverOnlyOnceItsDatabaseAndLogAreClosed)
{
    quorvel::test::TempAppDirs dirs;
    const QString dayLog = QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    RunningCopy quitting(dirs);
    ASSERT_TRUE(quitting.reachServices()) << quitting.output().toStdString();
    CloseWatch watch({dirs.appDataDir(), dirs.appDataDir() + "/logs"});
    ASSERT_TRUE(watch.watching(2));

    quitting.process().terminate();
    EXPECT_EQ(quitting.waitForEnd(), 0) << quitting.output().toStdString();
    const QStringList closes = watch.closed();
    SCOPED_TRACE(closes.join(' ').toStdString());
    const qsizetype handedOver = closes.lastIndexOf("quorvel.lock");
    ASSERT_GE(handedOver, 0);
    const qsizetype databaseClosed = closes.lastIndexOf("quorvel_app.db");
    ASSERT_GE(databaseClosed, 0);
    EXPECT_LT(databaseClosed, handedOver) << "the database is closed before the folder is handed over";
    const qsizetype lastLines = closes.lastIndexOf(dayLog);
    ASSERT_GE(lastLines, 0);
    EXPECT_LT(lastLines, handedOver) << "the quit's last log lines are written before";
    QFile log(dirs.appDataDir() + "/logs/" + dayLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[Main] Lights released"));
}

// A start that ends on the start-up error window fails, so a launcher or a
// script sees it.
TEST(Host, AStartThatEndsOnTheErrorWindowEndsWithAFailureOnceTheWindowCloses)
{
    struct Case {
        const char* what;
        std::function<bool(const quorvel::test::TempAppDirs& dirs)> make;
    };
    const Case cases[] = {
        {"an unusable database",
         [](const quorvel::test::TempAppDirs& dirs) {
             QFile database(dirs.appDataDir() + "/quorvel_app.db");
             return QDir().mkpath(dirs.appDataDir()) && database.open(QIODevice::WriteOnly)
                 && database.write(QByteArray(4096, 'x')) == 4096;
         }},
        {"a data folder that cannot be made",
         [](const quorvel::test::TempAppDirs& dirs) {
             QFile blocking(dirs.appDataDir());
             return QDir().mkpath(dirs.dataHome()) && blocking.open(QIODevice::WriteOnly);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quorvel::test::TempAppDirs dirs;
        ASSERT_TRUE(c.make(dirs));
        RunningCopy start(dirs);
        ASSERT_TRUE(start.waitFor("[Main] CRITICAL CRASH IN MAIN: ")) << start.output().toStdString();
        EXPECT_EQ(start.process().state(), QProcess::Running) << "the error window stays until it is closed";
        start.process().terminate();
        EXPECT_EQ(start.waitForEnd(), 1) << start.output().toStdString();
    }
}
