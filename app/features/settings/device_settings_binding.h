#pragma once

#include <QVariantMap>

namespace quorvel {

class BleDevice;
class RouteBindingScope;

// The settings sheet's controller for the light named by the route's
// "deviceId"; its routes take no push without a known light.
namespace DeviceSettingsBinding {
BleDevice* deviceOf(const QVariantMap& arguments);
// False, after a log line, when the arguments name no known light.
bool accepts(const QVariantMap& arguments);
void dependencies(RouteBindingScope& scope);
}

// The power-on page's controller; the sheet's controller must be registered.
namespace DevicePowSettingBinding {
void dependencies(RouteBindingScope& scope);
// The "/device-pow-setting" route: the sheet's controller, then this one.
void routeDependencies(RouteBindingScope& scope);
}

namespace DevicePowerStatsBinding {
void dependencies(RouteBindingScope& scope);
}

} // namespace quorvel
