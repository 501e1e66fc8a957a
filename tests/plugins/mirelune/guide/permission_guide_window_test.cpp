// The permission guide window offscreen on the manual clock: its two looks
// in both languages, polling once a second, the check button, the callback,
// the close 0.8 s after the grant, a second show, the user's own close; and
// the plug-in's methods that show and close it.

#include "guide/permission_guide_window_controller.h"

#include "capture_test_support.h"
#include "support/quick_test_support.h"

#include <QImage>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace mirelune::test {
namespace {

// Answers permission probes with a scripted status and counts what the
// guide asks of it.
class ScriptedPermissionBackend final : public CaptureBackend {
public:
    QString name() const override { return QStringLiteral("scripted"); }
    void queryContent(std::function<void(std::optional<CaptureContent>, const QString&)> completion) override
    {
        completion(std::nullopt, QStringLiteral("nothing to list"));
    }
    CaptureDisplay mainDisplay() const override { return {}; }
    std::shared_ptr<CaptureStream> createStream(const CaptureTarget&, CaptureStreamOutput&, QString*) override
    {
        return nullptr;
    }
    void checkPermission(std::function<void(int)> completion) override
    {
        // Counts the probe and then answers synchronously, inside the same call that asked.
        ++probes;
        completion(status);
    }
    void openPermissionSettings() override { ++settingsOpened; }
    QVariantMap audioDeviceStatus() override { return {}; }
    QVariantMap installAudioDevice() override { return {}; }

    // The status handed to each probe. The tests treat 0 as the grant, while 1 and the starting 3
    // keep the guide waiting.
    int status = 3;
    int probes = 0;
    int settingsOpened = 0;
};

class PermissionGuide : public ::testing::Test {
protected:
    // Delivers posted events six times over, so that events posted while earlier ones were being
    // handled are delivered as well.
    static void settle()
    {
        for (int round = 0; round < 6; ++round)
            QCoreApplication::sendPostedEvents();
    }

    // Each test starts in US English, and the destructor puts the C locale back, so a locale
    // change cannot leak into the next test.
    PermissionGuide() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    ~PermissionGuide() override { QLocale::setDefault(QLocale::c()); }

    // Moves the manual clock, which fires any due timers, then delivers the events their handlers
    // posted.
    void advance(double seconds)
    {
        clock->advance(seconds);
        settle();
    }

    // Both lookups dereference guide.window(), so they need a shown guide.
    QString textOf(const char* name) const
    {
        QQuickItem* item = quorvel::test::findItem(guide.window()->contentItem(), QString::fromLatin1(name));
        // A missing item yields a marker naming it, so a failed comparison shows which item was
        // absent.
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    QQuickItem* item(const char* name) const
    {
        return quorvel::test::findItem(guide.window()->contentItem(), QString::fromLatin1(name));
    }

    // A grab, kept for looking at when QUORVEL_GRAB_DIR names a folder.
    QImage grab(const QString& name) const
    {
        // The grab is rendered at the device pixel ratio, which is why the pixel checks scale
        // logical points by the image size.
        const QImage image = guide.window()->grabWindow();
        const QString dir = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!dir.isEmpty())
            image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    // Declared before guide so the backend and clock exist when the controller is built from them.
    // Members are destroyed in reverse order, so both also outlive it.
    ScriptedPermissionBackend backend;
    std::shared_ptr<ManualCaptureClock> clock = std::make_shared<ManualCaptureClock>();
    PermissionGuideWindowController guide{backend, clock};
    int grantedCalls = 0;
};

TEST_F(PermissionGuide, PollsOnceASecondThenShowsTheGrantCallsBackAndClosesLater)
{
    guide.show([this] { ++grantedCalls; });
    ASSERT_NE(guide.window(), nullptr);
    EXPECT_TRUE(guide.window()->isVisible());
    EXPECT_EQ(guide.window()->width(), 380);
    EXPECT_EQ(guide.window()->height(), 224);
    // Showing opens the permission settings once.
    EXPECT_EQ(backend.settingsOpened, 1);
    EXPECT_EQ(textOf("title"), QStringLiteral("Grant Screen & Audio Permissions"));
    EXPECT_EQ(textOf("subtitle"), QStringLiteral("Choose a screen in the desktop's sharing dialog"));
    EXPECT_EQ(textOf("hint"), QStringLiteral("Pick a screen ➔ Share"));
    EXPECT_EQ(textOf("status"), QStringLiteral("Waiting for permission... (Auto-resumes once granted)"));
    const QImage waiting = grab(QStringLiteral("guide-waiting-en"));
    // The logical point (25, 138) of the 380 x 224 window is scaled to the grab. At a pixel ratio
    // of 2 the image is 760 x 448 and the point read is (50, 276).
    EXPECT_EQ(waiting.pixelColor(25 * waiting.width() / 380, 138 * waiting.height() / 224), QColor("#ff9f0a"))
        << "the status dot is orange while waiting";

    // The first probe a second after the start; declined or unknown keeps
    // waiting.
    advance(0.5);
    // At 0.5 s the one-second timer has not yet fired.
    EXPECT_EQ(backend.probes, 0);
    advance(0.5);
    EXPECT_EQ(backend.probes, 1);
    backend.status = 1;
    advance(1.0);
    EXPECT_EQ(backend.probes, 2);
    EXPECT_FALSE(guide.granted());

    backend.status = 0;
    advance(1.0);
    EXPECT_EQ(backend.probes, 3);
    // The third probe, at 3 s, sees status 0: the guide is granted, calls back once and stops
    // polling.
    EXPECT_TRUE(guide.granted());
    EXPECT_EQ(grantedCalls, 1);
    EXPECT_FALSE(guide.isPolling());
    EXPECT_EQ(textOf("title"), QStringLiteral("🎉 Permission Granted!"));
    EXPECT_EQ(textOf("subtitle"), QStringLiteral("Screen & audio sync ready"));
    EXPECT_EQ(textOf("hint"), QStringLiteral("✅ Permission Granted"));
    EXPECT_EQ(textOf("status"), QStringLiteral("Success! Returning to app..."));
    const QImage granted = grab(QStringLiteral("guide-granted-en"));
    EXPECT_EQ(granted.pixelColor(25 * granted.width() / 380, 138 * granted.height() / 224), QColor("#34c759"))
        << "the status dot turns green";

    // The close is due 0.8 s after the grant: the window is still open at 3.7 s and gone at 3.8 s.
    advance(0.7);
    EXPECT_NE(guide.window(), nullptr);
    advance(0.1);
    EXPECT_EQ(guide.window(), nullptr);
    // Five more seconds bring no probe and no second callback, and the clock holds no timer.
    advance(5.0);
    EXPECT_EQ(backend.probes, 3);
    EXPECT_EQ(grantedCalls, 1);
    EXPECT_EQ(clock->activeTimers(), 0);
}

// The guide opens over the program's window wherever that stands, tied to it
// so that a window manager keeps it there, not in the screen's middle.
TEST_F(PermissionGuide, OpensCentredOnTheProgramsWindowAndTiedToIt)
{
    QQuickWindow program;
    program.setGeometry(60, 40, 420, 780);
    program.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program));
    guide.show([] {});
    ASSERT_NE(guide.window(), nullptr);
    EXPECT_EQ(guide.window()->transientParent(), &program);
    const QPoint offset = guide.window()->frameGeometry().center() - program.frameGeometry().center();
    // Allows 2 px in Manhattan length for rounding when the centre is worked out.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ", " << offset.y();
    // Closes the guide while the program window it is tied to still exists.
    guide.close();
    settle();
}

TEST_F(PermissionGuide, ASecondShowKeepsOneWindowAndPollingAndOnlyTheNewCallback)
{
    int firstCalls = 0;
    guide.show([&] { ++firstCalls; });
    QQuickWindow* shown = guide.window();
    advance(0.6);
    // The second show, at 0.6 s, reuses the window and the running timer, but it opens the
    // settings again and swaps the callback.
    guide.show([this] { ++grantedCalls; });
    EXPECT_EQ(guide.window(), shown);
    EXPECT_EQ(backend.settingsOpened, 2);
    // Still the first timer: its tick comes a second after the first show.
    advance(0.4);
    EXPECT_EQ(backend.probes, 1);
    EXPECT_EQ(clock->activeTimers(), 1);

    // "Check Status" probes at once; with the poll both see the grant.
    backend.status = 0;
    // Emits the button's clicked signal as a press would. The probe runs at once instead of
    // waiting for the next tick.
    QMetaObject::invokeMethod(item("checkStatusButton"), "clicked");
    settle();
    EXPECT_EQ(backend.probes, 2);
    // Only the callback from the latest show is called; the first one was replaced.
    EXPECT_EQ(grantedCalls, 1);
    EXPECT_EQ(firstCalls, 0);
    // "Open Settings" asks the desktop again.
    QMetaObject::invokeMethod(item("openSettingsButton"), "clicked");
    EXPECT_EQ(backend.settingsOpened, 3);

    // The window closes 0.8 s after the grant made by the button.
    advance(0.8);
    EXPECT_EQ(guide.window(), nullptr);
}

TEST_F(PermissionGuide, TheUsersCloseStopsPollingWithoutACallbackAndAShowBuildsItAnew)
{
    guide.show([this] { ++grantedCalls; });
    // Closes the QQuickWindow itself, as the user would, and not through the controller.
    guide.window()->close();
    settle();
    EXPECT_EQ(guide.window(), nullptr);
    EXPECT_FALSE(guide.isPolling());
    backend.status = 0;
    // Three seconds that would hold three ticks bring no probe, because polling stopped with the
    // window.
    advance(3.0);
    EXPECT_EQ(backend.probes, 0);
    EXPECT_EQ(grantedCalls, 0);

    guide.show([this] { ++grantedCalls; });
    ASSERT_NE(guide.window(), nullptr);
    // A new show starts afresh, and its first tick at 1 s grants and calls back.
    EXPECT_FALSE(guide.granted());
    advance(1.0);
    EXPECT_EQ(grantedCalls, 1);
}

TEST_F(PermissionGuide, ChineseFollowsThePreferredLanguage)
{
    struct Case {
        const char* locale;
        bool zh;
    };
    // zh_TW counts as Chinese just as zh_CN does, while en_GB and the right-to-left ar_AE do not.
    for (const Case c : {Case{"zh_CN", true}, Case{"zh_TW", true}, Case{"en_GB", false}, Case{"ar_AE", false}}) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // isZh is static and reads the default locale, so it needs no shown guide.
        EXPECT_EQ(PermissionGuideWindowController::isZh(), c.zh);
    }
    // The fixture's destructor restores the C locale after this run.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    guide.show([this] { ++grantedCalls; });
    EXPECT_EQ(textOf("title"), QStringLiteral("开启屏幕与声卡录制权限"));
    EXPECT_EQ(textOf("subtitle"), QStringLiteral("在桌面弹出的共享窗口中选择屏幕并允许"));
    EXPECT_EQ(textOf("hint"), QStringLiteral("选择屏幕 ➔ 点击「共享」"));
    EXPECT_EQ(textOf("status"), QStringLiteral("正在等待授权... (系统授权后将自动识别继续)"));
    EXPECT_EQ(item("openSettingsButton")->property("text").toString(), QStringLiteral("打开系统设置"));
    EXPECT_EQ(item("checkStatusButton")->property("text").toString(), QStringLiteral("检查权限状态"));
    grab(QStringLiteral("guide-waiting-zh"));
    backend.status = 0;
    advance(1.0);
    EXPECT_EQ(textOf("title"), QStringLiteral("🎉 权限已成功启用！"));
    EXPECT_EQ(textOf("status"), QStringLiteral("授权成功，正在返回主界面..."));
    grab(QStringLiteral("guide-granted-zh"));
}

TEST_F(PermissionGuide, ARightToLeftLocaleShowsTheEnglishTexts)
{
    QLocale::setDefault(QLocale(QStringLiteral("ar_AE")));
    guide.show([this] { ++grantedCalls; });
    EXPECT_EQ(textOf("subtitle"), QStringLiteral("Choose a screen in the desktop's sharing dialog"));
    EXPECT_EQ(textOf("hint"), QStringLiteral("Pick a screen ➔ Share"));
    grab(QStringLiteral("guide-waiting-ar"));
}

// Through the plug-in's channel, as the App shows and closes it.
class PluginGuide : public CaptureFixture {
protected:
    PluginGuide() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    ~PluginGuide() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(PluginGuide, ShowingRepliesTrueAndTheGrantSendsOnPermissionGranted)
{
    QStringList fromPlugin;
    // Records each method the plug-in calls toward the App and answers every one with success.
    channel.setMethodCallHandler([&](const quorvel::MethodCall& call, quorvel::MethodResult result) {
        fromPlugin.append(call.method);
        result.success();
    });
    // The synthetic backend holds a grant: the first probe sees it.
    EXPECT_EQ(call(QStringLiteral("showPermissionGuideWindow")).value, QVariant(true));
    EXPECT_TRUE(logLines().contains(QStringLiteral("showPermissionGuideWindow called")));
    // The first tick probes and finds the grant, so the plug-in sends onPermissionGranted.
    clock->advance(1.0);
    settle();
    EXPECT_EQ(fromPlugin, QStringList{QStringLiteral("onPermissionGranted")});

    EXPECT_EQ(call(QStringLiteral("closePermissionGuideWindow")).value, QVariant(true));
    EXPECT_TRUE(logLines().contains(QStringLiteral("closePermissionGuideWindow called")));
    // After the explicit close, two more seconds bring no further call.
    clock->advance(2.0);
    settle();
    EXPECT_EQ(fromPlugin.size(), 1);
}

}  // namespace
}  // namespace mirelune::test
