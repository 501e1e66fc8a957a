#pragma once

#include "route/app_route.h"

#include <QHash>
#include <QString>

#include <functional>

namespace quorvel {

// Told of every change of the navigator's stack. The base class keeps the
// navigator's own bookkeeping; observers extend it and call it.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const AppRoute& route, const AppRoute* previousRoute);
    virtual void didPop(const AppRoute& route, const AppRoute* previousRoute);

    int pushCount() const { return m_pushCount; }
    int popCount() const { return m_popCount; }

private:
    int m_pushCount = 0;
    int m_popCount = 0;
};

// Called when a route's page comes on screen again or is covered.
struct RouteHandler {
    std::function<void()> onShow;
    std::function<void()> onHide;
    QString owner; // the controller's type, for the log

    QString toString() const { return QStringLiteral("_RouteHandler(") + owner + QLatin1Char(')'); }
};

// Tells the controller of a page when its route is shown or hidden. One
// handler per route name; only the home page registers one.
class RouteVisibilityObserver : public NavigatorObserver {
public:
    static constexpr const char* kHomeRoute = "/home";

    RouteVisibilityObserver();

    void registerHandler(RouteHandler handler);
    void unregisterHandler();
    bool hasHandler(const QString& routeName) const { return m_handlers.contains(routeName); }

    void didPush(const AppRoute& route, const AppRoute* previousRoute) override;
    void didPop(const AppRoute& route, const AppRoute* previousRoute) override;

private:
    void triggerHandler(const AppRoute* route, bool isShow);

    QHash<QString, RouteHandler> m_handlers;
};

} // namespace quorvel
