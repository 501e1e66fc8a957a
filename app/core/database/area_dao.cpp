/*
 * Implements the area DAO on AppDatabase. Each call opens a session and prepares SQL that the dao
 * helpers build once and cache in function-local statics. Values are bound or decoded in the same
 * order the column lists name them, so a list and its bind or decode sequence must change
 * together.
 */
#include "core/database/area_dao.h"

#include "core/database/app_database.h"
#include "core/database/dao_support.h"

namespace quorvel {

std::vector<AreaRecord> DriftAreaDao::fetchAllAreas()
{
    // Built on first call only. selectSql puts rowid in column 0, so the decoder's first read is
    // column 1 (id).
    static const std::string sql = dao::selectSql("areas",
                                                  {"id", "name", "icon_key", "area_type", "sort_order",
                                                   "active_rhythm_mode", "brightness", "selected_palette_id",
                                                   "created_at", "updated_at"},
                                                  "ORDER BY sort_order ASC;");
    auto session = m_database.session();
    SqliteStatement statement = session->prepare(sql.c_str());
    // Fields are read strictly in list order. On a storage-class mismatch fetchRows logs the row
    // and drops it instead of returning a half-filled record.
    return dao::fetchRows<AreaRecord>(statement, "areas", [](dao::RowDecoder& row) {
        AreaRecord r;
        r.id = row.text();
        r.name = row.text();
        r.iconKey = row.text();
        r.areaType = row.text();
        r.sortOrder = row.integer();
        r.activeRhythmMode = row.text();
        r.brightness = row.real();
        r.selectedPaletteId = row.text();
        r.createdAt = row.integer();
        r.updatedAt = row.integer();
        return r;
    });
}

void DriftAreaDao::upsertArea(const AreaRecord& r)
{
    // id is the conflict key and is left out of the SET list. An existing row therefore keeps its
    // id and has all nine other columns, created_at included, overwritten.
    static const std::string sql = dao::upsertSql("areas",
                                                  {"id", "name", "icon_key", "area_type", "sort_order",
                                                   "active_rhythm_mode", "brightness", "selected_palette_id",
                                                   "created_at", "updated_at"},
                                                  {"id"});
    auto session = m_database.session();
    // Ten values for ten placeholders, in column-list order.
    session->prepare(sql.c_str())
        .bindAll(r.id, r.name, r.iconKey, r.areaType, r.sortOrder, r.activeRhythmMode, r.brightness,
                 r.selectedPaletteId, r.createdAt, r.updatedAt)
        .execute();
}

void DriftAreaDao::assignDevicesToArea(const std::optional<QString>& areaId, const QStringList& deviceIds)
{
    // Read once before the loop so every moved light gets the identical updated_at.
    const qint64 now = dao::nowMs();
    auto session = m_database.session();
    // All updates share one transaction; commit is reached only after every execute has succeeded.
    SqliteTransaction transaction(session.connection());
    SqliteStatement update = session->prepare("UPDATE devices SET area_id = ?, updated_at = ? WHERE id = ?;");
    // One prepared statement is rebound per id. An empty deviceIds commits a transaction that
    // changed nothing.
    for (const QString& id : deviceIds)
        update.bindAll(areaId, now, id).execute();
    transaction.commit();
}

std::vector<DeviceRecord> DriftAreaDao::fetchDevicesInArea(const QString& areaId)
{
    // The tail has no ORDER BY; the sortDevices call below supplies the ordering.
    static const std::string sql = dao::deviceSelectSql("WHERE area_id = ?;");
    auto session = m_database.session();
    SqliteStatement statement = session->prepare(sql.c_str());
    // Parameter 1 is the only placeholder, the area_id filter.
    statement.bind(1, areaId);
    auto devices = dao::fetchRows<DeviceRecord>(statement, "devices", dao::decodeDevice);
    dao::sortDevices(devices);
    return devices;
}

} // namespace quorvel
