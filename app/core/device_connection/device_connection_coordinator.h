#pragma once

#include "core/ble/ble_enums.h"
#include "core/device_connection/device_connection_model.h"

#include <optional>

namespace quorvel {

class BleDevice;
class DeviceConnectionStore;

// The connection pipeline's door to the store: every phase change of a light
// arrives here and becomes a model.
class DeviceConnectionCoordinator {
public:
    static DeviceConnectionCoordinator& instance();

    void trackDevice(BleDevice* device);
    void syncLegacyPhases(BleDevice* device, BleAccessPhase accessPhase, BleLinkPhase linkPhase);
    void markDisconnecting(BleDevice* device);
    // Without a reason the light's last connection failure is used.
    void markFailure(BleDevice* device, std::optional<QString> failureReason = std::nullopt);
    void untrackDevice(const QString& deviceId);

    static DeviceConnectionPhase mapLegacyPhases(BleLinkPhase linkPhase, BleAccessPhase accessPhase);
    static DeviceConnectionModel buildModel(const BleDevice& device, DeviceConnectionPhase phase,
                                            const std::optional<QString>& failureReason,
                                            const std::optional<DeviceConnectionModel>& previous);

private:
    explicit DeviceConnectionCoordinator(DeviceConnectionStore& store) : m_store(store) {}
    void apply(BleDevice* device, DeviceConnectionPhase phase, const std::optional<QString>& failureReason);

    DeviceConnectionStore& m_store;
};

} // namespace quorvel
