/*
 * Counts pushes and pops in the base observer. RouteVisibilityObserver maps each stack change to
 * show and hide calls on handlers stored by route name. On a push, the new route is shown before
 * the one beneath it is hidden; on a pop, the route coming back is shown before the popped one is
 * hidden.
 */
#include "route/route_visibility_observer.h"

#include "log/app_log.h"

namespace quorvel {

void NavigatorObserver::didPush(const AppRoute&, const AppRoute*)
{
    ++m_pushCount;
}

void NavigatorObserver::didPop(const AppRoute&, const AppRoute*)
{
    ++m_popCount;
}

RouteVisibilityObserver::RouteVisibilityObserver()
{
    AppLog::print(QStringLiteral("[RouteVisibilityObserver] init RouteVisibilityObserver"));
}

void RouteVisibilityObserver::registerHandler(RouteHandler handler)
{
    // Only the home route can hold a handler; a second registration replaces the first.
    const QString route = QString::fromLatin1(kHomeRoute);
    m_handlers.insert(route, std::move(handler));
    AppLog::print(QStringLiteral("[RouteVisibilityObserver] 注册路由: ") + route);
}

void RouteVisibilityObserver::unregisterHandler()
{
    const QString route = QString::fromLatin1(kHomeRoute);
    m_handlers.remove(route);
    AppLog::print(QStringLiteral("[RouteVisibilityObserver] 注销路由: ") + route);
}

void RouteVisibilityObserver::triggerHandler(const AppRoute* route, bool isShow)
{
    // No previous route (the first push) or a nameless one calls nothing.
    if (!route || route->name.isEmpty())
        return;
    const auto it = m_handlers.constFind(route->name);
    if (it == m_handlers.cend())
        return;
    // A handler may unregister itself; keep a copy for the call and the log.
    const RouteHandler handler = it.value();
    if (isShow) {
        if (handler.onShow)
            handler.onShow();
    } else if (handler.onHide) {
        handler.onHide();
    }
    // The log line is written even when the handler lacks the callback for this direction.
    AppLog::print(QStringLiteral("[RouteVisibilityObserver] ") + (isShow ? QStringLiteral("显示") : QStringLiteral("隐藏"))
                  + QStringLiteral("页面: ") + route->name + QLatin1Char(' ') + handler.toString());
}

void RouteVisibilityObserver::didPush(const AppRoute& route, const AppRoute* previousRoute)
{
    triggerHandler(&route, true);
    triggerHandler(previousRoute, false);
    // Every override keeps the base counts by calling through.
    NavigatorObserver::didPush(route, previousRoute);
    AppLog::print(QStringLiteral("[RouteVisibilityObserver] didPush ") + route.toString());
}

void RouteVisibilityObserver::didPop(const AppRoute& route, const AppRoute* previousRoute)
{
    triggerHandler(previousRoute, true);
    triggerHandler(&route, false);
    NavigatorObserver::didPop(route, previousRoute);
    AppLog::print(QStringLiteral("[RouteVisibilityObserver] didPop ") + route.toString());
}

} // namespace quorvel
