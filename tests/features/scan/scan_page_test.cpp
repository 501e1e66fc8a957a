// The scan page offscreen in a window of the application's size, over
// simulated lights: which view each Bluetooth state shows, the paired lights
// with their signal bars, and the page following Bluetooth off and on.
#include "scan_test_support.h"

#include "core/platform/settings_jump.h"
#include "features/scan/scan_binding.h"
#include "features/scan/scan_controller.h"
#include "features/scan/scan_page_state.h"
#include "features/scan/scan_qml.h"
#include "l10n/l10n_qml.h"
#include "l10n/translator.h"
#include "route/app_navigator.h"
#include "route/route_binding_scope.h"
#include "shared/theme/app_theme.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class ScanPageTest : public ScanFixture {
protected:
    // One engine for the suite, as the application has: the translation
    // singleton serves a single engine.
    static void SetUpTestSuite()
    {
        // QML types are registered before the engine exists. appTheme and appNavigator are set on
        // the root context, so every view created from this engine can see them.
        L10nQml::registerQmlTypes();
        registerScanQmlTypes();
        s_navigator = new AppNavigator({}, {});
        s_engine = new QQmlEngine;
        s_engine->rootContext()->setContextProperty(QStringLiteral("appTheme"), &AppTheme::themeData());
        s_engine->rootContext()->setContextProperty(QStringLiteral("appNavigator"), s_navigator);
    }
    static void TearDownTestSuite()
    {
        // The engine is deleted before the navigator, which its root context still points at.
        delete s_engine;
        delete s_navigator;
    }

    ~ScanPageTest() override
    {
        // The view goes first and the route scope is disposed after it, each step followed by
        // settle, mirroring the order in which the page leaves before its route.
        view.reset();
        settle();
        scope.dispose();
        settle();
    }

    // Opens the page as its route does: the binding first, then the view.
    void open()
    {
        // The binding is registered into scope before the view loads. controller() later looks the
        // ScanController up in ServiceRegistry.
        ScanBinding::dependencies(scope);
        view = std::make_unique<QQuickView>(s_engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // The window is 420 by 780; the right-to-left test places the title's right edge 16 px
        // inside this width.
        view->resize(420, 780);
        view->setSource(QUrl::fromLocalFile(QStringLiteral(QUORVEL_SCAN_VIEWS "/ScanPage.qml")));
        // On a load failure the first QML error is printed; value(0) yields an empty error when
        // the list is empty.
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        runFor(100ms);
    }

    QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const
    {
        // The search starts at the root object unless another item is given; visibleText treats a
        // null result as an absent view.
        return findItem(from ? from : view->rootObject(), name);
    }

    QString shownView() const { return view->rootObject()->property("view").toString(); }

    QString visibleText(const QString& viewName) const
    {
        // An empty string is returned when the view or its noticeText item is missing.
        QQuickItem* shown = item(viewName);
        QQuickItem* text = shown ? item(QStringLiteral("noticeText"), shown) : nullptr;
        return text ? text->property("text").toString() : QString();
    }

    // The names of the four views that are on screen.
    QStringList visibleViews() const
    {
        QStringList names;
        // Only the four named views are checked, reported in this fixed order and only when
        // visible. One shown view therefore gives a one-entry list.
        for (const char* name : {"permissionView", "bluetoothOffView", "searchingView", "resultsView"}) {
            if (QQuickItem* found = item(QString::fromLatin1(name)); found && found->isVisible())
                names << QString::fromLatin1(name);
        }
        return names;
    }

    QString snackText() const
    {
        QQuickItem* bar = item(QStringLiteral("scanSnackBar"));
        // The message is empty unless the snack bar exists and is visible.
        return bar && bar->isVisible() ? bar->property("message").toString() : QString();
    }

    ScanController* controller() const { return ServiceRegistry::instance().find<ScanController>().get(); }

    // Both statics are shared by every test of the suite and live from SetUpTestSuite to
    // TearDownTestSuite.
    static inline QQmlEngine* s_engine = nullptr;
    static inline AppNavigator* s_navigator = nullptr;
    RouteBindingScope scope;
    std::unique_ptr<QQuickView> view;
};

struct ViewCase {
    const char* name;
    BleCentralStatus status;
    const char* view;
    // An empty text skips the notice check, and an empty snack means no visible bar.
    const char* text;  // of a notice view
    const char* snack; // the red message, if any
};

void PrintTo(const ViewCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanPageViewTest : public ScanPageTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ScanPageViewTest, ShowsTheViewOfTheBluetoothState)
{
    const ViewCase& c = GetParam();
    central->setStatus(c.status);
    open();

    EXPECT_EQ(visibleViews(), QStringList{QString::fromLatin1(c.view)});
    if (*c.text) {
        EXPECT_EQ(visibleText(QString::fromLatin1(c.view)), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(snackText(), QString::fromUtf8(c.snack));
    // The title is compared in English, the locale the suite runs in.
    EXPECT_EQ(item(QStringLiteral("scanTitle"))->property("text").toString(), QStringLiteral("Connect a Light"));
}

INSTANTIATE_TEST_SUITE_P(
    States, ScanPageViewTest,
    ::testing::Values(
        ViewCase{"On", BleCentralStatus::ready, "searchingView", "", ""},
        ViewCase{"Off", BleCentralStatus::poweredOff, "bluetoothOffView", "Please turn on Bluetooth", ""},
        ViewCase{"NoAdapter", BleCentralStatus::unsupported, "bluetoothOffView",
                 "Bluetooth is not available on this device", ""},
        ViewCase{"Refused", BleCentralStatus::unauthorized, "permissionView",
                 "Bluetooth permission is required to find and control your lights.", ""}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST_F(ScanPageTest, ListsPairedLightsWithTheirSignalBars)
{
    // Signal strength in dBm, and the bars and text the card shows for it.
    const struct {
        int rssi;
        int bars;
        const char* text;
    } cases[] = {{-55, 4, "-55 dBm"}, {-56, 3, "-56 dBm"}, {-75, 2, "-75 dBm"}, {-76, 1, "-76 dBm"}, {0, 4, ""}};
    QList<SimulatedLight*> lights;
    // Lights get ids 1 to 5 in case order, so lights[i] matches cases[i].
    for (const auto& c : cases)
        lights << addLight(int(lights.size()) + 1, c.rssi);

    open();
    ASSERT_TRUE(runUntil([&] { return controller()->scanResults().size() == lights.size(); }));
    runFor(100ms);
    EXPECT_EQ(visibleViews(), QStringList{QStringLiteral("resultsView")});
    EXPECT_EQ(item(QStringLiteral("resultCount"))->property("text").toString(), QString::number(lights.size()));

    for (qsizetype i = 0; i < lights.size(); ++i) {
        SCOPED_TRACE(cases[i].rssi);
        QQuickItem* card = item(QStringLiteral("scanResult:") + lights[i]->id());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(item(QStringLiteral("deviceName"), card)->property("text").toString(), lights[i]->profile().name);
        int lit = 0;
        // Lit bars are counted across signalBar0 to signalBar3 inside the card.
        for (int bar = 0; bar < 4; ++bar)
            lit += item(QStringLiteral("signalBar%1").arg(bar), card)->property("lit").toBool() ? 1 : 0;
        EXPECT_EQ(lit, cases[i].bars);
        QQuickItem* strength = item(QStringLiteral("deviceRssi"), card);
        // The strength text is visible only when the case gives a non-empty text.
        EXPECT_EQ(strength->isVisible(), *cases[i].text != 0);
        if (*cases[i].text) {
            EXPECT_EQ(strength->property("text").toString(), QString::fromLatin1(cases[i].text));
        }
    }
}

// Right to left the header's title and count start on the right, clear of
// the scanning ring on the left (the count and the ring once lay on each
// other), and a card's texts start on the right whatever their script.
TEST_F(ScanPageTest, RightToLeftTheHeaderAndTheCardsStartOnTheRight)
{
    // The guard restores the locale when the test ends, after the Arabic locale set next.
    const test::LocaleGuard restoreEnglish;
    Translator::instance().setLocale(LocaleId::fromName(u"ar_AE"));
    SimulatedLight* light = addLight(1, -60);
    open();
    ASSERT_TRUE(runUntil([&] { return controller()->scanResults().size() == 1; }));
    runFor(100ms);
    // left and right map an item's edges into scene x coordinates, so items from different parents
    // can be compared.
    const auto left = [](QQuickItem* it) { return it->mapToScene(QPointF(0, 0)).x(); };
    const auto right = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width(), 0)).x(); };
    QQuickItem* count = item(QStringLiteral("resultCount"));
    QQuickItem* ring = item(QStringLiteral("resultsScanning"));
    QQuickItem* title = item(QStringLiteral("resultsTitle"));
    ASSERT_TRUE(count && ring && title);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_NEAR(right(title), view->width() - 16, 0.5);
    EXPECT_LT(right(ring), left(count));
    QQuickItem* card = item(QStringLiteral("scanResult:") + light->id());
    ASSERT_TRUE(card);
    for (const char* name : {"deviceName", "deviceRssi", "deviceConnected"}) {
        SCOPED_TRACE(name);
        QQuickItem* text = item(QString::fromLatin1(name), card);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
        // Every card text must be right-aligned and end within half a pixel of the name's right
        // edge.
        EXPECT_NEAR(right(text), right(item(QStringLiteral("deviceName"), card)), 0.5);
    }
}

TEST_F(ScanPageTest, FollowsBluetoothOffAndOnAgain)
{
    SimulatedLight* first = addLight(1);
    open();
    ASSERT_TRUE(runUntil([&] { return controller()->scanResults().size() == 1; }));
    runFor(100ms);
    ASSERT_EQ(visibleViews(), QStringList{QStringLiteral("resultsView")});

    central->setStatus(BleCentralStatus::poweredOff);
    settle();
    // Turning Bluetooth off swaps the results for the off view with its notice.
    EXPECT_EQ(visibleViews(), QStringList{QStringLiteral("bluetoothOffView")});
    EXPECT_EQ(visibleText(QStringLiteral("bluetoothOffView")), QStringLiteral("Please turn on Bluetooth"));

    SimulatedLight* second = addLight(2);
    central->setStatus(BleCentralStatus::ready);
    settle();
    // Turning it back on shows the results again with the scanning ring, and both lights end up
    // listed.
    EXPECT_EQ(visibleViews(), QStringList{QStringLiteral("resultsView")});
    EXPECT_TRUE(controller()->isScanning());
    EXPECT_TRUE(item(QStringLiteral("resultsScanning"))->isVisible());
    ASSERT_TRUE(runUntil([&] { return controller()->scanResults().size() == 2; }));
    runFor(100ms);
    EXPECT_NE(item(QStringLiteral("scanResult:") + first->id()), nullptr);
    EXPECT_NE(item(QStringLiteral("scanResult:") + second->id()), nullptr);
}

TEST_F(ScanPageTest, ComingBackToTheApplicationKeepsTheList)
{
    SimulatedLight* light = addLight(1);
    open();
    ASSERT_TRUE(runUntil([&] { return controller()->scanResults().size() == 1; }));

    // The window comes to the front again: the controller hears it first (its
    // route registered it before the page existed), then the page.
    auto* pageState = view->rootObject()->property("pageState").value<ScanPageState*>();
    ASSERT_NE(pageState, nullptr);
    // The controller is notified before the page state, in the order the comment above gives.
    // After a second, the scan and the list are unchanged.
    controller()->didChangeAppLifecycleState(AppLifecycleState::resumed);
    pageState->didChangeAppLifecycleState(AppLifecycleState::resumed);
    runFor(1s);

    EXPECT_TRUE(controller()->isScanning());
    EXPECT_EQ(visibleViews(), QStringList{QStringLiteral("resultsView")});
    EXPECT_NE(item(QStringLiteral("scanResult:") + light->id()), nullptr);
}

TEST_F(ScanPageTest, TheSettingsButtonStartsTheBluetoothSettingsProgram)
{
    // An empty owner-executable file named blueman-manager is placed in a temporary directory, and
    // PATH is narrowed to that directory. The launcher is replaced to record calls, so exactly one
    // launch of that full path with no arguments is expected.
    QTemporaryDir bin;
    QFile program(QDir(bin.path()).filePath(QStringLiteral("blueman-manager")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    QList<QStringList> started;
    SettingsJump::setLauncherForTesting([&](const QString& executable, const QStringList& arguments) {
        started << (QStringList{executable} + arguments);
        return true;
    });

    central->setStatus(BleCentralStatus::poweredOff);
    open();
    QQuickItem* button = item(QStringLiteral("goToSettingsButton"), item(QStringLiteral("bluetoothOffView")));
    ASSERT_NE(button, nullptr);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    settle();

    // The launcher and PATH are restored before the checks, so later tests run with the real ones.
    SettingsJump::setLauncherForTesting(nullptr);
    qputenv("PATH", path);
    EXPECT_EQ(started, QList<QStringList>{QStringList{program.fileName()}});
}

TEST_F(ScanPageTest, LeavingThePageStopsTheScan)
{
    open();
    ASSERT_TRUE(controller()->isScanning());
    // Destroying the view alone, before the scope is disposed, is enough to stop both the
    // controller's scan and the adapter's.
    view.reset();
    settle();
    EXPECT_FALSE(controller()->isScanning());
    EXPECT_FALSE(adapter->isScanning());
}

} // namespace
