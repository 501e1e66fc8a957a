#pragma once

#include "core/database/database_records.h"

#include <QString>

#include <utility>
#include <vector>

namespace quorvel {

class AppDatabase;

// Light id to sort order, applied in this order.
using DeviceSortOrders = std::vector<std::pair<QString, qint64>>;

// Access to the `devices` table. Every operation throws DatabaseError on a
// database failure (constraint, I/O) and leaves the table as it was.
class DeviceDao {
public:
    virtual ~DeviceDao() = default;

    // Ordered by sort order, then id.
    virtual std::vector<DeviceRecord> fetchAllDevices() = 0;
    // Inserts the light or updates its row in place (every column).
    // Fails on the foreign key when areaId names no area.
    virtual void upsertDevice(const DeviceRecord& record) = 0;
    // Updates only the protocol version, the capability columns and
    // updatedAt of the light `record.id`; name, icon, area, sort order and
    // createdAt stay. A missing light changes nothing.
    virtual void updateDeviceCapabilities(const DeviceRecord& record) = 0;
    // One transaction; sets each listed light's sort order and updatedAt
    // (one common "now"). Ids without a row are skipped.
    virtual void updateDeviceSortOrders(const DeviceSortOrders& sortOrders) = 0;
    // Removes only the light's own row (its program slots and layout
    // placements stay).
    virtual void deleteDevice(const QString& id) = 0;
};

class DriftDeviceDao final : public DeviceDao {
public:
    explicit DriftDeviceDao(AppDatabase& database) : m_database(database) {}

    std::vector<DeviceRecord> fetchAllDevices() override;
    void upsertDevice(const DeviceRecord& record) override;
    void updateDeviceCapabilities(const DeviceRecord& record) override;
    void updateDeviceSortOrders(const DeviceSortOrders& sortOrders) override;
    void deleteDevice(const QString& id) override;

private:
    AppDatabase& m_database;
};

} // namespace quorvel
