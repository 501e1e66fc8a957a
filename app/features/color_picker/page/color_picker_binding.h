#pragma once

#include <QString>
#include <QVariantMap>

namespace quorvel {

class BleDevice;
class RouteBindingScope;

// What the route "/color-picker" registers for its page: the page
// coordinator of the light, the page controller, the temperature controller
// and the two tagged wheel controllers (and the lights strip's controller
// when no page registered one). The light comes as its id and is looked up
// in the device registry; a push without a known light is refused.
namespace ColorPickerBinding {
inline const QString kDeviceId = QStringLiteral("deviceId");

QVariantMap arguments(const BleDevice& device);
void dependencies(RouteBindingScope& scope);
} // namespace ColorPickerBinding

} // namespace quorvel
