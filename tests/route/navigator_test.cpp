/*
 * Tests AppNavigator's route stack together with the RouteVisibilityObserver and the
 * ServiceRegistry. A push or pop goes through the navigator to its observers: the visibility
 * observer tells a registered controller such as HomeLikeController when its page is hidden or
 * shown, and NavigatorObserver counts the pushes and pops. A route's binding scope puts services
 * into the registry that go away when the route is popped. The navigator is also a list model: a
 * popped page stays as a leaving row until finishLeave, and settle marks a page's entry as
 * finished, which changes coverage and whether a repeated push is dropped.
 */
#include "core/utils/service_registry.h"
#include "main/app_route_table.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "route/route_aware.h"
#include "route/route_visibility_observer.h"
#include "support/log_capture.h"
#include "support/eventually.h"
#include "support/route_test_support.h"

#include <QSignalSpy>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace quorvel;
using test::HomeLikeController;

namespace {

// Counts live instances, so a test can see when the route's binding scope lets go of the lazily
// made controller.
struct ScanController {
    static inline int alive = 0;
    ScanController() { ++alive; }
    ~ScanController() { --alive; }
};

class NavigatorTest : public ::testing::Test {
protected:
    // The registry is reset both here and in TearDown, so registrations made by a route binding or
    // by a test cannot reach the next test.
    void SetUp() override
    {
        ServiceRegistry::instance().reset();
        // HomeLikeController needs this registration before it is built; the registration test
        // removes it with the same arguments and then sees construction throw.
        ServiceRegistry::instance().put<RouteVisibilityObserver>(observer, {}, true);
    }
    void TearDown() override
    {
        ServiceRegistry::instance().reset();
    }

    // Only "/scan" has a binding callback, and only "/device-setting" opens as a transparent
    // bottom sheet, which leaves the page under it in view.
    QList<RoutePage> routes{
        {"/", {}, nullptr},
        {"/home", {}, nullptr},
        {"/scan", {}, [](RouteBindingScope& scope) {
             // The factory runs when the service is first looked up, not when the route is pushed.
             scope.lazyPut<ScanController>([] { return std::make_shared<ScanController>(); });
         }},
        {"/device-setting", {}, nullptr, RouteTransition::transparentBottomSheet},
    };
    std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
    NavigatorObserver bookkeeping;
    // Members are built in declaration order, so routes, observer and bookkeeping already exist
    // when the navigator takes them.
    AppNavigator navigator{routes, {observer.get(), &bookkeeping}};
    test::LogCapture logs;
};

QStringList names(const QList<AppRoute>& stack)
{
    QStringList result;
    for (const AppRoute& route : stack)
        result << route.name;
    return result;
}

} // namespace

TEST_F(NavigatorTest, PushAndPopTellTheHomeControllerWhenItIsHiddenAndShown)
{
    ASSERT_TRUE(navigator.pushNamed("/"));
    ASSERT_TRUE(navigator.pushNamed("/home"));
    HomeLikeController controller;
    // Clearing here keeps the registration lines out, so the comparison below holds only the lines
    // of the scan push and pop.
    logs.lines.clear();

    ASSERT_TRUE(navigator.pushNamed("/scan"));
    EXPECT_EQ(controller.events, QStringList{"hide"});
    EXPECT_TRUE(navigator.pop());
    EXPECT_EQ(controller.events, (QStringList{"hide", "show"})) << "shown once when uncovered";
    EXPECT_EQ(logs.lines, (QStringList{
                         "[RouteVisibilityObserver] 隐藏页面: /home _RouteHandler(HomeLikeController)",
                         "[RouteVisibilityObserver] didPush Route(/scan)",
                         "[RouteVisibilityObserver] 显示页面: /home _RouteHandler(HomeLikeController)",
                         "[RouteVisibilityObserver] didPop Route(/scan)",
                     }));
    // All three pushes count, including "/" and "/home" made before the controller existed.
    EXPECT_EQ(bookkeeping.pushCount(), 3);
    EXPECT_EQ(bookkeeping.popCount(), 1);

    // Routes over "/" do not involve "/home".
    EXPECT_TRUE(navigator.pop());
    // Popping "/home" itself hides it; its controller reacts again only when "/home" is covered or
    // uncovered.
    EXPECT_EQ(controller.events, (QStringList{"hide", "show", "hide"}));
    navigator.pushNamed("/scan");
    navigator.pop();
    EXPECT_EQ(controller.events.size(), 3);
}

TEST_F(NavigatorTest, ControllerRegistersAndUnregistersItsHandler)
{
    {
        HomeLikeController controller;
        EXPECT_TRUE(observer->hasHandler("/home"));
    }
    EXPECT_FALSE(observer->hasHandler("/home"));
    EXPECT_EQ(logs.lines, (QStringList{
                         "[RouteVisibilityObserver] 注册路由: /home",
                         "[RouteAwareMixin] 注册控制器: HomeLikeController",
                         "[RouteVisibilityObserver] 注销路由: /home",
                         "[RouteAwareMixin] 注销控制器: HomeLikeController",
                     }));
    ServiceRegistry::instance().remove<RouteVisibilityObserver>({}, true);
    EXPECT_THROW(HomeLikeController(), std::logic_error) << "the observer must be registered first";
}

TEST_F(NavigatorTest, BindingsLiveAsLongAsTheirRoute)
{
    navigator.pushNamed("/");
    navigator.pushNamed("/scan");
    auto controller = ServiceRegistry::instance().find<ScanController>();
    ASSERT_TRUE(controller);
    // Dropping the test's reference leaves the registry's, so one instance is still alive until
    // the pop.
    controller.reset();
    EXPECT_EQ(ScanController::alive, 1);
    navigator.pop();
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ScanController>());
    EXPECT_EQ(ScanController::alive, 0);

    // A registration made before the route belongs to its first owner.
    auto own = std::make_shared<ScanController>();
    ServiceRegistry::instance().put<ScanController>(own);
    navigator.pushNamed("/scan");
    navigator.pop();
    EXPECT_EQ(ServiceRegistry::instance().find<ScanController>(), own);
}

TEST_F(NavigatorTest, StackRowsAndCoverage)
{
    QSignalSpy changed(&navigator, &AppNavigator::currentRouteChanged);
    EXPECT_FALSE(navigator.pushNamed("/nowhere"));
    EXPECT_EQ(logs.lines, QStringList{"[AppNavigator] Unknown route: /nowhere"});
    navigator.pushNamed("/");
    EXPECT_FALSE(navigator.pop()) << "the initial route stays";
    navigator.pushNamed("/scan", {{"id", 7}});
    navigator.pushNamed("/device-setting");
    EXPECT_EQ(names(navigator.stack()), (QStringList{"/", "/scan", "/device-setting"}));
    EXPECT_EQ(navigator.currentRoute(), "/device-setting");
    EXPECT_EQ(navigator.data(navigator.index(1), AppNavigator::ArgumentsRole).toMap().value("id"), 7);
    EXPECT_TRUE(navigator.data(navigator.index(2), AppNavigator::SheetRole).toBool());

    // Once the pages are in, the page under the sheet stays in view; the one
    // under that full page does not.
    for (const AppRoute& route : navigator.stack())
        navigator.settle(route.id);
    auto covered = [&](int row) { return navigator.data(navigator.index(row), AppNavigator::CoveredRole).toBool(); };
    EXPECT_TRUE(covered(0));
    EXPECT_FALSE(covered(1));

    // A popped page stays as a leaving row until its exit has finished.
    navigator.pop();
    navigator.pop();
    EXPECT_EQ(navigator.currentRoute(), "/");
    // Both popped pages stay as leaving rows beside "/", which gives three rows.
    EXPECT_EQ(navigator.rowCount(), 3);
    EXPECT_FALSE(covered(0)) << "the page coming back draws during the exit";
    const int leavingId = navigator.data(navigator.index(1), AppNavigator::RouteIdRole).toInt();
    navigator.finishLeave(leavingId);
    EXPECT_EQ(navigator.rowCount(), 2);
    // Three accepted pushes and two pops make five changes; the unknown route, the refused pop and
    // finishLeave add none.
    EXPECT_EQ(changed.count(), 5);
}

// The second click of a double click pushes the route again while its page
// is still coming in: that push is dropped (no second page, no second
// binding), a caller waiting on it waits for the page already there, and a
// different route still goes on top. Once the page is in, the same route
// can be pushed again.
TEST_F(NavigatorTest, ARepeatedPushWhileThePageComesInIsDropped)
{
    navigator.pushNamed("/");
    ASSERT_TRUE(navigator.pushNamed("/scan"));
    // The second push reports success but adds no page, because the "/scan" on top has not
    // settled.
    EXPECT_TRUE(navigator.pushNamed("/scan")) << "the route is shown";
    bool closed = false;
    // pushNamedAndWait on the route that is still coming in joins the page already there, so the
    // task finishes when that page closes.
    auto waitForScan = [](AppNavigator& on, bool& done) -> QCoro::Task<> {
        auto waiting = on.pushNamedAndWait(QStringLiteral("/scan"));
        co_await waiting;
        done = true;
    };
    QCoro::Task<> watching = waitForScan(navigator, closed);
    EXPECT_EQ(names(navigator.stack()), (QStringList{"/", "/scan"}));
    EXPECT_EQ(bookkeeping.pushCount(), 2);
    EXPECT_TRUE(logs.lines.contains("[AppNavigator] Dropped a repeated push of /scan"));

    ASSERT_TRUE(navigator.pushNamed("/device-setting"));
    EXPECT_EQ(names(navigator.stack()), (QStringList{"/", "/scan", "/device-setting"}));
    // Popping the sheet above does not finish the wait; only the joined "/scan" page closing does.
    navigator.pop();
    EXPECT_FALSE(closed);
    navigator.pop();
    ASSERT_TRUE(test::waitUntil([&] { return closed; }, 2000)) << "told when the page it joined closed";

    navigator.pushNamed("/scan");
    // Once the new page has settled, the same route is accepted again and a second "/scan" goes on
    // top.
    navigator.settle(navigator.stack().last().id);
    ASSERT_TRUE(navigator.pushNamed("/scan"));
    EXPECT_EQ(names(navigator.stack()), (QStringList{"/", "/scan", "/scan"}));
}

// Each page settles alone: the page below finishing its entry does not end
// the entry of a page pushed over it, which still drops a double click's
// second push and leaves the page below in view while it slides in.
TEST_F(NavigatorTest, APageThatHasComeInSettlesOnlyItself)
{
    auto covered = [&](int row) { return navigator.data(navigator.index(row), AppNavigator::CoveredRole).toBool(); };
    navigator.pushNamed("/");
    navigator.settle(navigator.stack().last().id);
    ASSERT_TRUE(navigator.pushNamed("/scan"));
    const int scan = navigator.stack().last().id;
    ASSERT_TRUE(navigator.pushNamed("/device-setting"));
    // A repeated route is dropped only when it is the route on top, so "/scan" goes over the
    // sheet.
    ASSERT_TRUE(navigator.pushNamed("/scan"));
    const int over = navigator.stack().last().id;

    // Settling the lower "/scan" leaves the upper one, still coming in, unsettled.
    navigator.settle(scan);
    EXPECT_TRUE(navigator.pushNamed("/scan"));
    EXPECT_EQ(names(navigator.stack()), (QStringList{"/", "/scan", "/device-setting", "/scan"}))
        << "the second click on the page still coming in is dropped";
    EXPECT_TRUE(covered(0));
    EXPECT_FALSE(covered(1)) << "the page sliding in does not hide the one it slides over";

    // When the upper page has settled, the lower "/scan" is covered and the repeated push is
    // accepted, giving five rows.
    navigator.settle(over);
    EXPECT_TRUE(covered(1));
    ASSERT_TRUE(navigator.pushNamed("/scan"));
    EXPECT_EQ(navigator.rowCount(), 5);
}

TEST(AppRoutes, TheInitialRouteAndTheWebViewAreRouted)
{
    ASSERT_TRUE(AppRouteTable::find("/"));
    EXPECT_EQ(AppRouteTable::find("/")->page, QUrl("qrc:/qt/qml/Quorvel/MainTabPage.qml"));
    ASSERT_TRUE(AppRouteTable::find("/web-view"));
    // The first route in the table is the initial one.
    EXPECT_EQ(AppRouteTable::routes().first().name, "/");
}
