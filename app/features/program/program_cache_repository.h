#pragma once

#include "core/ble_protocol/payload_values.h"
#include "core/database/database_records.h"
#include "core/devices/device_program_cleanup.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace quorvel {

class BleDevice;
class ProgramScheduleRepository;

// The process-wide copy of every light's wake/sleep slots, kept in
// `program_schedules`, so that a light's programs show before it answers and
// while it is away. What the light itself reports always wins: cached slots
// only fill a light whose slot map is empty. Database errors reach the
// caller, and the memory copy changes only after its write succeeded.
class ProgramCacheRepository {
public:
    using SlotMap = QMap<int, ProgramScheduleData>;

    // Built on first use over the opened application database; throws the
    // database bootstrap's StateError before it is initialised.
    static ProgramCacheRepository& instance();
    // Tests and benchmarks: the next instance() works over `repository`
    // (over the bootstrap's database when null), with an empty memory copy.
    static void resetForTesting(std::shared_ptr<ProgramScheduleRepository> repository = nullptr);
    // Registers the removal clean-up of the device registry.
    static void registerDeviceCleanup();

    QCoro::Task<> ensureInitialized();
    bool isInitialized() const { return m_initialized; }
    // Each light in turn.
    QCoro::Task<> hydrateDevices(QList<BleDevice*> devices);
    // Fills an empty slot map from the cache.
    QCoro::Task<> hydrateDevice(BleDevice* device);
    // Writes the light's slot map to the table and the memory copy.
    QCoro::Task<> saveDevice(BleDevice* device);
    QCoro::Task<> clearDevice(QString deviceId);

    // The memory copy of a light, if loaded.
    const SlotMap* cachedEntry(const QString& deviceId) const;

    static ProgramScheduleRecord toRecord(const QString& deviceId, const ProgramScheduleData& data, qint64 updatedAtMs);
    // Enumeration numbers outside their tables read as wake, ten minutes and
    // sunrise.
    static ProgramScheduleData fromRecord(const ProgramScheduleRecord& record);

private:
    explicit ProgramCacheRepository(std::shared_ptr<ProgramScheduleRepository> repository);
    friend struct std::default_delete<ProgramCacheRepository>;

    const SlotMap& loadEntry(const QString& deviceId);

    std::shared_ptr<ProgramScheduleRepository> m_repository;
    bool m_initialized = false;
    QHash<QString, SlotMap> m_cache;
};

} // namespace quorvel
