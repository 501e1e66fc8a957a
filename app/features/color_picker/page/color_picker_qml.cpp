/*
 * Gives QML one object through which the picker page reaches its controllers, and registers the
 * page's types under one module. The constructor reads the page, temperature, device-grid and
 * preset-detail controllers from the service registry once and holds them through QPointer, so a
 * destroyed controller reads as null. The two wheels are looked up by tag on each read instead.
 */
#include "features/color_picker/page/color_picker_qml.h"

#include "core/utils/service_registry.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/page/backdrop_blur_item.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/color_picker/page/effect_detail_controller.h"
#include "features/color_picker/page/hue_palette_image.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"

#include <QQmlEngine>

namespace quorvel {

ColorPickerControllers::ColorPickerControllers(QObject* parent) : QObject(parent)
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    m_page = registry.find<ColorPickerController>().get();
    m_temperature = registry.find<ColorTemperatureController>().get();
    m_devices = registry.find<PairedDeviceGridController>().get();
    m_effectDetail = registry.find<EffectDetailController>().get();
}

// The wheels are built when their panel is first shown.
QObject* ColorPickerControllers::standardWheel() const
{
    // This is null until a wheel with this tag is registered. The property is CONSTANT, so QML
    // does not re-read it by itself.
    return ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag).get();
}

QObject* ColorPickerControllers::specialWheel() const
{
    return ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kSpecialWheelTag).get();
}

void registerColorPickerQmlTypes()
{
    // The static flag makes every call after the first do nothing.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const char* uri = "Quorvel.ColorPicker";
    qmlRegisterType<ColorPickerControllers>(uri, 1, 0, "ColorPickerControllers");
    qmlRegisterType<BackdropBlurItem>(uri, 1, 0, "BackdropBlur");
    qmlRegisterType<HuePaletteImage>(uri, 1, 0, "HuePaletteImage");
    // These two can be named as types in QML but not created there; the strings are the error QML
    // reports if it tries.
    qmlRegisterUncreatableType<EffectDetailController>(uri, 1, 0, "EffectDetailController",
                                                       QStringLiteral("The preset route registers it"));
    qmlRegisterUncreatableType<ColorPickerController>(uri, 1, 0, "ColorPickerController",
                                                      QStringLiteral("The picker route registers it"));
}

} // namespace quorvel

#include "moc_color_picker_qml.cpp"
