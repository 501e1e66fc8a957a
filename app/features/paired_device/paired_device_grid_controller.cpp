#include "features/paired_device/paired_device_grid_controller.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "log/app_log.h"

namespace quorvel {
namespace {

QCoro::Task<> switchPower(QPointer<BleDevice> device, bool on)
{
    if (!device)
        co_return;
    try {
        QCoro::Task<> write = BleDeviceAbilities::switchPowerOnOff(*device, on);
        co_await write;
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[PairedDeviceGridController] power restore failed: ")
                      + QString::fromUtf8(error.what()));
    }
}

} // namespace

PairedDeviceGridController::PairedDeviceGridController(QObject* parent)
    : PairedDeviceGridController(DeviceManager::instance(), DeviceConnectionReader::instance(), parent)
{
}

PairedDeviceGridController::PairedDeviceGridController(DeviceManager& devices, DeviceConnectionReader& reader,
                                                       QObject* parent)
    : QObject(parent), m_devices(&devices), m_reader(reader)
{
    connect(&devices, &DeviceManager::devicesChanged, this, &PairedDeviceGridController::devicesChanged);
}

QVariantList PairedDeviceGridController::devicesValue() const
{
    QVariantList list;
    for (BleDevice* device : registered())
        list.append(QVariant::fromValue(device));
    return list;
}

const QList<BleDevice*>& PairedDeviceGridController::registered() const
{
    // A registry replaced since (tests): the current one.
    return m_devices ? m_devices->devices() : DeviceManager::instance().devices();
}

const QList<BleDevice*>& PairedDeviceGridController::devices() const
{
    return registered();
}

QList<BleDevice*> PairedDeviceGridController::connectedDevices() const
{
    QList<BleDevice*> result;
    for (BleDevice* device : registered()) {
        if (m_reader.canControl(device))
            result.append(device);
    }
    return result;
}

void PairedDeviceGridController::saveCurrentDeviceStates()
{
    m_saved.clear();
    for (BleDevice* device : connectedDevices()) {
        DeviceState state;
        state.colors = device->xyYColors();
        state.brightness = device->brightness();
        state.scene = device->sceneViewModel();
        state.power = device->powerOnOff();
        state.mode = device->lightMode();
        state.temperature = device->temperature();
        state.effect = device->effectData();
        m_saved.insert(device->id(), std::move(state));
    }
}

void PairedDeviceGridController::restoreDeviceStates()
{
    for (BleDevice* device : connectedDevices())
        _restoreSingleDevice(*device);
}

void PairedDeviceGridController::restoreSpecificDeviceStates(const QSet<QString>& deviceIds)
{
    for (BleDevice* device : connectedDevices()) {
        if (deviceIds.contains(device->id()))
            _restoreSingleDevice(*device);
    }
}

void PairedDeviceGridController::_restoreSingleDevice(BleDevice& device)
{
    const auto it = m_saved.constFind(device.id());
    if (it == m_saved.constEnd())
        return;
    const DeviceState& state = *it;
    device.setXyYColors(state.colors);
    device.setBrightness(state.brightness);
    BleDeviceScenes::bindScene(device, state.scene.data());
    // The colours alone would leave a light that showed a white or an effect
    // in colour mode.
    if (state.mode == LightMode::temperature && state.temperature) {
        device.setLightMode(LightMode::temperature);
        device.storeTemperature(state.temperature);
        device.throttleManager().setValue(BleDevice::kTemperatureKey, *state.temperature);
    } else if (state.mode == LightMode::effect && state.effect) {
        BleDeviceAbilities::setEffect(device, *state.effect);
        device.setBrightness(state.brightness);
    } else if (state.mode && !state.scene) {
        device.setLightMode(state.mode);
    }
    if (state.power != device.powerOnOff())
        switchPower(&device, state.power);
}

void PairedDeviceGridController::setBrightnessToAllDevices(double value)
{
    for (BleDevice* device : connectedDevices())
        device->setBrightness(value);
}

void PairedDeviceGridController::setPreviewSceneToAllDevices(SceneViewModel* viewModel)
{
    for (BleDevice* device : connectedDevices())
        BleDeviceScenes::bindScene(*device, viewModel);
}

} // namespace quorvel

#include "moc_paired_device_grid_controller.cpp"
