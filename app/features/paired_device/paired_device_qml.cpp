/*
 * Registers both strip controllers as uncreatable QML types. QML can use their properties and
 * invokables, but only on instances made in C++. The shared widgets are registered first.
 */
#include "features/paired_device/paired_device_qml.h"

#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "shared/widgets/widgets_qml.h"

#include <QQmlEngine>

namespace quorvel {

void registerPairedDeviceQmlTypes()
{
    registerWidgetQmlTypes();
    qmlRegisterUncreatableType<PairedDeviceGridController>("Quorvel.PairedDevice", 1, 0, "PairedDeviceGridController",
                                                           QStringLiteral("Registered by the page's binding"));
    qmlRegisterUncreatableType<EditableDeviceGridController>(
        "Quorvel.PairedDevice", 1, 0, "EditableDeviceGridController", QStringLiteral("Registered by the page's binding"));
}

} // namespace quorvel
