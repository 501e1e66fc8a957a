// The desktop sync debug page opened through "/desktop-sync-debug" in a page
// stack offscreen, over the real capture plug-in on its step-driven
// synthetic source and the process's capture client. Set QUORVEL_GRAB_DIR to
// a folder to keep a picture of each look.
#include "capture/capture_clock.h"
#include "capture/synthetic_capture_backend.h"
#include "mirelune_plugin.h"

#include "core/mirelune/mirelune_service.h"
#include "core/services/app_snackbar.h"
#include "features/desktop_sync_debug/desktop_sync_debug_page_state.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "main/app_route_table.h"
#include "main/qml_registration.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "support/async_test_support.h"
#include "support/eventually.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"
#include "support/route_host_support.h"

#include "messenger.h"

#include <QPointer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Step-driven settings. The tests move streams on themselves with completeStart and deliverFrame.
// There are two displays side by side, the second starting at x 1920, and one window whose
// fractional frame of 1919.7 by 1080.2 the page lists as [1919x1080].
mirelune::SyntheticCaptureSettings twoDisplaysAndAWindow()
{
    mirelune::SyntheticCaptureSettings s;
    s.stepDriven = true;
    s.displays = {mirelune::CaptureDisplay{1, 1920, 1080, {0, 0, 1920, 1080}},
                  mirelune::CaptureDisplay{2, 1280, 720, {1920, 0, 1280, 720}}};
    s.windows = {mirelune::CaptureWindow{7, QStringLiteral("Notes"), {10.2, 20, 1919.7, 1080.2}, true,
                                         mirelune::CaptureApplication{4242, QStringLiteral("org.notes"),
                                                                      QStringLiteral("Notes App")}}};
    return s;
}

// The synthetic source with the permission answers a test sets.
class ScriptedPermissionSource final : public mirelune::CaptureBackend {
public:
    // Every call except the three permission calls forwards to the wrapped synthetic source.
    explicit ScriptedPermissionSource(mirelune::SyntheticCaptureSettings settings) : m_source(settings) {}

    QString name() const override { return QStringLiteral("scripted"); }
    void queryContent(std::function<void(std::optional<mirelune::CaptureContent>, const QString&)> done) override
    {
        m_source.queryContent(std::move(done));
    }
    mirelune::CaptureDisplay mainDisplay() const override { return m_source.mainDisplay(); }
    std::shared_ptr<mirelune::CaptureStream> createStream(const mirelune::CaptureTarget& target,
                                                          mirelune::CaptureStreamOutput& output,
                                                          QString* error) override
    {
        return m_source.createStream(target, output, error);
    }
    // Answers at once with the status the test set. In the tests below, 0 shows as granted and 1,
    // 2 and 3 as not fully granted.
    void checkPermission(std::function<void(int)> done) override { done(status); }
    void requestPermission(std::function<void(bool)> done) override
    {
        // Counts every request. When grantOnRequest is set, the status becomes 0, so the page's
        // next check reads granted.
        ++requests;
        if (grantOnRequest)
            status = 0;
        done(grantOnRequest);
    }
    // Only counted; the page's "open settings" button is checked through this count.
    void openPermissionSettings() override { ++settingsOpened; }
    QVariantMap audioDeviceStatus() override { return m_source.audioDeviceStatus(); }
    QVariantMap installAudioDevice() override { return m_source.installAudioDevice(); }

    mirelune::SyntheticCaptureBackend& synthetic() { return m_source; }

    // Public, and reset by DebugPageTest's constructor before each test, because one instance
    // lives for the whole program.
    int status = 0;
    bool grantOnRequest = false;
    int requests = 0;
    int settingsOpened = 0;

private:
    mirelune::SyntheticCaptureBackend m_source;
};

// No displays at all. Nothing can be chosen, and a start has no main display to capture.
mirelune::SyntheticCaptureSettings noSources()
{
    mirelune::SyntheticCaptureSettings s;
    s.stepDriven = true;
    s.displays.clear();
    return s;
}

// One page stack and one plug-in for the whole program, as the application
// has: the translation singleton serves one engine, and the process's
// capture client listens to the first messenger it is given.
struct DebugShell {
    // The order matters. QML types and translations are set before the view loads any QML, and the
    // plug-in is registered on the messenger before MireluneService::instance is first given that
    // messenger. The source's ownership moves to the plug-in, and source keeps a raw pointer so
    // the tests can script it.
    DebugShell()
    {
        registerQmlTypes();
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));
        auto made = std::make_unique<ScriptedPermissionSource>(twoDisplaysAndAWindow());
        source = made.get();
        plugin = mirelune::MirelunePlugin::registerWith(messenger, std::move(made), clock);
        service = &MireluneService::instance(&messenger);
        // The navigator is given as shell context and as the root's initial property before
        // setSource loads RouteStack.qml.
        installShellContext(*view.engine(), &navigator);
        view.setInitialProperties({{QStringLiteral("navigator"), QVariant::fromValue<QObject*>(&navigator)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 780);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/RouteStack.qml")));
        view.show();
        // An empty root page, so that every pushed page can be popped.
        QFile blank(views.filePath(QStringLiteral("BlankPage.qml")));
        if (blank.open(QIODevice::WriteOnly))
            blank.write("import QtQuick\nItem { property var routeArguments: ({}) }\n");
        blank.close();
        // Pushed first, so it stays at the bottom of the stack under every page a test opens.
        navigator.pushPage(QUrl::fromLocalFile(blank.fileName()));
    }

    // Deleted with the application object, so that nothing it holds is left
    // when the program ends.
    static DebugShell& get()
    {
        // Built on first use and shared by every test: one view, one plug-in, one service. The
        // post routine deletes it during application teardown and clears the pointer.
        static DebugShell* shell = nullptr;
        if (!shell) {
            shell = new DebugShell;
            qAddPostRoutine([] { delete std::exchange(shell, nullptr); });
        }
        return *shell;
    }

    // Declared first, so it is destroyed last, and the blank page's file outlives the view that
    // loaded it.
    QTemporaryDir views;
    Messenger messenger;
    // Shared with the plug-in, which receives it at registration.
    std::shared_ptr<mirelune::ManualCaptureClock> clock = std::make_shared<mirelune::ManualCaptureClock>();
    ScriptedPermissionSource* source = nullptr;
    mirelune::MirelunePlugin* plugin = nullptr;
    MireluneService* service = nullptr;
    AppNavigator navigator{AppRouteTable::routes(), {}};
    QQuickView view;
};

// Works over the shared shell. Before each test it resets the scripted permission and the
// synthetic settings. After each test it stops any capture and pops back to the blank root, so the
// next test starts idle on a fresh page.
class DebugPageTest : public ::testing::Test {
protected:
    // The defaults give the granted, two-display case; UnsetDebugPageTest passes others.
    explicit DebugPageTest(mirelune::SyntheticCaptureSettings settings = twoDisplaysAndAWindow(), int status = 0)
    {
        permission->status = status;
        permission->grantOnRequest = false;
        permission->requests = 0;
        permission->settingsOpened = 0;
        permission->synthetic().setSettings(settings);
    }

    ~DebugPageTest() override
    {
        // Runs on every test, including those that never started a capture.
        call([this] { return service->stopCapture(); });
        // Pops until the navigator refuses, which leaves only the blank root page.
        while (navigator.pop()) {
        }
        EXPECT_TRUE(pagesAtRest());
        settle();
    }

    // Posted work done and the window at rest: no transition still running,
    // a frame drawn since.
    void settle()
    {
        // Posted events are delivered both before and after the wait. Work queued while the window
        // settles is handled too, and deferred deletes let popped pages actually go.
        deliverPostedEvents({.rounds = 6, .deferredDeletes = true});
        EXPECT_TRUE(waitForRest(view));
        deliverPostedEvents({.rounds = 6, .deferredDeletes = true});
    }
    // Pushed pages slid in, popped ones slid out and gone.
    bool pagesAtRest()
    {
        // Waits up to 5000 ms for the route transitions, then for the window itself to rest.
        return waitUntil([&] { return routesAtRest(view.rootObject(), navigator); }, 5000) && waitForRest(view);
    }

    // Runs a task of the capture client to its end.
    template <typename Make>
    void call(Make make)
    {
        // run awaits the task and then sets the flag. running keeps that coroutine in scope until
        // done is set or the 5-second wait fails.
        bool done = false;
        auto run = [](auto task, bool& flag) -> QCoro::Task<> {
            co_await task;
            flag = true;
        };
        auto running = run(make(), done);
        ASSERT_EVENTUALLY(done, 5000);
    }

    // Pushes the route and waits until its page and its first answers are in.
    QQuickItem* open()
    {
        // Fails the test if the route name is not known to the navigator.
        EXPECT_TRUE(navigator.pushNamed(QString::fromLatin1(AppRoutes::kDesktopSyncDebug)));
        QQuickItem* found = nullptr;
        // The page may take several event rounds to appear, so its object name is polled.
        waitUntil([&] { return (found = item(QStringLiteral("desktopSyncDebugPage"))) != nullptr; }, 5000);
        settle();
        EXPECT_TRUE(pagesAtRest()); // the page's entry slide
        return found;
    }

    // The page's state object. Tests call its invokable methods, such as selectSource, directly.
    QObject* state(QQuickItem* page) const { return page->property("pageState").value<QObject*>(); }
    // Lookups search only the topmost route host, so items on pages underneath are never found.
    QQuickItem* topHost() const { return topRouteHost(view.rootObject(), navigator); }
    QQuickItem* item(const QString& name) const { return findItem(topHost(), name); }
    // A missing item yields "<no name>", so a failed lookup shows up in the mismatch instead of
    // dereferencing null.
    QString text(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    QString label(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("label").toString() : QStringLiteral("<no %1>").arg(name);
    }
    QColor colorOf(const QString& name) const
    {
        QQuickItem* i = item(name);
        // An invalid QColor when the item is missing.
        return i ? i->property("color").value<QColor>() : QColor();
    }

    // Scrolls the item into view first, since an off-screen item's centre would land the click
    // elsewhere.
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        bringIntoView(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        settle();
    }

    // Centres the target in debugList by moving contentY by its offset from the list's middle,
    // clamped to 0 through contentHeight minus the list height. For example, with contentY 0, the
    // item centre at 900, a 700-tall list and 1500 of content: 900 − 350 gives 550, and the limit
    // is 800, so 550.
    void bringIntoView(QQuickItem* target)
    {
        QQuickItem* list = item(QStringLiteral("debugList"));
        // Pages without debugList are left unscrolled.
        if (!list)
            return;
        const QPointF centre = target->mapToItem(list, QPointF(0, target->height() / 2));
        const double contentHeight = list->property("contentHeight").toDouble();
        const double wanted = list->property("contentY").toDouble() + centre.y() - list->height() / 2;
        list->setProperty("contentY", std::clamp(wanted, 0.0, std::max(0.0, contentHeight - list->height())));
        settle();
    }

    // Always checks that a picture was grabbed. It is saved as debug_<name>.png only when
    // QUORVEL_GRAB_DIR is set, and the folder is created if needed.
    void grab(const QString& name)
    {
        settle();
        const QImage image = view.grabWindow();
        EXPECT_FALSE(image.isNull());
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QStringLiteral("/debug_") + name + QStringLiteral(".png"));
        }
    }

    // An event as the plug-in sends it, straight to the client's listeners.
    static void deliver(const CaptureFrameStats& stats) { emit MireluneService::instance().statsReceived(stats); }

    // Member initialisers run before the constructor body, so permission already points at the
    // shared source when the constructor resets it. The first test to run builds the shell.
    DebugShell& shell = DebugShell::get();
    ScriptedPermissionSource* permission = shell.source;
    mirelune::SyntheticCaptureBackend* backend = &permission->synthetic();
    mirelune::MirelunePlugin* plugin = shell.plugin;
    MireluneService* service = shell.service;
    AppNavigator& navigator = shell.navigator;
    QQuickView& view = shell.view;
};

TEST_F(DebugPageTest, TheRouteOpensThePageWithThePermissionAndTheSourcesListed)
{
    // Ready means RouteStack.qml loaded. Otherwise the first load error is printed.
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    QQuickItem* page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(navigator.currentRoute(), QStringLiteral("/desktop-sync-debug"));
    EXPECT_EQ(text("debugPermissionStatus"), QStringLiteral("系统权限状态: 已授权 (Screen & Audio Recording)"));
    // The request and settings buttons are hidden when access is granted.
    EXPECT_FALSE(item("debugPermissionButtons")->isVisible());

    // A QPointer turns null if a refresh destroys the box, which is why each later step checks it
    // again.
    const QPointer<QQuickItem> box = item("debugSourceBox");
    ASSERT_TRUE(box);
    const QStringList labels = box->property("model").toStringList();
    // Displays are listed before windows. The window's fractional frame is shown truncated to
    // whole pixels.
    EXPECT_EQ(labels, (QStringList{"主显示器 (1920x1080) (系统屏幕) [1920x1080]", "显示器 2 (1280x720) (系统屏幕) [1280x720]",
                                   "Notes (Notes App) [1919x1080]"}));
    EXPECT_EQ(box->property("currentIndex").toInt(), 0);
    EXPECT_EQ(label("debugCaptureButton"), QStringLiteral("启动画面与声卡抓取 (30 FPS)"));
    EXPECT_EQ(text("debugStateValue"), QStringLiteral("空闲"));
    grab("idle");

    // Choosing another source, then refreshing, selects the first again.
    QMetaObject::invokeMethod(state(page), "selectSource", Q_ARG(int, 2));
    settle();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->property("currentIndex").toInt(), 2);
    click(QStringLiteral("debugRefresh"));
    ASSERT_TRUE(box);
    // A refresh re-queries the sources and goes back to index 0, which can take several event
    // rounds.
    ASSERT_EVENTUALLY_EQ(box->property("currentIndex").toInt(), 0, 2000);
}

TEST_F(DebugPageTest, TheButtonFollowsTheEventsNotThePresses)
{
    QQuickItem* page = open();
    ASSERT_TRUE(page);
    // Index 2 is the "Notes" window, so the stream must target window 7.
    QMetaObject::invokeMethod(state(page), "selectSource", Q_ARG(int, 2));
    settle();

    // The press starts the window's capture; the look waits for an event.
    click(QStringLiteral("debugCaptureButton"));
    // The press only creates the stream. The button keeps its start label until an event reports
    // capturing.
    ASSERT_EVENTUALLY(backend->latestStream() != nullptr, 2000);
    auto stream = backend->latestStream();
    EXPECT_EQ(stream->target().kind, mirelune::CaptureTarget::Kind::window);
    EXPECT_EQ(stream->target().id, 7);
    EXPECT_EQ(label("debugCaptureButton"), QStringLiteral("启动画面与声卡抓取 (30 FPS)"));

    // The capture's first frame: running, and the source cannot change.
    stream->completeStart();
    settle();
    stream->deliverFrame();
    ASSERT_EVENTUALLY_EQ(label("debugCaptureButton"), QStringLiteral("停止音频与画面采集"), 2000);
    EXPECT_EQ(colorOf("debugCaptureButton"), QColor(0xFF5252));
    EXPECT_EQ(text("debugStateValue"), QStringLiteral("运行中"));
    EXPECT_EQ(item("debugStateValue")->property("color").value<QColor>(), QColor(0x4CAF50));
    EXPECT_FALSE(item("debugSourceBox")->isEnabled());
    // The synthetic screen's colour in every zone.
    for (const char* zone : {"debugZoneTop", "debugZoneBottom", "debugZoneLeft", "debugZoneRight"})
        EXPECT_EQ(colorOf(QString::fromLatin1(zone)).rgb(), QColor(0x336699).rgb()) << zone;
    grab("capturing");

    // An idle event turns the button back while the capture still runs;
    // a running one turns it again.
    CaptureFrameStats idle;
    // A default CaptureFrameStats has isCapturing false. The page follows this event even though
    // the plug-in's snapshot still reports capturing.
    deliver(idle);
    settle();
    EXPECT_EQ(label("debugCaptureButton"), QStringLiteral("启动画面与声卡抓取 (30 FPS)"));
    EXPECT_TRUE(plugin->snapshot().isCapturing);
    EXPECT_TRUE(item("debugSourceBox")->isEnabled());
    CaptureFrameStats running;
    running.isCapturing = true;
    deliver(running);
    settle();
    EXPECT_EQ(label("debugCaptureButton"), QStringLiteral("停止音频与画面采集"));

    // The press that stops: the plug-in's idle event turns it back.
    click(QStringLiteral("debugCaptureButton"));
    // The stop goes through the plug-in, and the label changes only once its idle event arrives.
    ASSERT_EVENTUALLY(!plugin->snapshot().isCapturing, 2000);
    ASSERT_EVENTUALLY_EQ(label("debugCaptureButton"), QStringLiteral("启动画面与声卡抓取 (30 FPS)"), 2000);
}

TEST_F(DebugPageTest, ZoneColoursAndStatisticsFollowTheLatestEvent)
{
    ASSERT_TRUE(open());
    CaptureFrameStats stats;
    stats.isCapturing = true;
    // 29.46 is shown with one decimal as 29.5.
    stats.fps = 29.46;
    stats.processedFrames = 1234;
    // The bar is 0.456 of the track's width. The label shows 45 for 45.6, so the percentage is
    // truncated.
    stats.audioPeakLevel = 0.456;
    // The five legacy zones map, in order, to top, bottom, left, right and centre, as the
    // expectations below read them.
    stats.screenColorField = ScreenColorField::fromLegacyFiveZones(
        {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255)});
    deliver(stats);
    settle();

    EXPECT_EQ(text("debugFpsValue"), QStringLiteral("29.5 FPS"));
    EXPECT_EQ(text("debugFramesValue"), QStringLiteral("1234 帧"));
    EXPECT_EQ(text("debugStateValue"), QStringLiteral("运行中"));
    QQuickItem* track = item("debugLevelTrack");
    EXPECT_NEAR(item("debugLevelBar")->width(), track->width() * 0.456, 0.5);
    EXPECT_EQ(text("debugAudioGradientLabel"), QStringLiteral("音乐律动 5-Color 渐变流动 (音频 Level: 45%)"));

    struct Zone {
        const char* name;
        QRgb rgb;
    };
    // The sample and blend swatches both take the top zone's colour. At 100% attenuation the blend
    // equals the sample.
    for (const Zone& z : {Zone{"debugZoneTop", qRgb(255, 0, 0)}, Zone{"debugZoneBottom", qRgb(0, 255, 0)},
                          Zone{"debugZoneLeft", qRgb(0, 0, 255)}, Zone{"debugZoneRight", qRgb(255, 255, 0)},
                          Zone{"debugSampleSwatch", qRgb(255, 0, 0)}, Zone{"debugBlendSwatch", qRgb(255, 0, 0)}}) {
        SCOPED_TRACE(z.name);
        EXPECT_EQ(colorOf(QString::fromLatin1(z.name)).rgba(), z.rgb);
    }
    const QColor centre = colorOf(QStringLiteral("debugZoneCentre"));
    EXPECT_EQ(centre.rgb(), qRgb(255, 255, 255));
    // The centre is drawn at 30% alpha. The other zones are compared by rgba, so they must be
    // opaque.
    EXPECT_NEAR(centre.alphaF(), 0.3, 0.01);
    // The top zone in the colour-science card.
    EXPECT_EQ(text("debugSampleRgb"), QStringLiteral("sRGB 采样色: RGB(255, 0, 0)"));
    // The well-known sRGB red primary: x 0.64, y 0.33 and luminance about 0.213.
    EXPECT_EQ(text("debugSampleCie"), QStringLiteral("CIE 1931 坐标: x = 0.6401, y = 0.3300 (亮度 Y: 0.213)"));
    // 0.71 equals √(0.5² + 0.5²) to two places.
    EXPECT_EQ(text("debugDistance"), QStringLiteral("3D 灯光坐标 (0.5, 0.5, 0) | 欧氏距离: 0.71m"));
    EXPECT_EQ(text("debugAttenuation"), QStringLiteral("EaseInQuad 衰减 Alpha: 100.0% | 混合后色彩"));
    grab("zones");
    // Scrolls down to the blend swatch for a second picture of the lower cards.
    bringIntoView(item(QStringLiteral("debugBlendSwatch")));
    grab("zones_lower");
}

// Its texts are fixed in every language; a right-to-left one mirrors it.
TEST_F(DebugPageTest, EveryLanguageShowsTheSameTextsAndArabicMirrors)
{
    // Restores the locale when the test ends, so later tests run in English.
    const test::LocaleGuard restoreEnglish;
    struct Case {
        const char16_t* locale;
        bool mirrored;
    };
    // zh_CN lays out left to right; ar_AE lays out right to left.
    for (const Case& c : {Case{u"zh_CN", false}, Case{u"ar_AE", true}}) {
        SCOPED_TRACE(QString::fromUtf16(c.locale).toStdString());
        Translator::instance().setLocale(LocaleId::fromName(c.locale));
        QQuickItem* page = open();
        ASSERT_TRUE(page);
        EXPECT_EQ(text("debugTitle"), QStringLiteral("桌面采集与权限调试"));
        EXPECT_EQ(label("debugCaptureButton"), QStringLiteral("启动画面与声卡抓取 (30 FPS)"));
        QQuickItem* back = item(QStringLiteral("debugBack"));
        ASSERT_TRUE(back);
        // The back button's left edge past half the page width means the layout is mirrored.
        EXPECT_EQ(back->mapToScene(QPointF(0, 0)).x() > page->width() / 2, c.mirrored);
        // The monitor's zones keep the screen's sides.
        QQuickItem* left = item(QStringLiteral("debugZoneLeft"));
        QQuickItem* right = item(QStringLiteral("debugZoneRight"));
        ASSERT_TRUE(left && right);
        EXPECT_LT(left->mapToScene(QPointF(0, 0)).x(), right->mapToScene(QPointF(0, 0)).x());
        grab(QStringLiteral("page_") + QString::fromUtf16(c.locale));
        // Popped and settled, so the next locale opens a new page built in that language.
        navigator.pop();
        ASSERT_TRUE(pagesAtRest());
        settle();
    }
}

TEST_F(DebugPageTest, TwoRelaunchNoticesOpenOneDialog)
{
    QQuickItem* page = open();
    ASSERT_TRUE(page);
    QSignalSpy opened(state(page), SIGNAL(relaunchDialogRequested()));
    // A notice carrying false asks for no dialog.
    emit service->needsRelaunch(false);
    settle();
    EXPECT_EQ(opened.count(), 0);
    QObject* dialog = page->findChild<QObject*>(QStringLiteral("debugRelaunchDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->property("visible").toBool());
    emit service->needsRelaunch(true);
    // Two true notices in a row still produce exactly one relaunchDialogRequested.
    emit service->needsRelaunch(true);
    settle();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(dialog->property("visible").toBool());
    // 0 is Popup.NoAutoClose.
    EXPECT_EQ(dialog->property("closePolicy").toInt(), 0) << "a tap outside does not dismiss it";
    grab("relaunch");
}

// Without any source, and with a permission the desktop has not granted.
class UnsetDebugPageTest : public DebugPageTest {
protected:
    // No sources and status 3, so the page opens not granted.
    UnsetDebugPageTest() : DebugPageTest(noSources(), 3) {}
};

TEST_F(UnsetDebugPageTest, UngrantedStatusesOfferTheRequestAndAFailedStartSaysSo)
{
    // Each of 1, 2 and 3 shows as not fully granted, with both buttons visible.
    for (const int status : {1, 2, 3}) {
        SCOPED_TRACE(status);
        // Set before open, so the page's first permission check reads it.
        permission->status = status;
        QQuickItem* page = open();
        ASSERT_TRUE(page);
        EXPECT_EQ(text("debugPermissionStatus"), QStringLiteral("系统权限状态: 未完全授权"));
        EXPECT_TRUE(item("debugPermissionButtons")->isVisible());
        EXPECT_TRUE(item("debugRequestPermission")->isVisible());
        EXPECT_TRUE(item("debugOpenSettings")->isVisible());
        if (status == 3)
            grab("ungranted");
        navigator.pop();
        ASSERT_TRUE(pagesAtRest());
        settle();
    }
    ASSERT_TRUE(open());
    // Argument 1 of each request is the message text checked below.
    QSignalSpy snackbars(&AppSnackbar::instance(), &AppSnackbar::requested);

    // Nothing to choose; the start goes to the main display, which is missing.
    EXPECT_TRUE(item("debugSourceBox")->property("model").toStringList().isEmpty());
    // −1 when there is nothing to select.
    EXPECT_EQ(item("debugSourceBox")->property("currentIndex").toInt(), -1);
    click(QStringLiteral("debugCaptureButton"));
    ASSERT_EVENTUALLY_EQ(snackbars.count(), 1, 2000);
    EXPECT_EQ(snackbars.last().at(1).toString(), QStringLiteral("启动采集失败，请检查系统权限与设备状态。"));

    click(QStringLiteral("debugOpenSettings"));
    ASSERT_EVENTUALLY_EQ(permission->settingsOpened, 1, 2000);

    // A request the user leaves unanswered, then one granted.
    click(QStringLiteral("debugRequestPermission"));
    // grantOnRequest is still false here, so the message says the system prompt was raised.
    ASSERT_EVENTUALLY_EQ(snackbars.count(), 2, 2000);
    EXPECT_EQ(snackbars.last().at(1).toString(),
              QStringLiteral("系统授权弹窗已调起。如果在【系统设置】中勾选允许，App 将提示自动重启激活。"));
    permission->grantOnRequest = true;
    // Now granted: the status turns 0, and the page re-checks and hides the buttons.
    click(QStringLiteral("debugRequestPermission"));
    ASSERT_EVENTUALLY_EQ(snackbars.count(), 3, 2000);
    EXPECT_EQ(snackbars.last().at(1).toString(), QStringLiteral("录屏与系统音频授权成功！"));
    EXPECT_EQ(text("debugPermissionStatus"), QStringLiteral("系统权限状态: 已授权 (Screen & Audio Recording)"));
    EXPECT_FALSE(item("debugPermissionButtons")->isVisible());
    // Both presses reached the source; opening settings is counted separately.
    EXPECT_EQ(permission->requests, 2);
}

TEST_F(UnsetDebugPageTest, RepliesAfterThePageClosedChangeNothing)
{
    QSignalSpy snackbars(&AppSnackbar::instance(), &AppSnackbar::requested);
    permission->grantOnRequest = true;
    // A page state built straight over the service, with no page, and deleted while its requests
    // are outstanding.
    auto* pageState = new DesktopSyncDebugPageState(*service);
    QSignalSpy sourcesListed(pageState, &DesktopSyncDebugPageState::sourcesChanged);
    // Each of these waits on a reply from the plug-in's side.
    pageState->requestPermission();
    pageState->toggleCapture();
    // Deleted before either reply can arrive.
    delete pageState;
    settle();
    // The request still reaches the source, so its reply comes back after the delete.
    ASSERT_EVENTUALLY_EQ(permission->requests, 1, 2000);
    settle();
    EXPECT_EQ(sourcesListed.count(), 0);
    EXPECT_EQ(snackbars.count(), 0) << "neither the grant nor the failed start is shown";
    // Delivered after the delete; nothing is checked after it, only that the run goes on.
    CaptureFrameStats late;
    late.isCapturing = true;
    deliver(late);
    settle();
}

TEST(DebugPageColours, TheAudioBarsHuesFollowTheLevel)
{
    struct Case {
        double level;
        std::array<int, 5> hues;
    };
    // Expected hues of the five stops at levels 0 and 1.
    for (const Case& c : {Case{0.0, {200, 260, 320, 30, 120}}, Case{1.0, {260, 350, 80, 100, 200}}}) {
        SCOPED_TRACE(c.level);
        const QList<QColor> colors = DesktopSyncDebugPageState::audioGradientColors(c.level);
        ASSERT_EQ(colors.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(colors[i].hsvHue(), c.hues[std::size_t(i)]) << i;
    }
    // At level 0, the first stop is HSV(200°, 0.85, 0.95).
    EXPECT_EQ(DesktopSyncDebugPageState::audioGradientColors(0).first().rgb(),
              QColor::fromHsvF(200.0f / 360, 0.85f, 0.95f).rgb());
}

TEST(DebugPageSources, SizesAreTruncatedToWholeNumbers)
{
    DisplayWindowInfo source;
    // The title's markup is kept as plain text, and the frame is truncated: 1919.7 becomes 1919
    // and 1080.2 becomes 1080.
    source.title = QStringLiteral("<b>Notes</b>");
    source.appName = QStringLiteral("Notes App");
    source.frame = QRectF(10.2, 20, 1919.7, 1080.2);
    EXPECT_EQ(DesktopSyncDebugPageState::sourceLabel(source), QStringLiteral("<b>Notes</b> (Notes App) [1919x1080]"));
}
}  // namespace
