/*
 * Ties scenes to connected lights. selectScene picks the controllable lights the scene targets,
 * drops those it cannot drive or that already show the same content, and binds the view model to
 * the rest. Binding goes through the SceneDeviceOperations registered in the ServiceRegistry.
 * Playback start and stop first change the view model's own state, then tell each light using the
 * scene one after another. Without registered operations nothing is sent to lights, but the
 * view-model state still changes.
 */
#include "core/registries/scene_service.h"

#include "core/ble/ble_device.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/registries/device_directory.h"
#include "core/registries/scene_device_operations.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <QPointer>

namespace quorvel {
namespace {

std::shared_ptr<SceneDeviceOperations> deviceOperations()
{
    // Looked up on every call; when absent, this is logged and callers return early.
    auto operations = ServiceRegistry::instance().find<SceneDeviceOperations>();
    if (!operations)
        AppLog::print(QStringLiteral("[SceneService] No light scene operations registered; nothing sent"));
    return operations;
}

// Wrapped in QPointer so a device destroyed during the loop, for instance while a co_await is
// suspended, is skipped rather than dereferenced.
QList<QPointer<BleDevice>> guarded(const QList<BleDevice*>& devices)
{
    QList<QPointer<BleDevice>> result;
    for (BleDevice* device : devices)
        result.append(device);
    return result;
}

} // namespace

SceneService& SceneService::instance()
{
    static SceneService service(SceneManager::instance(), SceneViewModelFactory::instance(),
                                DeviceConnectionReader::instance());
    return service;
}

SceneService::SceneService(SceneManager& scenes, SceneViewModelFactory& viewModels,
                           DeviceConnectionReader& connections)
    : m_scenes(scenes), m_viewModels(viewModels), m_connections(connections)
{
}

QList<std::shared_ptr<SceneViewModel>> SceneService::sceneViewModels()
{
    return m_viewModels.getOrCreateList(m_scenes.scenes());
}

QList<BleDevice*> SceneService::getConnectedDevices()
{
    QList<BleDevice*> connected;
    // Without a registered device directory there are no connected devices.
    const auto directory = ServiceRegistry::instance().find<DeviceDirectory>();
    if (!directory)
        return connected;
    for (BleDevice* device : directory->devices()) {
        // Null entries and devices that the connection reader cannot control are left out.
        if (device && m_connections.canControl(device))
            connected.append(device);
    }
    return connected;
}

bool SceneService::showsSameContent(const BleDevice& device, const SceneModel& scene)
{
    const SceneViewModel* shown = device.sceneViewModel();
    if (!shown)
        return false;
    // The content the light was given when it was bound: the shared view
    // model may carry a newer version of the scene since.
    const SceneModel current = shown->boundContent(device.id()).value_or(shown->scene());
    // Only id, colours, brightness, speed, type and preset id are compared, so a change to name,
    // colour temperature or device ids alone does not resend.
    return current.id() == scene.id() && current.colorDataList() == scene.colorDataList()
        && current.brightness() == scene.brightness() && current.speed() == scene.speed()
        && current.type() == scene.type() && current.presetID() == scene.presetID();
}

void SceneService::selectScene(SceneViewModel& viewModel)
{
    const SceneModel& scene = viewModel.scene();
    AppLog::print(QStringLiteral("[SceneService] 选择场景: ") + AppLog::clip(scene.name()));

    const QList<BleDevice*> candidates = getConnectedDevices();
    QList<BleDevice*> targets;
    const auto& activeIds = scene.activeDeviceIds();
    for (BleDevice* device : candidates) {
        // No or empty active ids means every connected light; otherwise only lights whose id is
        // listed.
        if (!activeIds || activeIds->isEmpty() || activeIds->contains(device->id()))
            targets.append(device);
    }
    AppLog::print(QStringLiteral("[SceneService] 场景 \"%1\" 目标设备: %2/%3, activeDeviceIds: %4")
                      .arg(AppLog::clip(scene.name()), QString::number(targets.size()), QString::number(candidates.size()),
                           activeIds ? QLatin1Char('[') + activeIds->join(QStringLiteral(", ")) + QLatin1Char(']')
                                     : QStringLiteral("null")));

    // Lights the scene cannot drive drop out; when none remain, nothing is sent.
    targets.removeIf([&](BleDevice* device) { return !scene.supportsDevice(*device); });
    if (targets.isEmpty()) {
        AppLog::print(QStringLiteral("[SceneService] 当前目标设备均不支持场景: ") + AppLog::clip(scene.name()));
        return;
    }
    // Lights already showing this content are skipped, so reselecting a scene does not rewrite
    // them.
    targets.removeIf([&](BleDevice* device) { return showsSameContent(*device, scene); });
    if (targets.isEmpty()) {
        AppLog::print(QStringLiteral("[SceneService] 所有目标设备已使用相同内容的场景，跳过重复设置"));
        return;
    }
    const auto operations = deviceOperations();
    if (!operations)
        return;
    for (const QPointer<BleDevice>& device : guarded(targets)) {
        // bindScene unbinds whatever the light had before binding this view model.
        if (device)
            operations->bindScene(*device, &viewModel);
    }
}

QCoro::Task<> SceneService::startScenePlayback(std::shared_ptr<SceneViewModel> viewModel)
{
    AppLog::print(QStringLiteral("SceneService.startScenePlayback: ") + AppLog::clip(viewModel->scene().name()));
    // The scene itself keeps its lights: restarting it must not unbind them.
    m_viewModels.stopAllPlaying(viewModel.get());
    viewModel->resetAnimationState();
    viewModel->startPlaying();
    const auto operations = deviceOperations();
    if (!operations)
        co_return;
    // Lights are told one at a time. A failing startPlay propagates and ends the loop, leaving
    // later lights untold while the view model already plays.
    for (const QPointer<BleDevice>& device : guarded(viewModel->getDevicesUsingScene())) {
        // Control is rechecked for each light, since a connection can drop during an earlier
        // await.
        if (device && m_connections.canControl(device))
            co_await operations->startPlay(*device);
    }
}

QCoro::Task<> SceneService::stopScenePlayback(std::shared_ptr<SceneViewModel> viewModel)
{
    AppLog::print(QStringLiteral("SceneService.stopScenePlayback: ") + AppLog::clip(viewModel->scene().name()));
    // The view model stops before any light is told, so it reads as stopped even if a light's
    // stopPlay fails.
    viewModel->setPlayingState(false);
    const auto operations = deviceOperations();
    if (!operations)
        co_return;
    for (const QPointer<BleDevice>& device : guarded(viewModel->getDevicesUsingScene())) {
        if (device && m_connections.canControl(device))
            co_await operations->stopPlay(*device);
    }
}

void SceneService::updateSceneOrder(const QList<SceneModel>& scenes)
{
    try {
        m_scenes.updateSortOrder(scenes);
    } catch (const std::exception& error) {
        AppLog::print(QStringLiteral("[SceneService] 更新场景排序失败: ") + QString::fromUtf8(error.what()));
        // Logged here, then rethrown to the caller.
        throw;
    }
}

void SceneService::deleteScene(const SceneModel& scene)
{
    // removeScene logs and rethrows its own failures.
    m_scenes.removeScene(scene);
}

} // namespace quorvel
