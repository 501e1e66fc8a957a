/*
 * Defines the interface the device registry uses for device persistence, and a forwarding
 * implementation that hands each call, with its arguments unchanged, to a shared DeviceDao.
 */
#pragma once

#include "core/database/device_dao.h"

#include <memory>
#include <utility>

namespace quorvel {

// What the device registry programs against; the implementation forwards every
// call to its DAO (errors propagate unchanged).
class DeviceRepository {
public:
    virtual ~DeviceRepository() = default;

    virtual std::vector<DeviceRecord> fetchAllDevices() = 0;
    virtual void upsertDevice(const DeviceRecord& record) = 0;
    virtual void updateDeviceCapabilities(const DeviceRecord& record) = 0;
    virtual void updateDeviceSortOrders(const DeviceSortOrders& sortOrders) = 0;
    virtual void deleteDevice(const QString& id) = 0;
};

class DriftDeviceRepository final : public DeviceRepository {
public:
    // Every method dereferences `m_dao` without a check, so the pointer passed here must not be
    // null.
    explicit DriftDeviceRepository(std::shared_ptr<DeviceDao> dao) : m_dao(std::move(dao)) {}

    // Returns the DAO's list as is; the ordering comes from the DAO, not from this layer.
    std::vector<DeviceRecord> fetchAllDevices() override { return m_dao->fetchAllDevices(); }
    void upsertDevice(const DeviceRecord& record) override { m_dao->upsertDevice(record); }
    void updateDeviceCapabilities(const DeviceRecord& record) override { m_dao->updateDeviceCapabilities(record); }
    void updateDeviceSortOrders(const DeviceSortOrders& sortOrders) override { m_dao->updateDeviceSortOrders(sortOrders); }
    void deleteDevice(const QString& id) override { m_dao->deleteDevice(id); }

private:
    std::shared_ptr<DeviceDao> m_dao;
};

} // namespace quorvel
