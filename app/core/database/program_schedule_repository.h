/*
 * Declares the schedule persistence interface used by the program cache, and an implementation
 * that forwards fetch and replace calls unchanged to a shared DAO.
 */
#pragma once

#include "core/database/program_schedule_dao.h"

#include <memory>
#include <utility>

namespace quorvel {

// What the program cache programs against; the implementation forwards every
// call to its DAO (errors propagate unchanged).
class ProgramScheduleRepository {
public:
    virtual ~ProgramScheduleRepository() = default;

    virtual std::vector<ProgramScheduleRecord> fetchByDeviceId(const QString& deviceId) = 0;
    virtual void replaceDeviceSchedules(const QString& deviceId, const std::vector<ProgramScheduleRecord>& records) = 0;
};

class DriftProgramScheduleRepository final : public ProgramScheduleRepository {
public:
    // Both methods dereference `m_dao` without checking it, so a null pointer must not be passed.
    explicit DriftProgramScheduleRepository(std::shared_ptr<ProgramScheduleDao> dao) : m_dao(std::move(dao)) {}

    std::vector<ProgramScheduleRecord> fetchByDeviceId(const QString& deviceId) override { return m_dao->fetchByDeviceId(deviceId); }
    // `deviceId` is passed on as is; the DAO, not this layer, decides which light owns the stored
    // rows.
    void replaceDeviceSchedules(const QString& deviceId, const std::vector<ProgramScheduleRecord>& records) override { m_dao->replaceDeviceSchedules(deviceId, records); }

private:
    std::shared_ptr<ProgramScheduleDao> m_dao;
};

} // namespace quorvel
