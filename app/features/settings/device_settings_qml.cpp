/*
 * Exposes the settings pages' C++ types to QML as one module, and lets a page pick up the
 * controllers its route registered. DeviceSettingsControllers reads the registry only at
 * construction, so it has to be created after the route's bindings ran. Each of its properties
 * follows a controller until that object is deleted, at which point its QPointer turns null. The
 * route-owned controllers are registered as uncreatable, so QML can use them but cannot construct
 * them.
 */
#include "features/settings/device_settings_qml.h"

#include "core/utils/service_registry.h"
#include "features/settings/device_pow_setting_controller.h"
#include "features/settings/device_power_stats_controller.h"
#include "features/settings/device_setting_page_state.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/device_switch_type_state.h"
#include "features/settings/device_time_adjust_state.h"
#include "features/settings/power_stats_chart.h"
#include "features/settings/qr_code_item.h"

#include <QQmlEngine>

namespace quorvel {
namespace {

template <typename T>
QObject* registered()
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    // An unregistered type gives null without calling find. Only the raw pointer is kept, and the
    // object stays owned by its shared pointer.
    return registry.isRegistered<T>() ? registry.find<T>().get() : nullptr;
}

} // namespace

DeviceSettingsControllers::DeviceSettingsControllers(QObject* parent)
    : QObject(parent),
      m_sheet(registered<DeviceSettingsController>()),
      m_powSetting(registered<DevicePowSettingController>()),
      m_powerStats(registered<DevicePowerStatsController>())
{
}

void registerDeviceSettingsQmlTypes()
{
    const char* uri = "Quorvel.DeviceSettings";
    qmlRegisterType<DeviceSettingsControllers>(uri, 1, 0, "DeviceSettingsControllers");
    qmlRegisterType<DeviceSettingPageState>(uri, 1, 0, "DeviceSettingPageState");
    qmlRegisterType<DeviceTimeAdjustState>(uri, 1, 0, "DeviceTimeAdjustState");
    qmlRegisterType<DeviceSwitchTypeState>(uri, 1, 0, "DeviceSwitchTypeState");
    qmlRegisterType<PowerStatsChart>(uri, 1, 0, "PowerStatsChart");
    qmlRegisterType<QrCodeItem>(uri, 1, 0, "QrCodeItem");
    // The reason QML reports when a page tries to create one of the three types below.
    const QString byRoute = QStringLiteral("Registered by its route");
    qmlRegisterUncreatableType<DeviceSettingsController>(uri, 1, 0, "DeviceSettingsController", byRoute);
    qmlRegisterUncreatableType<DevicePowSettingController>(uri, 1, 0, "DevicePowSettingController", byRoute);
    qmlRegisterUncreatableType<DevicePowerStatsController>(uri, 1, 0, "DevicePowerStatsController", byRoute);
}

} // namespace quorvel

#include "moc_device_settings_qml.cpp"
