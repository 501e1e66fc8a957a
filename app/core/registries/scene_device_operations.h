#pragma once

#include <QCoroTask>

namespace quorvel {

class BleDevice;
class SceneViewModel;

// The light's side of scenes: binding a scene to a light (which writes it)
// and starting or pausing its playback there. The light link implements it
// and registers it in the ServiceRegistry under this type.
class SceneDeviceOperations {
public:
    virtual ~SceneDeviceOperations() = default;

    // Unbinds the light's current scene, then binds `viewModel` (null: unbind only).
    virtual void bindScene(BleDevice& device, SceneViewModel* viewModel) = 0;
    // Resend the bound scene with the play flag set or cleared; failures propagate.
    virtual QCoro::Task<> startPlay(BleDevice& device) = 0;
    virtual QCoro::Task<> stopPlay(BleDevice& device) = 0;
};

} // namespace quorvel
