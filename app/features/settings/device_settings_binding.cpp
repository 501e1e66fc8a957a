/*
 * Finds the light a settings route names and registers, in that route's scope, the factories for
 * the controllers its pages use. Each factory wraps its controller in a shared pointer. The
 * deleter of that pointer runs the controller's close step, where the controller has one, and
 * leaves the deletion itself to the event loop. The power-on route runs the sheet's binding before
 * its own.
 */
#include "features/settings/device_settings_binding.h"

#include "core/devices/device_manager.h"
#include "features/settings/device_pow_setting_controller.h"
#include "features/settings/device_power_stats_controller.h"
#include "features/settings/device_settings_controller.h"
#include "log/app_log.h"
#include "route/route_binding_scope.h"

namespace quorvel {

BleDevice* DeviceSettingsBinding::deviceOf(const QVariantMap& arguments)
{
    // An absent or non-string "deviceId" gives an empty id, which returns null without asking the
    // manager.
    const QString id = arguments.value(QStringLiteral("deviceId")).toString();
    return id.isEmpty() ? nullptr : DeviceManager::instance().getDevice(id);
}

bool DeviceSettingsBinding::accepts(const QVariantMap& arguments)
{
    if (deviceOf(arguments))
        return true;
    AppLog::print(QStringLiteral("[DeviceSettingsBinding] no light in the route arguments; not opened"));
    return false;
}

void DeviceSettingsBinding::dependencies(RouteBindingScope& scope)
{
    // With no light nothing is registered. The check in accepts is what keeps such a route from
    // being pushed at all.
    BleDevice* device = deviceOf(scope.arguments);
    if (!device)
        return;
    // The light is held through a QPointer, so a light deleted before the factory runs reaches the
    // constructor as null, and the constructor then starts nothing.
    scope.lazyPut<DeviceSettingsController>([device = QPointer<BleDevice>(device)] {
        // Deleted from the event loop: the sheet may still read it while it leaves.
        return std::shared_ptr<DeviceSettingsController>(new DeviceSettingsController(device),
                                                         [](DeviceSettingsController* c) {
                                                             // onClose cuts the controller's signal watches
                                                             // before the deferred delete, so no handler runs on
                                                             // it in the gap.
                                                             c->onClose();
                                                             c->deleteLater();
                                                         });
    });
}

void DevicePowSettingBinding::dependencies(RouteBindingScope& scope)
{
    scope.lazyPut<DevicePowSettingController>([] {
        std::shared_ptr<DevicePowSettingController> controller(new DevicePowSettingController,
                                                               [](DevicePowSettingController* c) { c->deleteLater(); });
        // onInit runs in the factory, when the controller is built, not when the factory is
        // registered.
        controller->onInit();
        return controller;
    });
}

void DevicePowSettingBinding::routeDependencies(RouteBindingScope& scope)
{
    DeviceSettingsBinding::dependencies(scope);
    dependencies(scope);
}

void DevicePowerStatsBinding::dependencies(RouteBindingScope& scope)
{
    scope.lazyPut<DevicePowerStatsController>([] {
        std::shared_ptr<DevicePowerStatsController> controller(new DevicePowerStatsController,
                                                               [](DevicePowerStatsController* c) {
                                                                   // Closed before its deferred delete, as the sheet's
                                                                   // controller is.
                                                                   c->onClose();
                                                                   c->deleteLater();
                                                               });
        controller->onInit();
        return controller;
    });
}

} // namespace quorvel
