/*
 * Reads and replaces the cached schedule slots of one light in `program_schedules`. A replace
 * clears the light's rows and inserts the new list inside one transaction.
 */
#include "core/database/program_schedule_dao.h"

#include "core/database/app_database.h"
#include "core/database/dao_support.h"

namespace quorvel {

std::vector<ProgramScheduleRecord> DriftProgramScheduleDao::fetchByDeviceId(const QString& deviceId)
{
    // Built once. Slots come back in ascending slot index, and the decoder below reads the columns
    // in this list's order.
    static const std::string sql = dao::selectSql("program_schedules",
                                                  {"device_id", "slot_index", "timestamp", "wake_or_sleep",
                                                   "fade_time", "style", "enabled", "reserved", "updated_at"},
                                                  "WHERE device_id = ? ORDER BY slot_index ASC;");
    auto session = m_database.session();
    SqliteStatement statement = session->prepare(sql.c_str());
    statement.bind(1, deviceId);
    return dao::fetchRows<ProgramScheduleRecord>(statement, "program_schedules", [](dao::RowDecoder& row) {
        ProgramScheduleRecord r;
        r.deviceId = row.text();
        r.slotIndex = row.integer();
        r.timestamp = row.integer();
        r.wakeOrSleep = row.integer();
        r.fadeTime = row.integer();
        r.style = row.integer();
        r.enabled = row.boolean();
        r.reserved = row.integer();
        r.updatedAt = row.integer();
        return r;
    });
}

void DriftProgramScheduleDao::replaceDeviceSchedules(const QString& deviceId,
                                                     const std::vector<ProgramScheduleRecord>& records)
{
    // The generated insert text gets its terminating ';' here; it is built once and reused across
    // calls.
    static const std::string insertSql = dao::insertSql("program_schedules",
                                                        {"device_id", "slot_index", "timestamp", "wake_or_sleep",
                                                         "fade_time", "style", "enabled", "reserved", "updated_at"}) +
                                         ";";
    auto session = m_database.session();
    SqliteTransaction transaction(session.connection());
    // Clearing first makes this a full replace. Example: with stored slots 0, 1 and 2 and records
    // for 0 and 1, slot 2 is gone afterwards.
    session->prepare("DELETE FROM program_schedules WHERE device_id = ?;").bind(1, deviceId).execute();
    // An empty list skips preparing the insert, so the delete alone clears the cache.
    if (!records.empty()) {
        SqliteStatement insert = session->prepare(insertSql.c_str());
        for (const ProgramScheduleRecord& r : records) {
            // The light named by the caller owns the slots being replaced.
            insert.bindAll(deviceId, r.slotIndex, r.timestamp, r.wakeOrSleep, r.fadeTime, r.style, r.enabled,
                           r.reserved, r.updatedAt)
                .execute();
        }
    }
    transaction.commit();
}

} // namespace quorvel
