#pragma once

#include "route/app_route.h"

#include <QList>

namespace quorvel {

// Routes of one light's settings; each takes the light's "deviceId" and
// refuses a push without a known light.
namespace SettingsRoutes {
inline constexpr const char* kDeviceSetting = "/device-setting";
inline constexpr const char* kDeviceTimeAdjust = "/device-time-adjust";
inline constexpr const char* kDevicePowSetting = "/device-pow-setting";

QList<RoutePage> routes();
// A page of this folder in the App's QML module.
QUrl view(const char* file);
} // namespace SettingsRoutes

} // namespace quorvel
