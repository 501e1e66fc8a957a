/*
 * Translates between the registry's DeviceModel and the repository's DeviceRecord rows: loading
 * sorts the rows, saving merges into any existing row, and an order update rewrites positions
 * 1..n. Every call goes straight to the repository, so its errors reach the caller.
 */
#include "core/devices/device_persistence_adapter.h"

#include "core/ble/ble_device.h"
#include "core/ble/device_db_mapper.h"
#include "core/utils/clock.h"

#include <algorithm>

namespace quorvel {

DevicePersistenceAdapter::DevicePersistenceAdapter(std::shared_ptr<DeviceRepository> repository)
    : m_repository(std::move(repository))
{
}

std::vector<DeviceModel> DevicePersistenceAdapter::loadAllDevices()
{
    std::vector<DeviceModel> models;
    for (const DeviceRecord& record : m_repository->fetchAllDevices()) {
        std::optional<int> protocolVersion;
        // Protocol version is copied only when the row has one.
        if (record.protocolVersion)
            protocolVersion = int(*record.protocolVersion);
        models.push_back(
            DeviceModel{protocolVersion, record.id, record.name, int(record.deviceIcon), int(record.sortOrder)});
    }
    // Ties in sort order fall back to id, so two rows both at 2 with ids "b" and "a" load as "a"
    // then "b".
    std::stable_sort(models.begin(), models.end(), [](const DeviceModel& a, const DeviceModel& b) {
        return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
    });
    return models;
}

void DevicePersistenceAdapter::saveDevice(const DeviceModel& model)
{
    // One timestamp serves as createdAt for a new row and updatedAt for every save.
    const qint64 now = Clock::instance().now().toMSecsSinceEpoch();
    // The existing row is found by scanning every stored row for the id.
    const std::vector<DeviceRecord> stored = m_repository->fetchAllDevices();
    const auto existing =
        std::find_if(stored.begin(), stored.end(), [&model](const DeviceRecord& r) { return r.id == model.id; });

    DeviceRecord record;
    if (existing != stored.end()) {
        // Re-adding or renaming a light must not cost it its room or what it
        // told us about itself.
        record = *existing;
        // An absent protocol version keeps the stored one instead of clearing it.
        if (model.protocolVersion)
            record.protocolVersion = *model.protocolVersion;
    } else {
        record.id = model.id;
        record.createdAt = now;
        if (model.protocolVersion)
            record.protocolVersion = *model.protocolVersion;
    }
    record.name = model.name;
    record.deviceIcon = model.deviceIcon;
    record.sortOrder = model.sortOrder;
    record.updatedAt = now;
    m_repository->upsertDevice(record);
}

void DevicePersistenceAdapter::saveBleDevice(const BleDevice& device)
{
    m_repository->updateDeviceCapabilities(DeviceDbMapper::toRecord(device));
}

void DevicePersistenceAdapter::updateDeviceOrder(const QList<BleDevice*>& devices)
{
    DeviceSortOrders sortOrders;
    sortOrders.reserve(std::size_t(devices.size()));
    for (qsizetype i = 0; i < devices.size(); ++i)
        sortOrders.emplace_back(devices[i]->id(), qint64(i + 1));
    m_repository->updateDeviceSortOrders(sortOrders);
}

void DevicePersistenceAdapter::deleteDevice(const QString& id)
{
    m_repository->deleteDevice(id);
}

} // namespace quorvel
