// The menu item's click reaching the update service over the host's
// channel.
#include "app_update_test_support.h"

#include "app_delegate.h"
#include "log/app_log.h"
#include "app_menu.h"
#include "main_window.h"

using namespace quorvel;
using namespace quorvel::test;

namespace app_update_channel_test {

namespace {

// The fixture gives the app menu a Quit item and then runs the delegate's launch with the window's
// messenger and the menus. The update item it adds is found by kItemIdentifier.
class AppUpdateChannelTest : public AppUpdateTest {
protected:
    void SetUp() override
    {
        AppUpdateTest::SetUp();
        appMenu = menus.addMenu(QStringLiteral("quorvel"));
        appMenu->addItem({QStringLiteral("QuitMenuItem"), QStringLiteral("Quit quorvel"), {}});
        delegate.applicationDidFinishLaunching(&window, &window.messenger(), &menus);
    }

    // Returns -1 when no item carries the update identifier.
    int itemIndex() const
    {
        for (int i = 0; i < appMenu->count(); ++i) {
            if (appMenu->itemAt(i).identifier == QLatin1String(AppDelegate::kItemIdentifier))
                return i;
        }
        return -1;
    }

    MainWindow window;
    AppMenuBar menus;
    AppMenu* appMenu = nullptr;
    AppDelegate delegate;
};

TEST_F(AppUpdateChannelTest, ClickRunsOneManualCheck)
{
    answer(noUpdateBody());
    // Debug logging is turned on so the "Received native method call" debug line is printed; the
    // saved value is restored at the end.
    const bool debugging = AppLog::debugEnabled();
    AppLog::setDebugEnabled(true);
    // The service is created after launch, and it is what listens on the channel for the click.
    std::unique_ptr<AppUpdateService> listening = makeService(&window.messenger());
    appMenu->trigger(itemIndex());
    // A manual check shows two toasts, first that it is checking and then its result.
    ASSERT_TRUE(waitUntil([&] { return toasts.shown.size() == 2; }));
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(toasts.shown, (QStringList{"Checking for updates...", tr("already_latest_version")}));
    EXPECT_EQ(log.count("[AppUpdate] Received native method call: checkForUpdates"), 1);
    AppLog::setDebugEnabled(debugging);
}

TEST_F(AppUpdateChannelTest, ClickBeforeTheServiceListensDoesNothing)
{
    answer(noUpdateBody());
    // With no service created yet, the click reaches no listener.
    appMenu->trigger(itemIndex());
    // Delivering posted events makes sure a queued call would have been handled before the checks.
    deliverPostedEvents({});
    EXPECT_TRUE(toasts.shown.isEmpty());
    EXPECT_TRUE(server.requests.isEmpty());

    // Other methods are answered with nothing and start no check.
    std::unique_ptr<AppUpdateService> listening = makeService(&window.messenger());
    const MethodChannel channel(window.messenger(), QString::fromLatin1(AppDelegate::kChannelName));
    std::optional<MethodReply> reply;
    // An unknown method name gets a success reply carrying an invalid value.
    channel.invokeMethod(QStringLiteral("somethingElse"), {}, [&](const MethodReply& answer) { reply = answer; });
    deliverPostedEvents({});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, MethodReply::Kind::success);
    EXPECT_FALSE(reply->value.isValid());
    EXPECT_TRUE(server.requests.isEmpty());
}

} // namespace

} // namespace app_update_channel_test
