#pragma once

#include "core/database/database_records.h"

#include <QString>

#include <vector>

namespace quorvel {

class AppDatabase;

// Access to `program_schedules`, the cached wake/sleep slots of each light.
class ProgramScheduleDao {
public:
    virtual ~ProgramScheduleDao() = default;

    // The light's slots by slot index.
    virtual std::vector<ProgramScheduleRecord> fetchByDeviceId(const QString& deviceId) = 0;
    // One transaction: deletes every slot of `deviceId`, then inserts
    // `records` (an empty list clears the light's cache). Every row is
    // stored under `deviceId`, whatever deviceId a record carries. A repeated
    // slot index fails and leaves the old slots in place.
    virtual void replaceDeviceSchedules(const QString& deviceId, const std::vector<ProgramScheduleRecord>& records) = 0;
};

class DriftProgramScheduleDao final : public ProgramScheduleDao {
public:
    explicit DriftProgramScheduleDao(AppDatabase& database) : m_database(database) {}

    std::vector<ProgramScheduleRecord> fetchByDeviceId(const QString& deviceId) override;
    void replaceDeviceSchedules(const QString& deviceId, const std::vector<ProgramScheduleRecord>& records) override;

private:
    AppDatabase& m_database;
};

} // namespace quorvel
