/*
 * Turns a registered BleDevice into the DeviceModel the registry stores, logging the values it
 * writes.
 */
#include "core/devices/device_model.h"

#include "core/ble/ble_device.h"
#include "log/app_log.h"

namespace quorvel {

DeviceModel toDeviceModel(const BleDevice& device, int sortOrder)
{
    AppLog::print(QStringLiteral("DeviceModel.toDeviceModel name=%1 id=%2 icon=%3 sortOrder=%4")
                      .arg(AppLog::clip(device.name()), device.id())
                      .arg(device.deviceIcon())
                      .arg(sortOrder));
    // The protocol version comes from the capabilities object and may be empty; sortOrder passes
    // through unchanged.
    return DeviceModel{device.capabilities()->protocolVersion(), device.id(), device.name(), device.deviceIcon(),
                       sortOrder};
}

} // namespace quorvel
