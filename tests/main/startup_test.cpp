// A whole start in the real window, offscreen, on empty folders.
#include "core/services/log_utils.h"
#include "main/app_main.h"
#include "main_window.h"
#include "startup_test_support.h"
#include "support/temp_app_dirs.h"

#include <QCoroTask>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace quorvel;

namespace {

int userVersion(const QString& path)
{
    sqlite3* db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int(statement, 0);
        // sqlite3_finalize accepts a null statement, so this runs whether or not prepare
        // succeeded.
        sqlite3_finalize(statement);
    }
    // Closed even when open failed, since sqlite3_open_v2 can still hand back a handle that must
    // be released; closing a null handle does nothing.
    sqlite3_close(db);
    return version;
}

// The lines of the log file that carry `marker`, without their time stamps.
QStringList logLines(const QString& path, const QString& marker)
{
    QStringList found;
    for (const QString& line : QString::fromUtf8(test::readAll(path)).split('\n')) {
        const qsizetype at = line.indexOf(marker);
        // Only lines of the debugPrint output count. mid(at) cuts off the time stamp and
        // everything else before the marker, so lines compare as plain text.
        if (at >= 0 && line.contains(" [debugPrint] "))
            found << line.mid(at);
    }
    return found;
}

} // namespace

// Runs a first start on empty folders. It checks the UI, the database, the settings, the recorded
// stage order and the day's log file.
TEST(Startup, FirstStartCreatesTheDatabaseAndTheDayLogAndShowsTheTabs)
{
    test::TempAppDirs dirs;
    QElapsedTimer sinceStart;
    // Timing starts before the window is built, so toServices covers window set-up, run() and the
    // post-frame services.
    sinceStart.start();

    MainWindow window;
    window.show();
    AppMain app(window);
    QSignalSpy servicesDone(&app, &AppMain::postFirstFrameServicesDone);
    QCoro::waitFor(app.run());
    EXPECT_EQ(app.outcome(), AppMain::Outcome::uiStarted);
    // Waits up to 10 seconds for the post-first-frame services to report done.
    ASSERT_TRUE(servicesDone.wait(10000));
    const qint64 toServices = sinceStart.elapsed();

    // The shell is on screen.
    ASSERT_EQ(window.status(), QQuickView::Ready);
    EXPECT_TRUE(test::findItem(window.rootObject(), "mainTabPage"));
    // After a clean start the navigator sits on the root route.
    EXPECT_EQ(app.navigator()->currentRoute(), "/");

    // The database at schema 8, and the agreement recorded.
    const QString database = dirs.appDataDir() + "/quorvel_app.db";
    // -1 here would mean the file was not created or could not be opened read-only.
    EXPECT_EQ(userVersion(database), 8);
    EXPECT_TRUE(QSettings().value("ZQAccountMgr_agreedPolicy").toBool());

    // Every stage, in order.
    const QStringList expectedStages{
        "flutter_binding_initialized", "log_utils_initialized", "flags_utils_ready", "getx_translations_ready",
        "database_bootstrap_ready", "core_foundation_initialized", "device_manager_ready", "scene_manager_ready",
        "device_and_scene_initialized", "before_run_app", "run_app_called", "my_app_build", "main_tab_init_state",
        "main_tab_build", "home_page_init_state", "home_page_build", "first_frame_rendered", "ble_reconnect_triggered", "post_first_frame_services_start",
        "post_first_frame_services_finished"};
    // Exact list equality checks that each stage was recorded in this order and that no extra
    // stage appears.
    EXPECT_EQ(test::launchStages(), expectedStages);

    // The day's log file holds the start-up lines in order, from the moment
    // the file output was set up.
    LogUtils::flushLogBuffer();
    const QString logFile =
        dirs.appDataDir() + "/logs/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    // The day file is named yyyy-MM-dd.log under logs in the data folder.
    ASSERT_EQ(LogUtils::currentLogFile(), logFile);
    // Only lines carrying "[Main] " are compared, in file order, with their time stamps cut off.
    EXPECT_EQ(logLines(logFile, "[Main] "), (QStringList{
                                                 "[Main] Initializing core flags, translations, and database...",
                                                 "[Main] Core foundation initialized.",
                                                 "[Main] Initializing repositories and managers in parallel...",
                                                 "[Main] Repositories and managers initialized.",
                                                 "[Main] Running MyApp...",
                                                 "[Main] runApp called successfully.",
                                                 "[Main] Bugly background initialization scheduled.",
                                                 "[Main] Initializing post-first-frame services...",
                                                 "[Main] Post-first-frame services initialized.",
                                             }));
    QStringList fileStages;
    for (const QString& line : logLines(logFile, "[AppLaunch] ⏱️")) {
        // section("] ", 2) keeps the text after the second "] " separator. The first
        // space-separated word of that text is taken as the stage name.
        const QString afterTimes = line.section("] ", 2);
        fileStages << afterTimes.section(' ', 0, 0);
    }
    EXPECT_EQ(fileStages, expectedStages.mid(1)) << "the first stage precedes the file output";
    // The BuglyWrapper tag appears on exactly one line, the skip message.
    EXPECT_EQ(logLines(logFile, "[BuglyWrapper]"), QStringList{"[BuglyWrapper] Bugly 初始化跳过 (当前平台不启用 Bugly)"});

    const LaunchStageRecord& firstFrame = AppLaunchTracker::instance().records().at(12);
    // Printed for reading only; neither figure is checked against a limit.
    std::printf("[ MEASURE  ] in-process start to first frame: %lld ms (launch tracker), to post-frame services: %lld ms\n",
                firstFrame.totalMs, toServices);
}
