/*
 * Reads and rewrites the stored placements of a layout session, one row per light.
 * fetchBySessionId decodes each row field by field into a placement record.
 * replaceSessionPlacements swaps a session's whole set of rows for the given records inside one
 * transaction, so the old set and the new one are never mixed.
 */
#include "core/database/desktop_rhythm_layout_dao.h"

#include "core/database/app_database.h"
#include "core/database/dao_support.h"

namespace quorvel {

std::vector<DesktopRhythmLayoutPlacementRecord> DriftDesktopRhythmLayoutDao::fetchBySessionId(
    const QString& sessionId)
{
    // Built once on first use. Rows come back ordered by light id, so repeated reads of an
    // unchanged session give the same order.
    static const std::string sql = dao::selectSql(
        "desktop_rhythm_layout_placements",
        {"session_id", "device_id", "position_x", "position_y", "position_z", "mounting_pose", "planar_heading",
         "is_cable_near", "channel_locations_json", "updated_at"},
        "WHERE session_id = ? ORDER BY device_id ASC;");
    auto session = m_database.session();
    SqliteStatement statement = session->prepare(sql.c_str());
    statement.bind(1, sessionId);
    return dao::fetchRows<DesktopRhythmLayoutPlacementRecord>(
        statement, "desktop_rhythm_layout_placements", [](dao::RowDecoder& row) {
            // The decoder reads columns in the order of the select list above, so each call here
            // must stay in step with that list.
            DesktopRhythmLayoutPlacementRecord r;
            r.sessionId = row.text();
            r.deviceId = row.text();
            r.positionX = row.real();
            r.positionY = row.real();
            r.positionZ = row.real();
            r.mountingPose = row.text();
            r.planarHeading = row.text();
            r.isCableNear = row.boolean();
            r.channelLocationsJson = row.text();
            r.updatedAt = row.integer();
            return r;
        });
}

void DriftDesktopRhythmLayoutDao::replaceSessionPlacements(
    const QString& sessionId, const std::vector<DesktopRhythmLayoutPlacementRecord>& records)
{
    // Every record is checked before any session or transaction is opened, so a mismatch throws
    // with nothing deleted or written.
    for (const DesktopRhythmLayoutPlacementRecord& r : records) {
        if (r.sessionId != sessionId) {
            throw InvalidArgumentError(r.sessionId, QStringLiteral("records"),
                                       QStringLiteral("Every placement must belong to the supplied session."));
        }
    }
    static const std::string insertSql =
        dao::insertSql("desktop_rhythm_layout_placements",
                       {"session_id", "device_id", "position_x", "position_y", "position_z", "mounting_pose",
                        "planar_heading", "is_cable_near", "channel_locations_json", "updated_at"}) +
        ";";
    auto session = m_database.session();
    SqliteTransaction transaction(session.connection());
    // Clearing first turns the call into a full replace: lights absent from `records` lose their
    // row, and an empty list leaves the session with none.
    session->prepare("DELETE FROM desktop_rhythm_layout_placements WHERE session_id = ?;")
        .bind(1, sessionId)
        .execute();
    if (!records.empty()) {
        SqliteStatement insert = session->prepare(insertSql.c_str());
        for (const DesktopRhythmLayoutPlacementRecord& r : records) {
            insert.bindAll(r.sessionId, r.deviceId, r.positionX, r.positionY, r.positionZ, r.mountingPose,
                           r.planarHeading, r.isCableNear, r.channelLocationsJson, r.updatedAt)
                .execute();
        }
    }
    transaction.commit();
}

} // namespace quorvel
