#pragma once

#include "core/device_connection/device_connection_model.h"
#include "core/device_connection/device_connection_observables.h"

namespace quorvel {

class BleDevice;
class DeviceConnectionStore;

// How every page asks whether a light can be controlled now.
class DeviceConnectionReader {
public:
    static DeviceConnectionReader& instance();

    DeviceConnectionSnapshot getSnapshot(BleDevice* device);
    DeviceConnectionSnapshotObservable* watchSnapshot(BleDevice* device);
    bool canControl(BleDevice* device) { return getSnapshot(device).canControl; }

private:
    explicit DeviceConnectionReader(DeviceConnectionStore& store) : m_store(store) {}

    DeviceConnectionStore& m_store;
};

} // namespace quorvel
