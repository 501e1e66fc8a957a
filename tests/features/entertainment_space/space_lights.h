#pragma once

// The simulated lights the entertainment-space tests place: lamps are
// product kind 1 (no strip length), a strip is icon 2, a TV strip reports
// the model "00P1"; each has five colour points and three rhythm segments.

#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_protocol/device_info.h"

#include "support/simulated_light_set.h"

#include <vector>

namespace quorvel::test {

enum class SpaceLight { lamp, strip, tv };

inline std::vector<SimulatedLightProfile> spaceLightProfiles(const std::vector<SpaceLight>& kinds)
{
    std::vector<SimulatedLightProfile> list;
    int index = 1;
    for (SpaceLight kind : kinds) {
        SimulatedLightProfile p = SimulatedLightProfile::forIndex(index++);
        p.productKind = kind == SpaceLight::strip ? 2 : 1;
        list.push_back(p);
    }
    return list;
}

inline void prepareSpaceLight(BleDevice& device, SpaceLight kind)
{
    device.setDeviceInfo(
        DeviceInfo{.colorPoints = 5, .modelNumber = kind == SpaceLight::tv ? QStringLiteral("00P1") : QString()});
    device.capabilities()->updateDeviceProfile(5, std::nullopt);
    device.capabilities()->updateRhythmSegmentCount(3);
}

}  // namespace quorvel::test
