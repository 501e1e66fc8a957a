/*
 * Scans devices() in order, skipping nulls, and returns the first light with that id, else null.
 */
#include "core/registries/device_directory.h"

#include "core/ble/ble_device.h"

namespace quorvel {

BleDevice* DeviceDirectory::getDevice(const QString& id) const
{
    for (BleDevice* device : devices()) {
        if (device && device->id() == id)
            return device;
    }
    return nullptr;
}

} // namespace quorvel
