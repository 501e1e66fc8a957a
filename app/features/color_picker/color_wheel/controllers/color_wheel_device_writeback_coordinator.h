#pragma once

namespace quorvel {

class BleDevice;

// What making sure of manual colour mode did.
struct ColorWheelLiveWritebackDecision {
    bool forceColorMode = false; // manual colour mode was entered now
    bool deferSceneExit = false; // the bound scene is left when the drag ends
    bool sceneBound = false;
    bool nonColorMode = false;

    friend bool operator==(const ColorWheelLiveWritebackDecision&, const ColorWheelLiveWritebackDecision&) = default;
};

// Puts a light into manual colour mode before the wheel writes colours to
// it. During a drag the light switches at once but keeps its scene until the
// drag ends (and is switched only once per drag); outside a drag the scene is
// left at once. A light in colour mode without a scene is left alone.
class ColorWheelDeviceWritebackCoordinator {
public:
    static ColorWheelLiveWritebackDecision ensureManualColorMode(BleDevice& light, bool alreadyForced, bool interacting);
};

} // namespace quorvel
