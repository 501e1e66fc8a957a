/*
 * Holds the power-on choice for the light of the device settings sheet, found through
 * DeviceSettingsController at construction. onInit copies the light's present settings, and
 * updateOption replaces the choice. save then sends the choice over the light link only when its
 * option differs, and leaves the page after sending or when nothing changed.
 */
#include "features/settings/device_pow_setting_controller.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/ble_exceptions.h"
#include "core/services/app_snackbar.h"
#include "core/utils/service_registry.h"
#include "features/settings/device_settings_controller.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "route/app_navigator.h"

#include <exception>

namespace quorvel {

DevicePowSettingController::DevicePowSettingController(QObject* parent)
    : QObject(parent), m_settings(DeviceSettingsController::find())
{
}

BleDevice* DevicePowSettingController::device() const
{
    return m_settings ? m_settings->device() : nullptr;
}

void DevicePowSettingController::onInit()
{
    if (BleDevice* light = device())
        m_selectedSettings = light->powerOnSettings();
    Q_EMIT selectionChanged();
}

bool DevicePowSettingController::hasChanged() const
{
    BleDevice* light = device();
    // Only the option is compared, so a light with the same option but a different brightness
    // reports no change; with no light it is false.
    return light && m_selectedSettings.option != light->powerOnSettings().option;
}

void DevicePowSettingController::updateOption(int option)
{
    // Values outside 0..custom are ignored without a signal.
    if (option < 0 || option > int(PowerOnOption::custom))
        return;
    // The other fields always reset to fixed defaults, e.g. updateOption(1) gives option 1 with
    // brightness 255, 6500 K and no colour point.
    m_selectedSettings = PowerOnSettings{PowerOnOption(option), 255, 6500, std::nullopt, std::nullopt};
    Q_EMIT selectionChanged();
}

QCoro::Task<> DevicePowSettingController::saveSettings()
{
    QPointer<DevicePowSettingController> self(this);
    // A missing light or a failed send skips the navigator pop and shows the snackbar instead.
    try {
        BleDevice* light = device();
        if (!light)
            throw std::runtime_error("no light");
        if (hasChanged()) {
            QCoro::Task<> sending = BleDeviceAbilities::updatePowerSetting(*light, m_selectedSettings);
            co_await sending;
        }
        if (std::shared_ptr<AppNavigator> navigator = ServiceRegistry::instance().find<AppNavigator>())
            navigator->pop();
    } catch (...) {
        const QString error = describeError(std::current_exception());
        AppLog::print(QStringLiteral("[DevicePowSettingController] saveSettings failed: ") + error);
        // The light link put the previous choice back; the page keeps "done".
        AppSnackbar::instance().show(quorvel::tr(QStringLiteral("power")), error);
    }
    // Emitted on success and failure alike, so hasChanged is reread against the light's settings;
    // the guard covers the controller going during the send.
    if (self)
        Q_EMIT selectionChanged();
}

void DevicePowSettingController::save()
{
    // Not awaited; every error is caught inside saveSettings.
    saveSettings();
}

} // namespace quorvel

#include "moc_device_pow_setting_controller.cpp"
