/*
 * Sets up the colour picker page's controllers for one light, found by the device id in the route
 * arguments. The coordinator is created first, because the page and temperature controllers are
 * built on its pointer. The two wheel controllers are built only when first requested. The page
 * and coordinator are torn down through a deleter that closes them and defers their deletion.
 */
#include "features/color_picker/page/color_picker_binding.h"

#include "core/devices/device_manager.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "log/app_log.h"
#include "route/route_binding_scope.h"

namespace quorvel {
namespace {

// Controllers are deleted from the event loop: the page may still read
// them while it leaves.
template <typename T>
std::shared_ptr<T> pageScoped(T* controller)
{
    // Runs when the last shared pointer goes: onClose first, then deletion from the event loop.
    return std::shared_ptr<T>(controller, [](T* c) {
        c->onClose();
        c->deleteLater();
    });
}

std::shared_ptr<ColorWheelViewController> wheel(const std::shared_ptr<ColorPickerCoordinatorController>& coordinator,
                                                PalettePresentationMode mode, PaletteSessionVM* session)
{
    auto controller = pageScoped(new ColorWheelViewController(coordinator.get(), mode, session));
    controller->onInit();
    return controller;
}

} // namespace

QVariantMap ColorPickerBinding::arguments(const BleDevice& device)
{
    // The route carries only the device id; dependencies looks the light up again from it.
    return {{kDeviceId, device.id()}};
}

void ColorPickerBinding::dependencies(RouteBindingScope& scope)
{
    const QString id = scope.arguments.value(kDeviceId).toString();
    // A device manager that is not yet initialised is treated the same as an unknown id.
    BleDevice* light = DeviceManager::instance().isInitialized() ? DeviceManager::instance().getDevice(id) : nullptr;
    if (!light) {
        AppLog::print(QStringLiteral("[ColorPickerBinding] No light for the colour picker: \"") + id
                      + QStringLiteral("\"; the page is not opened"));
        // Refusing before any put leaves the scope with nothing registered.
        scope.refuse();
        return;
    }
    scope.lazyPut<PairedDeviceGridController>([] {
        // The grid controller is only deleted later; unlike the page's controllers, it gets no
        // onClose.
        return std::shared_ptr<PairedDeviceGridController>(new PairedDeviceGridController,
                                                           [](PairedDeviceGridController* c) { c->deleteLater(); });
    });

    auto coordinator = pageScoped(new ColorPickerCoordinatorController(light));
    coordinator->onInit();
    scope.put(coordinator);

    auto page = pageScoped(new ColorPickerController(coordinator.get(),
                                                     ServiceRegistry::instance().find<EffectPresetRepository>()));
    page->onInit();
    scope.put(page);

    auto temperature = pageScoped(new ColorTemperatureController(coordinator.get()));
    temperature->onInit();
    scope.put(temperature);

    // The factories hold the coordinator's shared pointer, keeping it alive as long as they exist.
    // Each wheel gets its own session and tag.
    scope.lazyPut<ColorWheelViewController>(
        [coordinator] { return wheel(coordinator, PalettePresentationMode::standard, coordinator->standardSession()); },
        ColorPickerController::kStandardWheelTag);
    scope.lazyPut<ColorWheelViewController>(
        [coordinator] { return wheel(coordinator, PalettePresentationMode::special, coordinator->specialSession()); },
        ColorPickerController::kSpecialWheelTag);

    // Runs last, once every controller is registered, and reapplies the page's current mode.
    page->selectPageMode(page->pageMode(), true);
}

} // namespace quorvel
