/*
 * Shared helpers for the room views: the room registry, one room as a QVariantMap, and route
 * pushing through the navigator found in the ServiceRegistry.
 */
#include "features/scene/area_pages.h"

#include "core/registries/area_manager.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

namespace quorvel {

AreaManager& AreaPages::manager()
{
    return AreaManager::current();
}

QVariantMap AreaPages::toMap(const AreaModel& area, int deviceCount)
{
    return {
        {QStringLiteral("id"), area.id},
        {QStringLiteral("name"), area.name},
        {QStringLiteral("iconKey"), area.iconKey},
        {QStringLiteral("glyph"), area.iconData()},
        {QStringLiteral("activeRhythmMode"), area.activeRhythmMode},
        {QStringLiteral("brightness"), area.brightness},
        {QStringLiteral("deviceCount"), deviceCount},
    };
}

bool AreaPages::push(const QString& route, const QVariantMap& arguments)
{
    auto navigator = ServiceRegistry::instance().find<AppNavigator>();
    // Without a navigator the push is logged and reported as not done.
    if (!navigator) {
        AppLog::print(QStringLiteral("[AreaPages] No navigator for ") + route);
        return false;
    }
    return navigator->pushNamed(route, arguments);
}

} // namespace quorvel
