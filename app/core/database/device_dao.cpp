/*
 * Maps the `devices` table to DeviceRecord values. Helpers in the dao namespace build the shared
 * select statement, decode a row positionally and order records in memory. The DAO methods open a
 * database session per call, prepare a statement, bind record fields in column order and execute
 * it. fetchAllDevices reads without ORDER BY and sorts afterwards, while updateDeviceSortOrders
 * writes a whole batch of sort orders in one transaction.
 */
#include "core/database/device_dao.h"

#include "core/database/app_database.h"
#include "core/database/dao_support.h"

#include <algorithm>

namespace quorvel {

namespace dao {

// `tail` supplies the trailing clause, as the other DAOs pass WHERE or ORDER BY text;
// fetchAllDevices passes only the terminating ';'.
std::string deviceSelectSql(const char* tail)
{
    return selectSql("devices",
                     {"id", "name", "device_icon", "sort_order", "created_at", "updated_at", "area_id",
                      "protocol_version", "device_microphone_availability", "phone_microphone_rhythm_availability",
                      "color_point_count", "device_type", "supports2_byte_brightness", "power_stats_availability",
                      "light_strip_length_availability", "rhythm_segment_count"},
                     tail);
}

DeviceRecord decodeDevice(RowDecoder& row)
{
    // Fields are read in the order of deviceSelectSql's column list. The optional reads cover the
    // nullable area, protocol version and device type columns.
    DeviceRecord r;
    r.id = row.text();
    r.name = row.text();
    r.deviceIcon = row.integer();
    r.sortOrder = row.integer();
    r.createdAt = row.integer();
    r.updatedAt = row.integer();
    r.areaId = row.optionalText();
    r.protocolVersion = row.optionalInteger();
    r.deviceMicrophoneAvailability = row.integer();
    r.phoneMicrophoneRhythmAvailability = row.integer();
    r.colorPointCount = row.integer();
    r.deviceType = row.optionalInteger();
    r.supports2ByteBrightness = row.boolean();
    r.powerStatsAvailability = row.integer();
    r.lightStripLengthAvailability = row.integer();
    r.rhythmSegmentCount = row.integer();
    return r;
}

void sortDevices(std::vector<DeviceRecord>& devices)
{
    // Ids compare as SQLite's binary collation does: by their UTF-8 bytes.
    std::stable_sort(devices.begin(), devices.end(), [](const DeviceRecord& a, const DeviceRecord& b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.id.toUtf8() < b.id.toUtf8();
    });
}

} // namespace dao

std::vector<DeviceRecord> DriftDeviceDao::fetchAllDevices()
{
    // There is no ORDER BY here because sortDevices does the ordering, so the read order and the
    // returned order can differ.
    static const std::string sql = dao::deviceSelectSql(";");
    auto session = m_database.session();
    SqliteStatement statement = session->prepare(sql.c_str());
    auto devices = dao::fetchRows<DeviceRecord>(statement, "devices", dao::decodeDevice);
    dao::sortDevices(devices);
    return devices;
}

void DriftDeviceDao::upsertDevice(const DeviceRecord& r)
{
    // Built once. The conflict target is `id`, and the bind order below must match this column
    // list exactly.
    static const std::string sql = dao::upsertSql(
        "devices",
        {"id", "name", "device_icon", "sort_order", "created_at", "updated_at", "area_id", "protocol_version",
         "device_microphone_availability", "phone_microphone_rhythm_availability", "color_point_count",
         "device_type", "supports2_byte_brightness", "power_stats_availability", "light_strip_length_availability",
         "rhythm_segment_count"},
        {"id"});
    auto session = m_database.session();
    session->prepare(sql.c_str())
        .bindAll(r.id, r.name, r.deviceIcon, r.sortOrder, r.createdAt, r.updatedAt, r.areaId, r.protocolVersion,
                 r.deviceMicrophoneAvailability, r.phoneMicrophoneRhythmAvailability, r.colorPointCount,
                 r.deviceType, r.supports2ByteBrightness, r.powerStatsAvailability, r.lightStripLengthAvailability,
                 r.rhythmSegmentCount)
        .execute();
}

void DriftDeviceDao::updateDeviceCapabilities(const DeviceRecord& r)
{
    auto session = m_database.session();
    // Placeholders are positional: the ten SET values are bound first and `r.id` last, for the
    // WHERE clause.
    session
        ->prepare("UPDATE devices SET protocol_version = ?, device_microphone_availability = ?, "
                  "phone_microphone_rhythm_availability = ?, color_point_count = ?, device_type = ?, "
                  "supports2_byte_brightness = ?, power_stats_availability = ?, "
                  "light_strip_length_availability = ?, rhythm_segment_count = ?, updated_at = ? WHERE id = ?;")
        .bindAll(r.protocolVersion, r.deviceMicrophoneAvailability, r.phoneMicrophoneRhythmAvailability,
                 r.colorPointCount, r.deviceType, r.supports2ByteBrightness, r.powerStatsAvailability,
                 r.lightStripLengthAvailability, r.rhythmSegmentCount, r.updatedAt, r.id)
        .execute();
}

void DriftDeviceDao::updateDeviceSortOrders(const DeviceSortOrders& sortOrders)
{
    // Taken once before the loop, so every row in the batch gets the same updatedAt.
    const qint64 now = dao::nowMs();
    auto session = m_database.session();
    SqliteTransaction transaction(session.connection());
    // One prepared statement is rebound and executed for each pair inside the transaction. Commit
    // is reached only after every update has run.
    SqliteStatement update = session->prepare("UPDATE devices SET sort_order = ?, updated_at = ? WHERE id = ?;");
    for (const auto& [id, sortOrder] : sortOrders)
        update.bindAll(sortOrder, now, id).execute();
    transaction.commit();
}

void DriftDeviceDao::deleteDevice(const QString& id)
{
    auto session = m_database.session();
    session->prepare("DELETE FROM devices WHERE id = ?;").bind(1, id).execute();
}

} // namespace quorvel
