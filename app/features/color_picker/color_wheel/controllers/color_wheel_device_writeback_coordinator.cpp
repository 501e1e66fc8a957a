/*
 * Prepares a light for live colour writes. A light bound to a scene, or not in colour mode, is put
 * into manual colour mode, except during a drag that already did so. The returned flags tell the
 * caller what happened.
 */
#include "features/color_picker/color_wheel/controllers/color_wheel_device_writeback_coordinator.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"

namespace quorvel {

ColorWheelLiveWritebackDecision ColorWheelDeviceWritebackCoordinator::ensureManualColorMode(BleDevice& light,
                                                                                           bool alreadyForced,
                                                                                           bool interacting)
{
    const bool sceneBound = light.sceneViewModel() != nullptr;
    const bool nonColorMode = light.lightMode() != LightMode::color;
    if (!sceneBound && !nonColorMode)
        return {};
    // Repeat calls within the same drag report the flags but do nothing, so the mode is entered
    // once per drag.
    if (interacting && alreadyForced)
        return {false, false, sceneBound, nonColorMode};
    BleDeviceAbilities::enterManualColorMode(light, !interacting);
    // deferSceneExit is set only for a scene-bound light during a drag, for the caller to act on
    // when the drag ends.
    return {true, sceneBound && interacting, sceneBound, nonColorMode};
}

} // namespace quorvel
