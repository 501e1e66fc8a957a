/*
 * Lists the three settings pages with their QML files, dependency providers and transitions. All
 * three use DeviceSettingsBinding::accepts to decide whether a push goes ahead.
 */
#include "features/settings/settings_routes.h"

#include "features/settings/device_settings_binding.h"

namespace quorvel {
QUrl SettingsRoutes::view(const char* file)
{
    // For example, "DeviceSettingPage.qml" becomes a resource URL under the module's qrc prefix.
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/") + QString::fromLatin1(file));
}

QList<RoutePage> SettingsRoutes::routes()
{
    return {
        {QString::fromLatin1(kDeviceSetting), view("DeviceSettingPage.qml"), &DeviceSettingsBinding::dependencies,
         RouteTransition::transparentBottomSheet, &DeviceSettingsBinding::accepts},
        {QString::fromLatin1(kDeviceTimeAdjust), view("DeviceTimeAdjustPage.qml"), &DeviceSettingsBinding::dependencies,
         RouteTransition::standard, &DeviceSettingsBinding::accepts},
        {QString::fromLatin1(kDevicePowSetting), view("DevicePowSettingPage.qml"),
         &DevicePowSettingBinding::routeDependencies, RouteTransition::standard, &DeviceSettingsBinding::accepts},
    };
}

} // namespace quorvel
