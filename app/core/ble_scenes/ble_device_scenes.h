#pragma once

#include "core/models/scene_model.h"
#include "core/registries/scene_device_operations.h"

#include <QColor>
#include <QList>

#include <QCoroTask>

namespace quorvel {

class BleDevice;
class SceneViewModel;

// Scenes on a light: binding puts the light in pre-scene mode and writes the
// scene to it (a preset as the preset-scene command, any other as the
// custom-scene command); playback of a bound scene is started and paused by
// sending it again with the play flag set or cleared.
namespace BleDeviceScenes {

// Leaves the light's current scene, then binds `viewModel` and writes its
// scene (not waited for: a failed write leaves the binding in place). Null
// only leaves the current scene and writes nothing.
void bindScene(BleDevice& device, SceneViewModel* viewModel);
// Resend the bound scene playing or paused; then the scene's view model
// follows. Write failures reach the caller; without a bound scene only logs.
QCoro::Task<> startPlay(BleDevice& device);
QCoro::Task<> stopPlay(BleDevice& device);

void _bindNewScene(BleDevice& device, SceneViewModel& viewModel);
void _applySceneToDevice(BleDevice& device, const SceneModel& scene);
void _sendPresetScene(BleDevice& device, const SceneModel& scene);
void _sendGradientScene(BleDevice& device, const SceneModel& scene);
// Fewer than five colours are sent as five copies of the first; none sends
// nothing.
QCoro::Task<> _setCustomScene(BleDevice& device, SceneModel scene);

// What the screens draw for the light: by mode its colours, its temperature,
// its scene or its effect colour; nothing for a light that is not
// authorised. A single colour is doubled, so a gradient can always be drawn.
QList<QColor> getGradientColors(const BleDevice& device);

// Makes lights leave their scenes through the view models, draws lights with
// getGradientColors and registers LightSceneOperations. Done once when the
// program starts; idempotent.
void install();

} // namespace BleDeviceScenes

// The scene service's way to the lights.
class LightSceneOperations : public SceneDeviceOperations {
public:
    void bindScene(BleDevice& device, SceneViewModel* viewModel) override;
    QCoro::Task<> startPlay(BleDevice& device) override;
    QCoro::Task<> stopPlay(BleDevice& device) override;
};

} // namespace quorvel
