// A start whose database cannot be opened ends on the error screen.
#include "app_library.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "main/app_main.h"
#include "main_window.h"
#include "startup_test_support.h"
#include "support/temp_app_dirs.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

// Before anything starts, the database path gets bytes that are not a database. The start must end
// on the error screen with no first frame and no later stages, and the file must be left as it
// was.
TEST(StartupError, AnUnusableDatabaseShowsTheErrorScreenAndStartsNothingElse)
{
    test::TempAppDirs dirs;
    QDir().mkpath(dirs.appDataDir());
    const QString database = dirs.appDataDir() + "/quorvel_app.db";
    // 4096 copies of one letter, so there is no valid database header; the exact bytes are
    // compared again at the end.
    const QByteArray garbage(4096, 'x');
    {
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    QStringList printed;
    // Collects every log line until removeSink. The sink is removed before the checks because the
    // lambda holds a reference to the local printed.
    const int sink = AppLog::addSink([&](const QString& line) { printed << line; });

    MainWindow window;
    window.show();
    AppMain app(window);
    // Spied before run() so that any emission during the start is counted.
    QSignalSpy firstFrame(&app, &AppMain::firstFrameHandled);
    QCoro::waitFor(app.run());
    EXPECT_EQ(app.outcome(), AppMain::Outcome::failed);
    EXPECT_EQ(app.navigator(), nullptr) << "no route, page or controller";

    ASSERT_EQ(window.status(), QQuickView::Ready);
    QQuickItem* text = test::findItem(window.rootObject(), "startupErrorText");
    ASSERT_TRUE(text);
    const QString shown = text->property("text").toString();
    EXPECT_TRUE(shown.startsWith("App failed to start. Please restart the app.\n")) << shown.toStdString();
    // Longer than the fixed sentence alone, so some error text follows its newline.
    EXPECT_GT(shown.size(), QString("App failed to start. Please restart the app.\n").size()) << "the error follows";

    // Frames come and go; nothing after the first frame ever runs.
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    // Forcing an update makes the window render and swap a frame after the failed start, so a
    // first-frame handler would have had its chance to run.
    window.rootObject()->update();
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_EQ(firstFrame.count(), 0);
    const QStringList stages = test::launchStages();
    EXPECT_FALSE(stages.contains("core_foundation_initialized"));
    EXPECT_FALSE(stages.contains("first_frame_rendered"));
    EXPECT_FALSE(stages.contains("ble_reconnect_triggered"));

    AppLog::removeSink(sink);
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(),
                            [](const QString& line) { return line.startsWith("[Main] CRITICAL CRASH IN MAIN: "); }));
    // The line logged just before the app is run never appears.
    EXPECT_FALSE(printed.contains("[Main] Running MyApp..."));
    EXPECT_EQ(test::readAll(database), garbage) << "the file is left as it was";
}

// A start the host cannot let run (nothing can guard its data folder) shows
// why on the same screen, and nothing of the application starts.
TEST(StartupError, AStartTheHostRefusesShowsItsReasonOnTheErrorScreen)
{
    test::TempAppDirs dirs;
    const QString reason = "Cannot use the lock file \"" + dirs.appDataDir() + "/quorvel.lock\": it is a folder.";
    MainWindow window;
    window.show();
    // Shows the error screen straight from a reason, with no AppMain at all.
    appStartupError(window, reason);

    ASSERT_EQ(window.status(), QQuickView::Ready);
    QQuickItem* text = test::findItem(window.rootObject(), "startupErrorText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), AppMain::startupErrorText(reason));
    EXPECT_TRUE(appFailedToStart()) << "the host ends with a failure";
    EXPECT_NE(tr("app_menu_title"), "app_menu_title") << "the window's menus are titled in the user's language";
    // The data folder is not even created, let alone written to.
    EXPECT_FALSE(QFileInfo::exists(dirs.appDataDir())) << "nothing is written to the data folder";
}
