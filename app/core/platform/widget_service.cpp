/*
 * Desktop WidgetService: one lazily created instance whose tasks finish immediately; widget
 * support is always reported false and forms are discarded.
 */
#include "core/platform/widget_service.h"

namespace quorvel {

WidgetService& WidgetService::instance()
{
    static WidgetService* service = new WidgetService;
    return *service;
}

QCoro::Task<> WidgetService::init()
{
    co_return;
}

QCoro::Task<bool> WidgetService::checkWidgetSupport()
{
    co_return false;
}

QCoro::Task<> WidgetService::saveOhosWidgetForm(const HarmonyWidgetForm&)
{
    co_return;
}

} // namespace quorvel
