// A whole start in the real window, offscreen, with a web service that
// knows a newer release: the automatic check after the first frame, the
// Settings tab's dot, and the menu item's check over the host's channel.
#include "app_delegate.h"
#include "app_menu.h"
#include "core/utils/manual_clock.h"
#include "features/app_update/app_update_dialog_state.h"
#include "features/app_update/app_update_service.h"
#include "main/app_main.h"
#include "main_window.h"
#include "window_menu_bar.h"
#include "startup_test_support.h"
#include "support/loopback_http_server.h"
#include "support/temp_app_dirs.h"

#include <QCoroTask>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Saves a grab of the window for looking at when QUORVEL_GRAB_DIR names a
// folder.
void keepGrab(QQuickWindow& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (folder.isEmpty())
        return;
    EXPECT_TRUE(test::waitForRest(window)); // the dialog's entrance finished for the picture
    window.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The same with the application menu open.
void keepMenuGrab(QQuickWindow& window, QObject* bar)
{
    const QQmlListReference menus(bar, "menus");
    if (qEnvironmentVariable("QUORVEL_GRAB_DIR").isEmpty() || menus.count() == 0)
        return;
    QMetaObject::invokeMethod(menus.at(0), "open");
    keepGrab(window, QStringLiteral("window_menu_open"));
    QMetaObject::invokeMethod(menus.at(0), "close");
}

} // namespace

TEST(StartupUpdate, AutomaticCheckThreeSecondsAfterTheServicesLightsTheDot)
{
    test::TempAppDirs dirs;
    ManualClock clock(QDateTime::currentDateTime());
    test::LoopbackHttpServer updates;
    updates.setDefaultResponse({200, R"({"code":1,"data":{"has_update":true,"is_force":false,"latest_version":"9.0.0",
        "latest_version_code":90,"package":{"version":"9.0.0","file_url":"https://d.example/q","changelog":"New"}}})"});
    qputenv("QUORVEL_SERVICE_URL", updates.baseUrl().toEncoded());

    MainWindow window;
    window.show();
    // The menu is set up before the App runs, as the host does.
    AppMenuBar menus;
    menus.addMenu(QStringLiteral("quorvel"))->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("Quit quorvel"), {}});
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
    QObject* bar = installWindowMenuBar(window, menus);
    // A click before the App listens reaches nobody.
    menus.menuAt(0)->trigger(1);

    AppMain app(window, &window.messenger());
    QSignalSpy servicesDone(&app, &AppMain::postFirstFrameServicesDone);
    QCoro::waitFor(app.run());
    ASSERT_TRUE(servicesDone.wait(10000));

    // Any menu bar inside the window leaves the application its 420 × 780.
    EXPECT_EQ(window.rootObject()->size(), QSizeF(420, 780));
    EXPECT_EQ(window.rootObject()->y(), window.topBarHeight());

    QQuickItem* dot = test::findItem(window.rootObject(), "app_update_tab_dot");
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->isVisible());
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(updates.requests.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return dot->isVisible(); }));
    EXPECT_EQ(updates.requests.size(), 1);
    keepGrab(window, QStringLiteral("window_update_dot"));
    keepMenuGrab(window, bar);
    EXPECT_FALSE(AppUpdateService::instance().isDialogShowing());

    // The menu item asks again; the release's dialog opens in the window and
    // clears the dot.
    QSignalSpy opened(&AppUpdateService::instance(), &AppUpdateService::dialogOpened);
    menus.menuAt(0)->trigger(1);
    ASSERT_TRUE(test::waitUntil([&] { return AppUpdateService::instance().isDialogShowing(); }));
    EXPECT_EQ(updates.requests.size(), 2);
    EXPECT_FALSE(dot->isVisible());
    keepGrab(window, QStringLiteral("window_update_dialog"));

    // Closed as the user closes it, before the window goes (a modal dialog
    // still open when its window is destroyed leaves its dimmer behind).
    ASSERT_EQ(opened.size(), 1);
    auto* state = qobject_cast<AppUpdateDialogState*>(
        opened.at(0).at(0).value<QObject*>()->property("dialogState").value<QObject*>());
    ASSERT_TRUE(state);
    state->close();
    EXPECT_TRUE(test::waitUntil([&] { return !AppUpdateService::instance().isDialogShowing(); }));
    qunsetenv("QUORVEL_SERVICE_URL");
}
