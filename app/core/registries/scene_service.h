#pragma once

#include "core/models/scene_model.h"
#include "core/registries/scene_view_model.h"

#include <QList>

#include <QCoroTask>

#include <memory>

namespace quorvel {

class BleDevice;
class DeviceConnectionReader;
class SceneManager;
class SceneViewModelFactory;

// Where pages turn a scene into light commands: selecting binds the scene to
// the chosen controllable lights; playback starts or pauses it on them.
// Lights come from the registered DeviceDirectory and the light-side scene
// operations from the registered SceneDeviceOperations; without either,
// nothing is sent.
class SceneService {
public:
    static SceneService& instance();

    SceneService(SceneManager& scenes, SceneViewModelFactory& viewModels, DeviceConnectionReader& connections);

    QList<std::shared_ptr<SceneViewModel>> sceneViewModels();
    // Registered lights that can be controlled now, in registry order.
    QList<BleDevice*> getConnectedDevices();

    void selectScene(SceneViewModel& viewModel);
    // Stops every other playing scene first. Write failures propagate.
    QCoro::Task<> startScenePlayback(std::shared_ptr<SceneViewModel> viewModel);
    QCoro::Task<> stopScenePlayback(std::shared_ptr<SceneViewModel> viewModel);

    // A refused write is logged and thrown on; the order in memory stays the stored one.
    void updateSceneOrder(const QList<SceneModel>& scenes);
    void deleteScene(const SceneModel& scene);

    // Whether the light already shows this content (as it was sent): same
    // scene id, colours, brightness, speed, type and preset.
    static bool showsSameContent(const BleDevice& device, const SceneModel& scene);

private:
    SceneManager& m_scenes;
    SceneViewModelFactory& m_viewModels;
    DeviceConnectionReader& m_connections;
};

} // namespace quorvel
