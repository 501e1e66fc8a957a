#pragma once

#include <QString>

#include <optional>

namespace quorvel {

class BleDevice;

// What the registry stores of a light: identity, icon and display position.
struct DeviceModel {
    std::optional<int> protocolVersion;
    QString id;
    QString name;
    int deviceIcon = 0;
    int sortOrder = 0; // 1-based display position

    friend bool operator==(const DeviceModel&, const DeviceModel&) = default;
};

// The light's stored form at the given 1-based position.
DeviceModel toDeviceModel(const BleDevice& device, int sortOrder);

} // namespace quorvel
