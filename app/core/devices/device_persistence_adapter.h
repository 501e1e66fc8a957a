#pragma once

#include "core/database/device_repository.h"
#include "core/devices/device_model.h"

#include <QList>

#include <memory>
#include <vector>

namespace quorvel {

class BleDevice;

// The registry's door to the devices table. Database errors propagate.
class DevicePersistenceAdapter {
public:
    explicit DevicePersistenceAdapter(std::shared_ptr<DeviceRepository> repository);

    // Every stored light, by sort order and then id.
    std::vector<DeviceModel> loadAllDevices();
    // Inserts a new light. A light already stored keeps its room, its
    // capabilities and its creation time: only name, icon, sort order and a
    // known protocol version are written.
    void saveDevice(const DeviceModel& model);
    // The light's protocol version and capability columns.
    void saveBleDevice(const BleDevice& device);
    // Sort orders 1..n in list order, in one transaction.
    void updateDeviceOrder(const QList<BleDevice*>& devices);
    void deleteDevice(const QString& id);

private:
    std::shared_ptr<DeviceRepository> m_repository;
};

} // namespace quorvel
