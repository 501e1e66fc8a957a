// Stored rows of arbitrary values (any storage class in any column, as a
// damaged or foreign file may hold) read back through every DAO and the
// mappers that turn rows into the App's models and lights.
#include "fuzz_app_support.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_factory.h"
#include "core/database/app_database.h"
#include "core/database/app_schema.h"
#include "core/database/area_dao.h"
#include "core/database/desktop_rhythm_layout_dao.h"
#include "core/database/device_dao.h"
#include "core/database/effect_preset_dao.h"
#include "core/database/program_schedule_dao.h"
#include "core/database/scene_dao.h"
#include "core/database/sqlite_connection.h"
#include "core/models/area_model.h"
#include "core/models/effect_preset_model.h"
#include "core/registries/scene_db_mapper.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/program/program_cache_repository.h"

#include <QDir>
#include <QStandardPaths>

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <memory>
#include <string>

using namespace quorvel;

namespace {

// Opened once in LLVMFuzzerInitialize and reused by every input; fillTables empties each table
// first, so no input reads another's rows.
AppDatabase* g_database = nullptr;

void bindValue(sqlite3_stmt* statement, int index, FuzzedDataProvider& in)
{
    // Six kinds of value: null, any 64-bit integer, an integer from -2 to 3, a double, text up to
    // 48 bytes and a blob up to 16, whatever the column's declared type.
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, in.ConsumeIntegral<sqlite3_int64>());
        break;
    case 2:
        sqlite3_bind_int64(statement, index, in.ConsumeIntegralInRange<sqlite3_int64>(-2, 3));
        break;
    case 3:
        sqlite3_bind_double(statement, index, in.ConsumeFloatingPoint<double>());
        break;
    case 4: {
        const std::string text = in.ConsumeRandomLengthString(48);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is destroyed at the end of this
        // block, before the statement runs.
        sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const std::string blob = in.ConsumeRandomLengthString(16);
        sqlite3_bind_blob(statement, index, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Replaces every table's rows with up to three rows of input values. Rows
// the schema's constraints refuse are left out, as SQLite would.
void fillTables(sqlite3* db, FuzzedDataProvider& in)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const TableDef* table : schema::allTables()) {
        sqlite3_exec(db, ("DELETE FROM " + std::string(table->name)).c_str(), nullptr, nullptr, nullptr);
        std::string columns, marks;
        for (const ColumnDef& column : table->columns) {
            // For a table with columns id and name, this builds "(id, name) VALUES (?, ?)": one
            // placeholder per column.
            columns += (columns.empty() ? "" : ", ") + std::string(column.name);
            marks += marks.empty() ? "?" : ", ?";
        }
        const std::string sql = "INSERT OR IGNORE INTO " + std::string(table->name) + " (" + columns + ") VALUES ("
            + marks + ")";
        sqlite3_stmt* statement = nullptr;
        // A table whose insert cannot be prepared is skipped and left empty by the delete above.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            continue;
        // Zero to three rows, each binding every column afresh; reset and clear_bindings let the
        // statement run again with no binding left over.
        for (int row = in.ConsumeIntegralInRange(0, 3); row > 0; --row) {
            for (int i = 1; i <= int(table->columns.size()); ++i)
                bindValue(statement, i, in);
            // The step's result is ignored: a row that OR IGNORE or a failed step refuses is
            // simply absent.
            sqlite3_step(statement);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Runs one read and swallows any std::exception, so a failing DAO does not keep the later ones
// from reading the same rows.
template <typename Read>
void guarded(Read read)
{
    try {
        read();
    } catch (const std::exception&) {
        // A documented failure (database error, invalid argument) is an answer.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    // The database file sits in the application's data folder, created above if missing.
    g_database = new AppDatabase({folder + QStringLiteral("/fuzz_rows.db"), {}});
    g_database->open();
    // Rows a damaged file could hold: no foreign-key or check constraints.
    auto session = g_database->session();
    session->exec("PRAGMA foreign_keys = OFF");
    session->exec("PRAGMA ignore_check_constraints = ON");
    // The journal is kept in memory and writes are not synced, which cuts disk work for each
    // input.
    session->exec("PRAGMA journal_mode = MEMORY");
    session->exec("PRAGMA synchronous = OFF");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    {
        // The session is held only while the tables are filled.
        auto session = g_database->session();
        fillTables(session->handle(), in);
    }
    // One key from the input serves as the area, device and session id in the lookups below.
    const QString key = QString::fromUtf8(in.ConsumeRandomLengthString(16));

    guarded([&] {
        DriftAreaDao areas(*g_database);
        for (const AreaRecord& record : areas.fetchAllAreas())
            (void)AreaModel::fromRecord(record);
        (void)areas.fetchDevicesInArea(key);
    });
    guarded([&] {
        DriftDeviceDao devices(*g_database);
        for (const DeviceRecord& record : devices.fetchAllDevices())
            (void)BleDeviceFactory::fromDbDevice(record);
    });
    guarded([&] {
        DriftEffectPresetDao presets(*g_database);
        for (const EffectPresetRecord& record : presets.fetchAllPresets())
            (void)EffectPresetModel::fromRecord(record);
    });
    guarded([&] {
        DriftProgramScheduleDao schedules(*g_database);
        for (const ProgramScheduleRecord& record : schedules.fetchByDeviceId(key))
            (void)ProgramCacheRepository::fromRecord(record);
    });
    guarded([&] {
        DriftSceneDao scenes(*g_database);
        for (const SceneWithColorsRecord& record : scenes.fetchAllScenes()) {
            // The inner guard lets decodeDeviceIds still run on a scene whose mapping threw.
            guarded([&] { (void)SceneDbMapper::fromRecord(record); });
            (void)SceneDbMapper::decodeDeviceIds(record.scene.activeDeviceIds);
        }
    });
    guarded([&] {
        DriftDesktopRhythmLayoutDao layouts(*g_database);
        (void)DesktopRhythmLayoutRepository::layoutFromRecords(layouts.fetchBySessionId(key));
    });
    fuzz::settle();
    return 0;
}
