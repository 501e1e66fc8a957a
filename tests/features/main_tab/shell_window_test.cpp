// The application shell in its real window, offscreen: the four tabs, their
// lazy building, the route stack with its visibility notifications, the
// web view route and the toast.
#include "app_library.h"
#include "core/services/app_launch_tracker.h"
#include "core/services/app_toast.h"
#include "core/utils/service_registry.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "main/qml_registration.h"
#include "main_window.h"
#include "main/app_route_table.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "route/route_aware.h"
#include "route/route_visibility_observer.h"
#include "support/eventually.h"
#include "support/locale_guard.h"
#include "support/quick_test_support.h"
#include "support/route_test_support.h"

#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using test::HomeLikeController;

namespace {

// The navigator's route table: the shell's own routes plus "/home" and "/scan" with no page, so
// the tests can push them and watch visibility events.
QList<RoutePage> shellRoutes()
{
    // The shell's table plus two view-less routes standing for the home and
    // scan pages of other features.
    QList<RoutePage> routes = AppRouteTable::routes();
    routes.append({"/home", {}, nullptr});
    routes.append({"/scan", {}, nullptr});
    return routes;
}

// One window for the whole suite, as the application has: the translation
// singleton serves one engine. The tests run in order; each starts on "/".
class ShellWindowTest : public ::testing::Test {
protected:
    // Member order matters. The observer and bookkeeping are declared before the navigator, so
    // they exist when it is built with their pointers, and the navigator is destroyed before them.
    struct Shell {
        MainWindow window;
        std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
        NavigatorObserver bookkeeping;
        AppNavigator navigator{shellRoutes(), {observer.get(), &bookkeeping}};
    };

    // The translations and the en_US locale are set before the QML types are registered and the
    // main QML is loaded, so the first frame already shows the English labels the tests compare
    // with.
    static void SetUpTestSuite()
    {
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));
        registerQmlTypes();
        // Made once and kept in a static pointer. The per-test reference members below bind to it,
        // so they are valid only between SetUpTestSuite and TearDownTestSuite.
        s_shell = new Shell;
        ServiceRegistry::instance().put<RouteVisibilityObserver>(s_shell->observer, {}, true);
        // The shell context is installed before setSource, so the main QML finds the navigator as
        // it loads.
        installShellContext(*s_shell->window.engine(), &s_shell->navigator);
        s_shell->window.setSource(mainQmlUrl());
        s_shell->window.show();
    }

    static void TearDownTestSuite()
    {
        delete s_shell;
        s_shell = nullptr;
        // The registry still holds a shared pointer to the observer after the shell is deleted.
        // The registry reset releases it last.
        ServiceRegistry::instance().reset();
    }

    // Every test starts on "/". The test pops until pop reports failure, then waits up to 5 s for
    // one row, because popped pages stay in the model until their exit animation has run.
    void SetUp() override
    {
        ASSERT_EQ(window.status(), QQuickView::Ready);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        while (navigator.pop()) {
        }
        ASSERT_EVENTUALLY_EQ(navigator.rowCount(), 1, 5000);
    }

    QQuickItem* item(const QString& name) const { return test::findItem(window.rootObject(), name); }

    // A tab page is the "item" property of its slot. The result is null when the slot is missing
    // or the tab has not been built yet, which is how lazy building is checked.
    QQuickItem* tabPage(int index) const
    {
        auto* slot = item(QStringLiteral("tabSlot%1").arg(index));
        return slot ? slot->property("item").value<QQuickItem*>() : nullptr;
    }

    // Clicks at the item's centre in scene coordinates, so the event goes through the window as a
    // real tap would.
    void clickItem(QQuickItem* target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    static inline Shell* s_shell = nullptr;
    MainWindow& window = s_shell->window;
    AppNavigator& navigator = s_shell->navigator;
};

} // namespace

TEST_F(ShellWindowTest, TheWindowHasOneFixedSize)
{
    // Size, minimum and maximum are all 420x780, so the window cannot be resized.
    EXPECT_EQ(window.size(), QSize(420, 780));
    EXPECT_EQ(window.minimumSize(), QSize(420, 780));
    EXPECT_EQ(window.maximumSize(), QSize(420, 780));
    EXPECT_EQ(window.registeredPlugins(), QStringList{"MirelunePlugin"});
    const QImage frame = window.grabWindow();
    // The grabbed frame is in device pixels, so the expected size is scaled by the device pixel
    // ratio.
    EXPECT_EQ(frame.size(), QSize(420, 780) * window.devicePixelRatio());
}

TEST_F(ShellWindowTest, FourTabsEachBuiltOnItsFirstVisitAndKept)
{
    EXPECT_EQ(navigator.currentRoute(), "/");
    ASSERT_TRUE(item("mainTabPage"));
    QStringList labels;
    for (int i = 0; i < 4; ++i)
        labels << item(QStringLiteral("tabLabel%1").arg(i))->property("text").toString();
    EXPECT_EQ(labels, (QStringList{"Home", "Programs", "Rhythm", "Settings"}));

    // Only the first tab is built at start.
    EXPECT_TRUE(tabPage(0));
    EXPECT_FALSE(tabPage(1));
    EXPECT_FALSE(tabPage(2));
    EXPECT_FALSE(tabPage(3));

    clickItem(item("tabItem2"));
    // The QPointer becomes null if the page is destroyed, which lets the test tell a kept page
    // from one built anew.
    const QPointer<QQuickItem> rhythm = tabPage(2);
    ASSERT_TRUE(rhythm);
    EXPECT_TRUE(item("tabSlot2")->isVisible());
    EXPECT_FALSE(item("tabSlot0")->isVisible());
    EXPECT_FALSE(tabPage(1));

    // Going back keeps the page that was built, the same object.
    clickItem(item("tabItem0"));
    EXPECT_TRUE(item("tabSlot0")->isVisible());
    EXPECT_FALSE(item("tabSlot2")->isVisible());
    ASSERT_TRUE(rhythm) << "the page was built anew";
    EXPECT_EQ(tabPage(2), rhythm.data());
    clickItem(item("tabItem2"));
    ASSERT_TRUE(rhythm) << "the page was built anew";
    EXPECT_EQ(tabPage(2), rhythm.data());

    // The launch marks of the shell, in build order.
    QStringList stages;
    for (const LaunchStageRecord& record : AppLaunchTracker::instance().records())
        stages << record.stage;
    // Earlier launch records may exist, so the search starts at the first "my_app_build" and
    // checks it and the next two in order.
    const qsizetype app = stages.indexOf("my_app_build");
    ASSERT_GE(app, 0);
    EXPECT_EQ(stages.mid(app, 3), (QStringList{"my_app_build", "main_tab_init_state", "main_tab_build"}));
}

TEST_F(ShellWindowTest, PushAndPopShowAndHideThePageBelow)
{
    navigator.pushNamed("/home");
    // Created after "/home" is pushed, the controller records route visibility: pushing "/scan"
    // hides it and popping shows it again.
    HomeLikeController home;
    navigator.pushNamed("/scan");
    EXPECT_EQ(home.events, QStringList{"hide"});
    ASSERT_TRUE(item("route:/scan"));

    navigator.pop();
    EXPECT_EQ(home.events, (QStringList{"hide", "show"}));
    // The popped page leaves once its exit animation has run.
    ASSERT_EVENTUALLY(!item("route:/scan"), 5000);
    // After the pop, "/" and "/home" remain, giving two rows.
    EXPECT_EQ(navigator.rowCount(), 2);
    EXPECT_TRUE(item("route:/home")->isVisible());
}

TEST_F(ShellWindowTest, WebViewRouteWithoutParametersShowsAnEmptyPage)
{
    ASSERT_TRUE(navigator.pushNamed("/web-view"));
    auto* page = item("webViewPage");
    ASSERT_TRUE(page);
    EXPECT_EQ(item("webViewTitle")->property("text").toString(), "");
    // With no htmlContent the body is an empty body element.
    EXPECT_TRUE(item("webViewBody")->property("text").toString().contains("<body>\n  \n</body>"));
    EXPECT_FALSE(item("webViewProgress")->isVisible());

    // Its back button pops the route.
    // Once it has slid in, the page below stops drawing.
    ASSERT_EVENTUALLY(!item("route:/")->isVisible(), 5000);
    clickItem(item("webViewBack"));
    EXPECT_EQ(navigator.currentRoute(), "/");
}

TEST_F(ShellWindowTest, WebViewShowsTheRouteContent)
{
    ASSERT_TRUE(navigator.pushNamed("/web-view", {{"title", "Privacy"}, {"htmlContent", "<h1>Policy</h1>"}}));
    EXPECT_EQ(item("webViewTitle")->property("text").toString(), "Privacy");
    EXPECT_TRUE(item("webViewBody")->property("text").toString().contains("<h1>Policy</h1>"));
}

TEST_F(ShellWindowTest, TheWebViewsBackChevronPointsTheWayBackInEitherDirection)
{
    // The guard restores English when it goes out of scope, so later tests on the shared window
    // see English labels.
    const test::LocaleGuard restoreEnglish;
    ASSERT_TRUE(navigator.pushNamed("/web-view", {{"title", "Privacy"}, {"htmlContent", "<h1>Policy</h1>"}}));
    // Once it has slid in, the page below stops drawing.
    ASSERT_EVENTUALLY(!item("route:/")->isVisible(), 5000);
    Translator& translator = Translator::instance();
    struct Case {
        const char16_t* locale;
        bool onTheRightPointingRight;
    };
    for (const Case& c : {Case{u"en_US", false}, Case{u"ar_AE", true}, Case{u"zh_CN", false}}) {
        translator.setLocale(LocaleId::fromName(c.locale));
        QCoreApplication::processEvents();
        const QPointer<QQuickItem> glyph = item(QStringLiteral("webViewBackGlyph"));
        ASSERT_TRUE(glyph);
        // The chevron's tip is the middle of its left edge as drawn.
        const qreal tipX = glyph->mapToScene(QPointF(0, 12)).x();
        const qreal centreX = glyph->mapToScene(QPointF(12, 12)).x();
        const std::string locale = QString::fromUtf16(c.locale).toStdString();
        // For ar_AE the chevron sits in the right half and points right. For en_US and zh_CN it
        // sits left and points left.
        EXPECT_EQ(centreX > window.width() / 2.0, c.onTheRightPointingRight) << locale;
        EXPECT_EQ(tipX > centreX, c.onTheRightPointingRight) << locale;
    }
}

TEST_F(ShellWindowTest, ToastAppearsAtTheBottomAndGoesAway)
{
    showBottomToast("Saved");
    auto* bar = item("toastBar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(item("toastText")->property("text").toString(), "Saved");
    ASSERT_EVENTUALLY(bar->isVisible(), 1000);
    // The toast must first appear within 1 s and then hide by itself within 5 s.
    ASSERT_EVENTUALLY(!bar->isVisible(), 5000);
}

TEST_F(ShellWindowTest, RightToLeftLanguagesMirrorTheTabBar)
{
    const test::LocaleGuard restoreEnglish;
    const auto firstTabCentreX = [this] {
        QQuickItem* tab = item(QStringLiteral("tabItem0"));
        return tab->mapToScene(QPointF(tab->width() / 2, 0)).x();
    };
    // Precondition: in English the first tab lies in the left half of the window.
    ASSERT_LT(firstTabCentreX(), window.width() / 2.0);

    Translator& translator = Translator::instance();
    struct Case {
        const char16_t* locale;
        bool firstTabOnTheRight;
    };
    for (const Case& c : {Case{u"ar_AE", true}, Case{u"he_IL", true}, Case{u"zh_CN", false}, Case{u"en_US", false}}) {
        translator.setLocale(LocaleId::fromName(c.locale));
        QCoreApplication::processEvents();
        EXPECT_EQ(firstTabCentreX() > window.width() / 2.0, c.firstTabOnTheRight)
            << QString::fromUtf16(c.locale).toStdString();
    }
    // The last case set en_US again, so the label is back to English while the guard is still
    // alive.
    EXPECT_EQ(item("tabLabel0")->property("text").toString(), "Home");
}
