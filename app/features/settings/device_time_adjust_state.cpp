/*
 * Holds the fade-in and fade-out times edited on the time-adjust page, seeded from the light of
 * the sheet controller. step moves either value within 0 to kMaxFadeTime. done writes only the
 * values that differ from the light, turn-on time first, stops at the first failed write, and pops
 * the page only when every write succeeded.
 */
#include "features/settings/device_time_adjust_state.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/utils/service_registry.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/setting_write.h"
#include "route/app_navigator.h"

#include <algorithm>

namespace quorvel {

DeviceTimeAdjustState::DeviceTimeAdjustState(QObject* parent) : QObject(parent) {}

BleDevice* DeviceTimeAdjustState::device() const
{
    auto* settings = qobject_cast<DeviceSettingsController*>(m_controller.data());
    return settings ? settings->device() : nullptr;
}

void DeviceTimeAdjustState::setController(QObject* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    if (BleDevice* light = device()) {
        // The values are copied once. A later fadeTimesChanged only re-evaluates hasChanged and
        // leaves the user's edits alone.
        m_open = light->turnOnFadeTime();
        m_close = light->turnOffFadeTime();
        connect(light, &BleDevice::fadeTimesChanged, this, &DeviceTimeAdjustState::changed, Qt::UniqueConnection);
    }
    Q_EMIT changed();
}

bool DeviceTimeAdjustState::hasChanged() const
{
    BleDevice* light = device();
    return light && (m_open != light->turnOnFadeTime() || m_close != light->turnOffFadeTime());
}

void DeviceTimeAdjustState::step(bool turnOn, int delta)
{
    int& value = turnOn ? m_open : m_close;
    // Example: a value of 5 with delta -10 becomes 0. Anything above kMaxFadeTime is held at
    // kMaxFadeTime.
    value = std::clamp(value + delta, 0, kMaxFadeTime);
    Q_EMIT changed();
}

QCoro::Task<bool> DeviceTimeAdjustState::done()
{
    QPointer<DeviceTimeAdjustState> self(this);
    QPointer<BleDevice> light = device();
    if (!light)
        co_return false;
    // Copied before the first await, so edits made while a write is in flight do not change what
    // the second write sends.
    const int open = m_open;
    const int close = m_close;
    if (open != light->turnOnFadeTime()) {
        QCoro::Task<bool> writing = SettingWrite::run(QStringLiteral("DeviceTimeAdjustPage"), QStringLiteral("lightFadeTime"),
                                                      BleDeviceAbilities::updateLightGradualTime(*light, true, open));
        // A failed turn-on write ends here: the turn-off time is not sent and the page stays open.
        if (!co_await writing)
            co_return false;
    }
    // Rechecked because the light may have gone during the first write.
    if (light && close != light->turnOffFadeTime()) {
        QCoro::Task<bool> writing = SettingWrite::run(QStringLiteral("DeviceTimeAdjustPage"), QStringLiteral("lightFadeTime"),
                                                      BleDeviceAbilities::updateLightGradualTime(*light, false, close));
        if (!co_await writing)
            co_return false;
    }
    // The pop is skipped when the page state was deleted during the writes.
    if (self) {
        if (std::shared_ptr<AppNavigator> navigator = ServiceRegistry::instance().find<AppNavigator>())
            navigator->pop();
    }
    co_return true;
}

void DeviceTimeAdjustState::save()
{
    // The task is dropped. It starts eagerly, so the writes still run, but QML gets no result.
    done();
}

} // namespace quorvel

#include "moc_device_time_adjust_state.cpp"
