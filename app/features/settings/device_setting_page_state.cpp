/*
 * Exposes one light's settings-page facts to QML once the page hands it a
 * DeviceSettingsController. setController takes the light from that controller, connects its
 * change signals to the page's own and re-emits every signal, so each property is read again for
 * the new light. The getters read the light directly and give empty text, false or -1 when there
 * is no light or the value is not known. rename and setStripLength write through SettingWrite, and
 * the open methods push sub-pages carrying the light's id.
 */
#include "features/settings/device_setting_page_state.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/device_power_stats.h"
#include "core/ble/strip_length.h"
#include "core/devices/device_manager.h"
#include "core/utils/service_registry.h"
#include "features/settings/device_settings_binding.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/setting_write.h"
#include "l10n/shown_numbers.h"
#include "features/settings/settings_routes.h"
#include "route/app_navigator.h"

namespace quorvel {

DeviceSettingPageState::DeviceSettingPageState(QObject* parent) : QObject(parent) {}

QObject* DeviceSettingPageState::controllerObject() const
{
    return m_controller;
}

void DeviceSettingPageState::setController(QObject* controller)
{
    // An object that is not a DeviceSettingsController casts to null and clears the page's light.
    auto* settings = qobject_cast<DeviceSettingsController*>(controller);
    // Setting the same controller again keeps the connections and emits nothing.
    if (m_controller == settings)
        return;
    // The previous light's connections go first, otherwise its signals would keep reaching this
    // page after the switch.
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    m_controller = settings;
    // The light is taken once here; another light is followed only through another setController
    // call.
    m_device = settings ? settings->device() : nullptr;
    if (BleDevice* light = m_device) {
        m_watches = {
            connect(light, &BleDevice::deviceInfoChanged, this, &DeviceSettingPageState::infoChanged),
            connect(light, &BleDevice::bootInfoChanged, this, &DeviceSettingPageState::infoChanged),
            connect(light, &BleDevice::updateModelChanged, this, &DeviceSettingPageState::updateChanged),
            connect(light, &BleDevice::switchTypeChanged, this, &DeviceSettingPageState::switchTypeChanged),
            connect(light->lightStripLength(), &DeviceLightStripLength::totalLengthChanged, this,
                    &DeviceSettingPageState::stripLengthChanged),
            connect(light, &BleDevice::zigbeeSnChanged, this, &DeviceSettingPageState::codesChanged),
            connect(light, &BleDevice::matterPairingCodeChanged, this, &DeviceSettingPageState::codesChanged),
            connect(light, &BleDevice::matterQrCodeChanged, this, &DeviceSettingPageState::codesChanged),
        };
    }
    // Every signal is emitted even without a light, so QML bindings drop the previous light's
    // values.
    Q_EMIT deviceChanged();
    Q_EMIT infoChanged();
    Q_EMIT updateChanged();
    Q_EMIT switchTypeChanged();
    Q_EMIT stripLengthChanged();
    Q_EMIT codesChanged();
}

QStringList DeviceSettingPageState::infoValues() const
{
    const BleDevice* light = m_device;
    const std::optional<DeviceInfo> info = light ? light->deviceInfo() : std::nullopt;
    const std::optional<DeviceInfo> boot = light ? light->bootInfo() : std::nullopt;
    // Five entries in fixed order: model, hardware version, boot software version, software
    // version and firmware type name; a missing record leaves empty strings so the positions never
    // shift.
    return {
        info ? info->modelNumber : QString(),
        info ? QString::number(info->hardwareVersion) : QString(),
        boot ? QString::number(boot->softwareVersion) : QString(),
        info ? QString::number(info->softwareVersion) : QString(),
        info ? FirmwareTypes::name(info->firmwareType) : QString(),
    };
}

bool DeviceSettingPageState::hasVersionRecord() const
{
    return m_device && m_device->deviceInfo().has_value();
}

bool DeviceSettingPageState::isMatter() const
{
    // hasVersionRecord runs first, so deviceInfo is dereferenced only when it holds a value.
    return hasVersionRecord() && m_device->deviceInfo()->firmwareType == FirmwareType::matter;
}

bool DeviceSettingPageState::hasUpdate() const
{
    return m_device && m_device->updateModel().has_value();
}

QString DeviceSettingPageState::updateVersion() const
{
    return hasUpdate() ? QString::number(m_device->updateModel()->firmware.version) : QString();
}

QString DeviceSettingPageState::updateRemarks() const
{
    return hasUpdate() ? m_device->updateModel()->firmware.remarks : QString();
}

bool DeviceSettingPageState::switchTypeKnown() const
{
    return m_device && m_device->switchType().has_value();
}

int DeviceSettingPageState::stripLength() const
{
    // -1 stands for no light, as a length the light reports is read straight through.
    return m_device ? m_device->lightStripLength()->totalLength() : -1;
}

QString DeviceSettingPageState::pairingCode() const
{
    // An unknown code reads as empty text, as does no light.
    return m_device ? m_device->matterPairingCode().value_or(QString()) : QString();
}

QString DeviceSettingPageState::qrText() const
{
    return m_device ? m_device->matterQrCode().value_or(QString()) : QString();
}

QString DeviceSettingPageState::serialCode() const
{
    return m_device ? m_device->zigbeeSn().value_or(QString()) : QString();
}

QString DeviceSettingPageState::lengthText(int units)
{
    // Units become centimetres as units × kStripLengthUnitMetres × 100, shown with one decimal and
    // a " cm" suffix.
    return ShownNumbers::decimal(units * kStripLengthUnitMetres * 100.0, 1) + QStringLiteral(" cm");
}

void DeviceSettingPageState::rename(const QString& name)
{
    BleDevice* light = m_device;
    if (!light)
        return;
    const QString previous = light->name();
    // The new name is set first so the page shows it at once; the coroutine below only undoes it.
    light->setName(name);
    // A refused write (a full disk) puts the old name back and tells the
    // user, as a refused setting does; the new name is never shown as kept.
    [](QPointer<BleDevice> light, QString previous, QString attempted) -> QCoro::Task<> {
        QCoro::Task<> storing = DeviceManager::instance().updateDevice(light);
        QCoro::Task<bool> checked = SettingWrite::run(QStringLiteral("DeviceSettingPage"),
                                                      QStringLiteral("modifierDeviceName"), std::move(storing));
        const bool stored = co_await checked;
        // The old name returns only if the write failed and the light still carries the attempted
        // name, so a later rename made during the write is kept.
        if (!stored && light && light->name() == attempted)
            light->setName(previous);
    }(light, previous, name);
}

void DeviceSettingPageState::setStripLength(int units)
{
    if (BleDevice* light = m_device) {
        // Started without waiting; SettingWrite receives the strip length command for this light.
        SettingWrite::start(QStringLiteral("DeviceSettingPage"), QStringLiteral("lightStripLength"),
                            BleDeviceAbilities::setLightStripTotalLength(*light, units));
    }
}

bool DeviceSettingPageState::push(const char* page, std::function<void(RouteBindingScope&)> binding)
{
    std::shared_ptr<AppNavigator> navigator = ServiceRegistry::instance().find<AppNavigator>();
    // False tells the caller no page was pushed, when there is no navigator or no light.
    if (!navigator || !m_device)
        return false;
    // Each sub-page receives the light's id as "deviceId", with an optional binding for its
    // dependencies.
    return navigator->pushPage(SettingsRoutes::view(page), {{QStringLiteral("deviceId"), m_device->id()}},
                               std::move(binding));
}

bool DeviceSettingPageState::openTimeAdjust()
{
    return push("DeviceTimeAdjustPage.qml");
}

bool DeviceSettingPageState::openPowSetting()
{
    // The power-on and statistics pages get their dependency bindings; the time and switch pages
    // are pushed without one.
    return push("DevicePowSettingPage.qml", &DevicePowSettingBinding::dependencies);
}

bool DeviceSettingPageState::openSwitchType()
{
    return push("DeviceSwitchTypePage.qml");
}

bool DeviceSettingPageState::openPowerStats()
{
    return push("DevicePowerStatsPage.qml", &DevicePowerStatsBinding::dependencies);
}

} // namespace quorvel

#include "moc_device_setting_page_state.cpp"
