#pragma once

#include "core/ble_adapter/adapter_types.h"
#include "core/database/database_records.h"

#include <QObject>

#include <memory>

namespace quorvel {

class BleDevice;

// The two ways a light object comes to be.
namespace BleDeviceFactory {

// A light from a scan result: it must carry one byte of service data under a
// key containing "DDCC" (the product kind, used as icon) and some name.
// Anything else is not a light and gives null.
std::unique_ptr<BleDevice> fromAdapterScanResult(const AdapterScanResult& result, QObject* parent = nullptr);

// A light from its stored row: id, name, icon and protocol version. Failures
// are logged and give null.
std::unique_ptr<BleDevice> fromDbDevice(const DeviceRecord& record, QObject* parent = nullptr);

} // namespace BleDeviceFactory
} // namespace quorvel
