/*
 * Holds the switch-type page's pending choice and writes it to the light when the page is done.
 * The light comes from the sheet controller set through the controller property. Setting it loads
 * the light's current type as the choice and relays the light's type changes as changed, which
 * re-evaluates hasChanged. done starts the write without waiting and pops the page.
 */
#include "features/settings/device_switch_type_state.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/utils/service_registry.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/setting_write.h"
#include "route/app_navigator.h"

namespace quorvel {

DeviceSwitchTypeState::DeviceSwitchTypeState(QObject* parent) : QObject(parent) {}

BleDevice* DeviceSwitchTypeState::device() const
{
    // Any object that is not a DeviceSettingsController gives no light. The page then shows no
    // change, and done only pops.
    auto* settings = qobject_cast<DeviceSettingsController*>(m_controller.data());
    return settings ? settings->device() : nullptr;
}

void DeviceSwitchTypeState::setController(QObject* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    if (BleDevice* light = device()) {
        m_selected = int(light->switchType().value_or(SwitchType::rockerSwitch));
        // UniqueConnection keeps a repeated set with the same light from relaying each change
        // twice.
        connect(light, &BleDevice::switchTypeChanged, this, &DeviceSwitchTypeState::changed, Qt::UniqueConnection);
    }
    Q_EMIT changed();
}

void DeviceSwitchTypeState::select(int type)
{
    // Any other value is ignored: the choice stays and no signal is sent.
    if (type != int(SwitchType::rockerSwitch) && type != int(SwitchType::pushButton))
        return;
    m_selected = type;
    Q_EMIT changed();
}

bool DeviceSwitchTypeState::hasChanged() const
{
    BleDevice* light = device();
    // A light that has reported no type counts as changed for either choice.
    return light && light->switchType() != std::optional<SwitchType>(SwitchType(m_selected));
}

void DeviceSwitchTypeState::done()
{
    if (BleDevice* light = device()) {
        SettingWrite::start(QStringLiteral("DeviceSwitchTypePage"), QStringLiteral("switchType"),
                            BleDeviceAbilities::updateSwitchType(*light, SwitchType(m_selected)));
    }
    // The page is popped whether or not there was a light to write to.
    if (std::shared_ptr<AppNavigator> navigator = ServiceRegistry::instance().find<AppNavigator>())
        navigator->pop();
}

} // namespace quorvel

#include "moc_device_switch_type_state.cpp"
