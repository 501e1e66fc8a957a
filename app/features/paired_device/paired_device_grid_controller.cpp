#include "features/paired_device/paired_device_grid_controller.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/registries/home_scene_hooks.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <algorithm>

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

QCoro::Task<> resendPlayState(QPointer<BleDevice> device, bool play)
{
    if (!device)
        co_return;
    try {
        QCoro::Task<> write = play ? BleDeviceScenes::startPlay(*device) : BleDeviceScenes::stopPlay(*device);
        co_await write;
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[PairedDeviceGridController] play state restore failed: ")
                      + QString::fromUtf8(error.what()));
    }
}

// A scene's colours over a light's colour points, repeated in order when the
// scene has fewer.
QList<XYYColor> fittedColors(const QList<XYYColor>& colors, int points)
{
    const qsizetype count = points > 0 ? points : 1;
    if (colors.isEmpty() || colors.size() == count)
        return colors;
    QList<XYYColor> fitted;
    fitted.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        fitted.append(colors.at(i % colors.size()));
    return fitted;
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

PairedDeviceGridController::DeviceStateRecord PairedDeviceGridController::recordCurrentDeviceStates() const
{
    DeviceStateRecord record;
    const auto home = ServiceRegistry::instance().find<HomeSceneControl>();
    record.homeSceneId = home ? home->currentSceneId() : std::nullopt;
    for (BleDevice* device : connectedDevices()) {
        DeviceState state;
        // What goes back to the light is what it reported, not the colour
        // pulled into the gamut for the screens.
        state.colors = device->xyYColorsAsReported();
        state.brightness = device->brightness();
        state.scene = device->sceneViewModel();
        if (state.scene) {
            state.sceneColors = state.scene->scene().displayOrderedXyyColors();
            state.scenePlaying = state.scene->isPlaying();
        }
        state.power = device->powerOnOff();
        state.mode = device->lightMode();
        state.temperature = device->temperature();
        state.effect = device->effectData();
        record.states.insert(device->id(), std::move(state));
    }
    return record;
}

void PairedDeviceGridController::restoreDeviceStates(const DeviceStateRecord& record)
{
    const QList<BleDevice*> lights = connectedDevices();
    for (BleDevice* device : lights) {
        const auto state = record.states.constFind(device->id());
        if (state != record.states.constEnd())
            _restoreSingleDevice(*device, *state, std::nullopt);
    }
    // A preview that took every light off Home's scene cleared its
    // selection; the lights are on it again, so Home shows it again.
    const auto home = ServiceRegistry::instance().find<HomeSceneControl>();
    if (!record.homeSceneId || !home || home->currentSceneId())
        return;
    const bool backOnIt = std::any_of(lights.begin(), lights.end(), [&record](const BleDevice* device) {
        return device->sceneViewModel() && device->sceneViewModel()->scene().id() == *record.homeSceneId;
    });
    if (backOnIt)
        home->showCurrentScene(*record.homeSceneId);
}

void PairedDeviceGridController::restoreSpecificDeviceStates(const DeviceStateRecord& record,
                                                             const QSet<QString>& deviceIds,
                                                             std::optional<int> leftSceneId)
{
    for (BleDevice* device : connectedDevices()) {
        if (!deviceIds.contains(device->id()))
            continue;
        const auto state = record.states.constFind(device->id());
        if (state != record.states.constEnd())
            _restoreSingleDevice(*device, *state, leftSceneId);
    }
}

void PairedDeviceGridController::_restoreSingleDevice(BleDevice& device, const DeviceState& state,
                                                      std::optional<int> leftSceneId)
{
    // Writing colours marks a light on: the power to compare is the one it
    // has now, or a light switched off by a preview would stay dark.
    const bool wasOn = device.powerOnOff();
    const bool leftScene = state.scene && leftSceneId && state.scene->scene().id() == *leftSceneId;
    if (leftScene) {
        // Still what the light showed, but as its own colours: rebinding the
        // scene would put the light back into the scene it was taken out of.
        if (state.sceneColors.isEmpty())
            device.setXyYColors(state.colors);
        else
            device.setXyYColors(fittedColors(state.sceneColors, device.effectiveColorPoints()));
        device.setBrightness(state.brightness);
        BleDeviceScenes::bindScene(device, nullptr);
        device.setLightMode(LightMode::color);
    } else {
        // A light on a scene gets the scene itself: its colours sent first
        // would flash whatever it showed before the scene.
        if (state.scene)
            device.storeXyYColors(state.colors);
        else
            device.setXyYColors(state.colors);
        BleDeviceScenes::bindScene(device, state.scene.data());
        // Binding sends the scene playing as its auto-play says; the light
        // may have been playing or paused otherwise.
        if (state.scene && state.scene->scene().type() != SceneType::preset
            && state.scenePlaying != state.scene->scene().autoPlay())
            resendPlayState(&device, state.scenePlaying);
        // After the scene: its frames carry the scene's own brightness, and a
        // scene the user had dimmed would come back at that.
        device.setBrightness(state.brightness);
        // The colours alone would leave a light that showed a white or an
        // effect in colour mode.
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
    }
    if (state.power != wasOn)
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
