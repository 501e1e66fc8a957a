/*
 * Registers the temperature panel's view and picture items with QML under one module, at most once
 * per process.
 */
#include "features/color_picker/temperature/temperature_qml.h"

#include "features/color_picker/temperature/color_temperature_view.h"
#include "features/color_picker/temperature/temperature_pictures.h"

#include <QQmlEngine>

namespace quorvel {

void registerTemperatureQmlTypes()
{
    // The static flag makes repeat calls do nothing, so types are not registered twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const char* uri = "Quorvel.ColorWheel";
    qmlRegisterType<ColorTemperatureView>(uri, 1, 0, "ColorTemperatureView");
    qmlRegisterType<TemperatureVectorWheel>(uri, 1, 0, "TemperatureVectorWheel");
    qmlRegisterType<TemperatureVectorBackground>(uri, 1, 0, "TemperatureVectorBackground");
    qmlRegisterType<TemperatureNativeBackground>(uri, 1, 0, "TemperatureNativeBackground");
}

} // namespace quorvel
