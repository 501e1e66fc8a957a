/*
 * Hooks a controller's show and hide callbacks into the registry's RouteVisibilityObserver and
 * removes them again.
 */
#include "route/route_aware.h"

#include "core/utils/service_registry.h"
#include "log/app_log.h"
#include "route/route_visibility_observer.h"

namespace quorvel {

void RouteAware::attachRouteObserver(const QString& typeName)
{
    auto observer = ServiceRegistry::instance().get<RouteVisibilityObserver>();
    // The handler is filed under the home route whatever typeName is; the lambdas hold this, so
    // detach comes before destruction.
    observer->registerHandler({[this] { onPageShow(); }, [this] { onPageHide(); }, typeName});
    AppLog::print(QStringLiteral("[RouteAwareMixin] 注册控制器: ") + typeName);
}

void RouteAware::detachRouteObserver(const QString& typeName)
{
    auto observer = ServiceRegistry::instance().get<RouteVisibilityObserver>();
    observer->unregisterHandler();
    AppLog::print(QStringLiteral("[RouteAwareMixin] 注销控制器: ") + typeName);
}

} // namespace quorvel
