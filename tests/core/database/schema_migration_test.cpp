// Creating, upgrading and refusing database files.

#include "database_test_support.h"

#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/scene_dao.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <variant>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The expected schema, written out independently of the production
// definitions; `since` is the schema version that introduced a column.
struct Column {
    const char* name;
    const char* type;
    bool notNull;
    const char* defaultSql; // as PRAGMA table_info reports it; null: none
    int primaryKey;         // position in the primary key, 0 when not part of it
    int since;
    const char* extra;      // further column constraint of the fixture DDL
};

// One expected table: since is the schema version that created it, and constraints is the
// table-level clause appended after the columns in fixture DDL.
struct Table {
    const char* name;
    int since;
    std::vector<Column> columns;
    const char* constraints;
};

// Every since value lies between 1 and 8, matching the fixture versions the upgrade tests build
// and the version 8 that expectCurrentSchema requires; each table and column of a new schema
// version belongs here with its since.
const std::vector<Table>& expectedTables()
{
    // Static, so it is built once and the Column pointers buildFixture keeps stay valid for the
    // whole run.
    static const std::vector<Table> tables{
        {"areas", 5,
         {{"id", "TEXT", true, nullptr, 1, 5, ""},
          {"name", "TEXT", true, nullptr, 0, 5, ""},
          {"icon_key", "TEXT", true, "'sofa'", 0, 5, ""},
          {"area_type", "TEXT", true, "'room'", 0, 5, ""},
          {"sort_order", "INTEGER", true, "0", 0, 5, ""},
          {"active_rhythm_mode", "TEXT", true, "'off'", 0, 5, ""},
          {"brightness", "REAL", true, "1.0", 0, 5, ""},
          {"selected_palette_id", "TEXT", true, "'preset_sunset'", 0, 5, ""},
          {"created_at", "INTEGER", true, nullptr, 0, 5, ""},
          {"updated_at", "INTEGER", true, nullptr, 0, 5, ""}},
         "PRIMARY KEY (id)"},
        {"scenes", 1,
         {{"id", "INTEGER", true, nullptr, 1, 1, ""},
          {"name", "TEXT", true, nullptr, 0, 1, ""},
          {"scene_type", "TEXT", true, nullptr, 0, 1, ""},
          {"brightness", "REAL", true, nullptr, 0, 1, ""},
          {"sort_order", "INTEGER", true, nullptr, 0, 1, ""},
          {"icon_key", "TEXT", false, nullptr, 0, 1, ""},
          {"speed", "INTEGER", true, "0", 0, 1, ""},
          {"auto_play", "INTEGER", true, "0", 0, 1, "CHECK (auto_play IN (0, 1))"},
          {"preset_id", "INTEGER", false, nullptr, 0, 1, ""},
          {"color_temperature", "INTEGER", true, nullptr, 0, 1, ""},
          {"active_device_ids", "TEXT", false, nullptr, 0, 2, ""},
          {"created_at", "INTEGER", true, nullptr, 0, 1, ""},
          {"updated_at", "INTEGER", true, nullptr, 0, 1, ""}},
         "PRIMARY KEY (id)"},
        {"scene_colors", 1,
         {{"id", "INTEGER", true, nullptr, 1, 1, "PRIMARY KEY AUTOINCREMENT"},
          {"scene_id", "INTEGER", true, nullptr, 0, 1, "REFERENCES scenes (id)"},
          {"position", "INTEGER", true, nullptr, 0, 1, ""},
          {"display_order", "INTEGER", false, nullptr, 0, 1, ""},
          {"cie_x", "REAL", true, nullptr, 0, 1, ""},
          {"cie_y", "REAL", true, nullptr, 0, 1, ""},
          {"rgb_value", "INTEGER", true, nullptr, 0, 1, ""},
          {"normalized_x", "REAL", true, nullptr, 0, 1, ""},
          {"normalized_y", "REAL", true, nullptr, 0, 1, ""}},
         "UNIQUE (scene_id, position)"},
        {"devices", 1,
         {{"id", "TEXT", true, nullptr, 1, 1, ""},
          {"name", "TEXT", true, nullptr, 0, 1, ""},
          {"device_icon", "INTEGER", true, nullptr, 0, 1, ""},
          {"area_id", "TEXT", false, nullptr, 0, 5, "REFERENCES areas (id)"},
          {"sort_order", "INTEGER", true, nullptr, 0, 1, ""},
          {"protocol_version", "INTEGER", false, nullptr, 0, 3, ""},
          {"device_microphone_availability", "INTEGER", true, "0", 0, 4, ""},
          {"phone_microphone_rhythm_availability", "INTEGER", true, "0", 0, 4, ""},
          {"color_point_count", "INTEGER", true, "1", 0, 4, ""},
          {"device_type", "INTEGER", false, nullptr, 0, 4, ""},
          {"supports2_byte_brightness", "INTEGER", true, "0", 0, 4, "CHECK (supports2_byte_brightness IN (0, 1))"},
          {"power_stats_availability", "INTEGER", true, "0", 0, 4, ""},
          {"light_strip_length_availability", "INTEGER", true, "0", 0, 4, ""},
          {"rhythm_segment_count", "INTEGER", true, "1", 0, 7, ""},
          {"created_at", "INTEGER", true, nullptr, 0, 1, ""},
          {"updated_at", "INTEGER", true, nullptr, 0, 1, ""}},
         "PRIMARY KEY (id)"},
        {"program_schedules", 1,
         {{"device_id", "TEXT", true, nullptr, 1, 1, ""},
          {"slot_index", "INTEGER", true, nullptr, 2, 1, ""},
          {"timestamp", "INTEGER", true, nullptr, 0, 1, ""},
          {"wake_or_sleep", "INTEGER", true, nullptr, 0, 1, ""},
          {"fade_time", "INTEGER", true, nullptr, 0, 1, ""},
          {"style", "INTEGER", true, nullptr, 0, 1, ""},
          {"enabled", "INTEGER", true, nullptr, 0, 1, "CHECK (enabled IN (0, 1))"},
          {"reserved", "INTEGER", true, "0", 0, 1, ""},
          {"updated_at", "INTEGER", true, nullptr, 0, 1, ""}},
         "PRIMARY KEY (device_id, slot_index)"},
        {"effect_presets", 1,
         {{"id", "TEXT", true, nullptr, 1, 1, ""},
          {"section_key", "TEXT", true, nullptr, 0, 1, ""},
          {"section_title_key", "TEXT", true, nullptr, 0, 1, ""},
          {"section_sort_order", "INTEGER", true, nullptr, 0, 1, ""},
          {"title_key", "TEXT", true, nullptr, 0, 1, ""},
          {"subtitle_key", "TEXT", true, nullptr, 0, 1, ""},
          {"effect_type_value", "INTEGER", true, nullptr, 0, 1, ""},
          {"visual_kind", "TEXT", true, nullptr, 0, 1, ""},
          {"accent_color_value", "INTEGER", true, nullptr, 0, 1, ""},
          {"default_brightness", "INTEGER", true, nullptr, 0, 1, ""},
          {"default_speed", "INTEGER", true, nullptr, 0, 1, ""},
          {"default_color_rgb_value", "INTEGER", false, nullptr, 0, 1, ""},
          {"default_color_x", "REAL", false, nullptr, 0, 1, ""},
          {"default_color_y", "REAL", false, nullptr, 0, 1, ""},
          {"temperature", "INTEGER", false, nullptr, 0, 1, ""},
          {"is_custom_color_entry", "INTEGER", true, "0", 0, 1, "CHECK (is_custom_color_entry IN (0, 1))"},
          {"item_sort_order", "INTEGER", true, nullptr, 0, 1, ""},
          {"created_at", "INTEGER", true, nullptr, 0, 1, ""},
          {"updated_at", "INTEGER", true, nullptr, 0, 1, ""}},
         "PRIMARY KEY (id)"},
        {"desktop_rhythm_layout_placements", 6,
         {{"session_id", "TEXT", true, nullptr, 1, 6, ""},
          {"device_id", "TEXT", true, nullptr, 2, 6, ""},
          {"position_x", "REAL", true, nullptr, 0, 6, ""},
          {"position_y", "REAL", true, nullptr, 0, 6, ""},
          {"position_z", "REAL", true, nullptr, 0, 6, ""},
          {"mounting_pose", "TEXT", true, nullptr, 0, 6, ""},
          {"planar_heading", "TEXT", true, nullptr, 0, 6, ""},
          {"is_cable_near", "INTEGER", true, nullptr, 0, 6, "CHECK (is_cable_near IN (0, 1))"},
          {"channel_locations_json", "TEXT", true, "'[]'", 0, 8, ""},
          {"updated_at", "INTEGER", true, nullptr, 0, 6, ""}},
         "PRIMARY KEY (session_id, device_id)"},
    };
    return tables;
}

using Value = std::variant<std::nullptr_t, qint64, double, QString>;
using Row = std::map<std::string, Value>;

// Rows stored in every fixture, by table; a fixture of version v keeps only
// the columns that existed at v.
const std::map<std::string, std::vector<Row>>& fixtureRows()
{
    // Every table has at least one row, as buildFixture reads front(). Where a column has a
    // default, the values differ from it (light-1's color_point_count 5 against default 1), so the
    // upgrade test can tell a kept value from a filled-in default. scene_colors rows leave id out
    // for AUTOINCREMENT to assign.
    static const std::map<std::string, std::vector<Row>> rows{
        {"areas",
         {{{"id", "area-1"}, {"name", "Living room"}, {"icon_key", "tv"}, {"area_type", "room"},
           {"sort_order", qint64(2)}, {"active_rhythm_mode", "music"}, {"brightness", 0.5},
           {"selected_palette_id", "preset_ocean"}, {"created_at", qint64(1000)}, {"updated_at", qint64(2000)}}}},
        {"scenes",
         {{{"id", qint64(11)}, {"name", "Sunset"}, {"scene_type", "gradient"}, {"brightness", 0.8},
           {"sort_order", qint64(1)}, {"icon_key", "sunset"}, {"speed", qint64(4)}, {"auto_play", qint64(1)},
           {"preset_id", qint64(3)}, {"color_temperature", qint64(2700)}, {"active_device_ids", "[\"light-1\"]"},
           {"created_at", qint64(1000)}, {"updated_at", qint64(2000)}},
          {{"id", qint64(12)}, {"name", "Reading"}, {"scene_type", "preset"}, {"brightness", 1.0},
           {"sort_order", qint64(0)}, {"icon_key", nullptr}, {"speed", qint64(0)}, {"auto_play", qint64(0)},
           {"preset_id", nullptr}, {"color_temperature", qint64(4000)}, {"active_device_ids", nullptr},
           {"created_at", qint64(1001)}, {"updated_at", qint64(2001)}}}},
        {"scene_colors",
         {{{"scene_id", qint64(11)}, {"position", qint64(0)}, {"display_order", qint64(2)}, {"cie_x", 0.6},
           {"cie_y", 0.3}, {"rgb_value", qint64(0xFFFF3300)}, {"normalized_x", 0.1}, {"normalized_y", 0.2}},
          {{"scene_id", qint64(11)}, {"position", qint64(1)}, {"display_order", nullptr}, {"cie_x", 0.2},
           {"cie_y", 0.7}, {"rgb_value", qint64(0xFF00FF00)}, {"normalized_x", -0.4}, {"normalized_y", 0.5}}}},
        {"devices",
         {{{"id", "light-1"}, {"name", "Desk strip"}, {"device_icon", qint64(5)}, {"area_id", "area-1"},
           {"sort_order", qint64(1)}, {"protocol_version", qint64(2)}, {"device_microphone_availability", qint64(1)},
           {"phone_microphone_rhythm_availability", qint64(2)}, {"color_point_count", qint64(5)},
           {"device_type", qint64(7)}, {"supports2_byte_brightness", qint64(1)},
           {"power_stats_availability", qint64(1)}, {"light_strip_length_availability", qint64(2)},
           {"rhythm_segment_count", qint64(3)}, {"created_at", qint64(1000)}, {"updated_at", qint64(2000)}},
          {{"id", "light-2"}, {"name", "Bulb"}, {"device_icon", qint64(1)}, {"area_id", nullptr},
           {"sort_order", qint64(0)}, {"protocol_version", nullptr}, {"device_microphone_availability", qint64(0)},
           {"phone_microphone_rhythm_availability", qint64(0)}, {"color_point_count", qint64(1)},
           {"device_type", nullptr}, {"supports2_byte_brightness", qint64(0)},
           {"power_stats_availability", qint64(0)}, {"light_strip_length_availability", qint64(0)},
           {"rhythm_segment_count", qint64(1)}, {"created_at", qint64(1001)}, {"updated_at", qint64(2001)}}}},
        {"program_schedules",
         {{{"device_id", "light-1"}, {"slot_index", qint64(0)}, {"timestamp", qint64(1700000000)},
           {"wake_or_sleep", qint64(1)}, {"fade_time", qint64(30)}, {"style", qint64(2)}, {"enabled", qint64(1)},
           {"reserved", qint64(9)}, {"updated_at", qint64(2000)}}}},
        {"effect_presets",
         {{{"id", "candle"}, {"section_key", "warm"}, {"section_title_key", "section_warm"},
           {"section_sort_order", qint64(1)}, {"title_key", "candle_title"}, {"subtitle_key", "candle_sub"},
           {"effect_type_value", qint64(1)}, {"visual_kind", "flame"}, {"accent_color_value", qint64(0xFFFFA500)},
           {"default_brightness", qint64(80)}, {"default_speed", qint64(5)}, {"default_color_rgb_value", nullptr},
           {"default_color_x", 0.5}, {"default_color_y", nullptr}, {"temperature", qint64(2200)},
           {"is_custom_color_entry", qint64(0)}, {"item_sort_order", qint64(3)}, {"created_at", qint64(1000)},
           {"updated_at", qint64(2000)}}}},
        {"desktop_rhythm_layout_placements",
         {{{"session_id", "desktop-rhythm-default"}, {"device_id", "light-1"}, {"position_x", -1.0},
           {"position_y", 0.25}, {"position_z", 1.0}, {"mounting_pose", "upright"}, {"planar_heading", "yAxis"},
           {"is_cable_near", qint64(1)}, {"channel_locations_json", "{\"version\":1}"}, {"updated_at", qint64(2000)}}}},
    };
    return rows;
}

void bindValue(SqliteStatement& statement, int index, const Value& value)
{
    // Sends the nullptr alternative to the bind overload taking std::nullopt, which the fixtures
    // use for NULL, and qint64, double or QString to their own overloads.
    std::visit(
        [&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
                statement.bind(index, std::nullopt);
            else
                statement.bind(index, v);
        },
        value);
}

// The file a release of schema `version` would have left, with the fixture
// rows in it. Returns the row id of every row, per table, in fixture order.
std::map<std::string, std::vector<qint64>> buildFixture(const QString& path, int version)
{
    // The parent directory may not exist yet in the fresh temporary root; SQLite creates the file
    // but not its directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto connection = rawConnection(path);
    std::map<std::string, std::vector<qint64>> rowIds;
    // One transaction covers the DDL, the inserts and user_version, so the fixture is committed as
    // a whole.
    SqliteTransaction transaction(*connection);
    for (const Table& table : expectedTables()) {
        // Tables newer than the fixture's version are left out, and the upgrade must create them
        // empty.
        if (table.since > version)
            continue;
        // The first row decides which columns the INSERT names; a later row missing one of them
        // makes row.at throw.
        const Row& sample = fixtureRows().at(table.name).front();
        std::string ddl = std::string("CREATE TABLE ") + table.name + " (";
        std::string names, placeholders;
        std::vector<const Column*> present; // the columns the rows fill
        bool firstColumn = true;
        for (const Column& column : table.columns) {
            if (column.since > version)
                continue;
            // Example: scene_colors.id gives "id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"; an
            // empty extra leaves only a trailing space, which SQLite accepts.
            ddl += std::string(firstColumn ? "" : ", ") + column.name + " " + column.type +
                   (column.notNull ? " NOT NULL" : "") +
                   (column.defaultSql ? std::string(" DEFAULT ") + column.defaultSql : "") + " " + column.extra;
            firstColumn = false;
            // Such a column is still declared in the DDL above, just not filled by the INSERT.
            if (!sample.contains(column.name))
                continue; // assigned by the database
            present.push_back(&column);
            // present.size() already counts this column, so only the first named column gets no
            // separator: two columns give "a, b" and "?, ?".
            names += std::string(present.size() > 1 ? ", " : "") + column.name;
            placeholders += present.size() > 1 ? ", ?" : "?";
        }
        // At least one column always precedes, so the comma is needed before the table-level key
        // or UNIQUE clause.
        ddl += std::string(", ") + table.constraints + ");";
        connection->exec(ddl);
        const std::string insert = std::string("INSERT INTO ") + table.name + " (" + names + ") VALUES (" +
                                   placeholders + ");";
        for (const Row& row : fixtureRows().at(table.name)) {
            SqliteStatement statement = connection->prepare(insert.c_str());
            for (size_t i = 0; i < present.size(); ++i)
                bindValue(statement, int(i + 1), row.at(present[i]->name));
            statement.execute();
            // Rows are found later by rowid, which works for tables keyed by text as well as by
            // integer.
            rowIds[table.name].push_back(sqlite3_last_insert_rowid(connection->handle()));
        }
    }
    // user_version is the schema version the app checks on open, written inside the same
    // transaction as the tables.
    connection->setUserVersion(version);
    transaction.commit();
    return rowIds;
}

// Renders a fixture value through SQLite's quote(), as quoteOf renders the stored one, so both
// compare as the same text; "tv" becomes 'tv' and a null becomes NULL.
QString quoteLiteral(SqliteConnection& connection, const Value& value)
{
    SqliteStatement statement = connection.prepare("SELECT quote(?);");
    bindValue(statement, 1, value);
    statement.step();
    return statement.columnText(0);
}

// Predicts what an upgrade puts in a column added after the fixture's version: the DEFAULT
// expression is evaluated through quote(), and no default means NULL. For example "'[]'" gives
// '[]'.
QString quoteDefault(SqliteConnection& connection, const char* defaultSql)
{
    if (!defaultSql)
        return QStringLiteral("NULL");
    // defaultSql is spliced in as SQL, not bound, because it is an expression such as 'sofa' with
    // its quotes.
    const std::string sql = std::string("SELECT quote(") + defaultSql + ");";
    SqliteStatement statement = connection.prepare(sql.c_str());
    statement.step();
    return statement.columnText(0);
}

// The table_info fields compared against the expected schema; the column id is left out, so column
// order is not checked.
struct ColumnInfo {
    std::string type;
    bool notNull;
    std::string defaultSql;
    int primaryKey;
    bool operator==(const ColumnInfo&) const = default;
};

std::map<std::string, ColumnInfo> columnsOf(SqliteConnection& connection, const char* table)
{
    // Each table_info row holds cid, name, type, notnull, dflt_value and pk in result columns 0 to
    // 5; an unknown table gives no rows.
    const std::string sql = std::string("PRAGMA table_info(\"") + table + "\");";
    SqliteStatement statement = connection.prepare(sql.c_str());
    std::map<std::string, ColumnInfo> columns;
    while (statement.step()) {
        // A NULL dflt_value becomes an empty string, as expectCurrentSchema turns a null
        // defaultSql into one, so "no default" matches on both sides.
        columns[statement.columnText(1).toStdString()] =
            ColumnInfo{statement.columnText(2).toStdString(), statement.columnInt64(3) != 0,
                       statement.columnType(4) == SQLITE_NULL ? "" : statement.columnText(4).toStdString(),
                       int(statement.columnInt64(5))};
    }
    return columns;
}

// Every table with exactly the expected columns, version 8, foreign keys on.
void expectCurrentSchema(AppDatabase& database)
{
    auto session = database.session();
    EXPECT_EQ(session->userVersion(), 8);
    for (const Table& table : expectedTables()) {
        std::map<std::string, ColumnInfo> expected;
        // since is ignored here: a fully upgraded table must have every column whatever version
        // added it.
        for (const Column& column : table.columns)
            expected[column.name] = ColumnInfo{column.type, column.notNull, column.defaultSql ? column.defaultSql : "",
                                               column.primaryKey};
        // Maps keyed by name: a missing, extra or differently declared column fails the table.
        EXPECT_EQ(columnsOf(session.connection(), table.name), expected) << table.name;
    }
    // foreign_keys is a per-connection setting, so this checks that the app's own session
    // connection turns it on.
    SqliteStatement foreignKeys = session->prepare("PRAGMA foreign_keys;");
    ASSERT_TRUE(foreignKeys.step());
    EXPECT_EQ(foreignKeys.columnInt64(0), 1);
}

// Each test gets its own temporary app directories; files() pairs the current path with a legacy
// path under Documents, which the legacy tests fill.
class SchemaTest : public ::testing::Test {
protected:
    QString path() const { return m_dirs.appDataDir() + QStringLiteral("/quorvel_app.db"); }
    AppDatabaseFiles files() const { return {path(), m_dirs.root() + QStringLiteral("/Documents/quorvel_app.db")}; }
    QString legacyPath() const { return files().legacyPath; }

    TempAppDirs m_dirs;
};

} // namespace

TEST_F(SchemaTest, FreshFileHasTheSevenTablesAtVersion8)
{
    AppDatabase database(files());
    EXPECT_FALSE(QFile::exists(path())) << "the file is opened by the first statement, not before";
    // open() creates the file and builds the whole schema at version 8.
    database.open();
    ASSERT_TRUE(QFile::exists(path()));
    expectCurrentSchema(database);

    auto session = database.session();
    // Only the tables and the indexes SQLite makes for the keys; no view,
    // trigger or extra index.
    std::set<QString> objects;
    SqliteStatement master =
        session->prepare("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name;");
    while (master.step())
        objects.insert(master.columnText(0) + QLatin1Char(' ') + master.columnText(1));
    EXPECT_EQ(objects, (std::set<QString>{"table areas", "table desktop_rhythm_layout_placements",
                                          "table devices", "table effect_presets", "table program_schedules",
                                          "table scene_colors", "table scenes"}));
    // Booleans accept only 0 and 1.
    EXPECT_THROW(session->exec("INSERT INTO scenes (id, name, scene_type, brightness, sort_order, auto_play, "
                               "color_temperature, created_at, updated_at) VALUES (1, 'a', 'preset', 1, 0, 2, 0, 0, 0);"),
                 DatabaseError);
}

TEST_F(SchemaTest, CommitsGoThroughAWriteAheadLogWithFullSync)
{
    // A file from an older release uses the rollback journal; opening moves
    // it to the log and keeps its rows.
    buildFixture(path(), 7);
    // Byte 18 of the SQLite header is the file format write version: 1 for a rollback-journal
    // file, 2 for write-ahead mode.
    ASSERT_EQ(fileBytes(path()).at(18), char(1));
    {
        AppDatabase database(files());
        // Asking for a session opens the file; the journal mode is read from that open session.
        auto session = database.session();
        SqliteStatement mode = session->prepare("PRAGMA journal_mode;");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.columnText(0), "wal");
        SqliteStatement sync = session->prepare("PRAGMA synchronous;");
        ASSERT_TRUE(sync.step());
        EXPECT_EQ(sync.columnInt64(0), 2) << "FULL: each commit is on disk when it returns";
    }
    // Closed cleanly: the log is folded back into the file and removed.
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
    // Still 2 after the close, so the switch is recorded in the file itself, not just kept on the
    // connection.
    EXPECT_EQ(fileBytes(path()).at(18), char(2));
    AppDatabase reopened(files());
    // Both fixture devices came through the change of journal mode.
    EXPECT_EQ(DriftDeviceDao(reopened).fetchAllDevices().size(), 2u);
}

// Under the usual umask the database and its log files are the user's alone,
// and a file an older release left readable to all is made so.
TEST_F(SchemaTest, TheFileAndItsLogsAreTheUsersAlone)
{
    // Permission bits of a file, or -1 when stat fails, so a missing -wal or -shm file fails the
    // check rather than matching.
    const auto mode = [](const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    // Under umask 022 a file created with default permissions is 0644, so 0600 shows the app
    // narrows the mode itself; the previous umask is restored at the end.
    const mode_t previous = ::umask(022);
    {
        AppDatabase database(files());
        // A write while the database is open is what creates the -wal and -shm files checked next.
        DriftDeviceDao(database).upsertDevice(DeviceRecord{.id = "AA", .name = "Desk"});
        EXPECT_EQ(mode(path()), 0600);
        EXPECT_EQ(mode(path() + "-wal"), 0600);
        EXPECT_EQ(mode(path() + "-shm"), 0600);
    }
    // Widened to 0644 as an older release may have left it; reopening must narrow it back to 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    {
        AppDatabase database(files());
        database.open();
        EXPECT_EQ(mode(path()), 0600);
    }
    ::umask(previous);
}

// Parameterised by the schema version of the fixture file.
class UpgradeTest : public SchemaTest, public ::testing::WithParamInterface<int> {};

TEST_P(UpgradeTest, KeepsEveryRowAndFillsNewColumnsWithTheirDefaults)
{
    const int version = GetParam();
    const auto rowIds = buildFixture(path(), version);

    AppDatabase database(files());
    database.open();
    expectCurrentSchema(database);

    auto session = database.session();
    for (const Table& table : expectedTables()) {
        const auto& rows = fixtureRows().at(table.name);
        // A table newer than the fixture must be created by the upgrade and hold no rows.
        if (table.since > version) {
            SqliteStatement count = session->prepare((std::string("SELECT count(*) FROM ") + table.name + ";").c_str());
            count.step();
            EXPECT_EQ(count.columnInt64(0), 0) << table.name << " is created empty";
            continue;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            for (const Column& column : table.columns) {
                // Columns the rows leave out, such as scene_colors.id, have database-assigned
                // values and are not compared.
                if (!rows[i].contains(column.name))
                    continue;
                // A column that existed at the fixture's version must keep its row value; a later
                // one must hold its default. From version 3, devices.protocol_version keeps 2
                // while color_point_count (since 4) reads 1, not 5.
                const QString expected = column.since <= version
                                             ? quoteLiteral(session.connection(), rows[i].at(column.name))
                                             : quoteDefault(session.connection(), column.defaultSql);
                EXPECT_EQ(quoteOf(session.connection(), QString::fromUtf8(table.name),
                                  QString::fromUtf8(column.name), rowIds.at(table.name)[i]),
                          expected)
                    << table.name << '.' << column.name << " row " << i << " from version " << version;
            }
        }
    }

    // The upgraded rows read back through the DAOs.
    const auto devices = DriftDeviceDao(database).fetchAllDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].id, "light-1");
    // These values appear only when their columns existed at the fixture's version: 5, 3 and
    // area-1 then, otherwise the defaults 1 and 1 and no area.
    EXPECT_EQ(devices[1].colorPointCount, version >= 4 ? 5 : 1);
    EXPECT_EQ(devices[1].rhythmSegmentCount, version >= 7 ? 3 : 1);
    EXPECT_EQ(devices[1].areaId, version >= 5 ? std::optional<QString>("area-1") : std::nullopt);
    const auto scenes = DriftSceneDao(database).fetchAllScenes();
    ASSERT_EQ(scenes.size(), 2u);
    // Index 1 must be scene 11, the only scene with colors, since both fixture color rows belong
    // to it.
    EXPECT_EQ(scenes[1].colors.size(), 2u);
}

// Range(1, 8) leaves out its end, so versions 1 to 7 are tested; a file already at 8 is covered by
// AtVersion8NoStepRuns.
INSTANTIATE_TEST_SUITE_P(EveryOlderVersion, UpgradeTest, ::testing::Range(1, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Names each instance after its version, e.g. FromVersion3.
                             return "FromVersion" + std::to_string(info.param);
                         });

TEST_F(SchemaTest, FailedStepKeepsThePreviousVersionAndTheNextOpenFinishesTheUpgrade)
{
    // At version 3 the steps for versions 4 onward must run on open before the schema reaches 8.
    buildFixture(path(), 3);
    {
        // An index holding the name of the table the version-6 step creates
        // makes that step fail after the earlier steps have run.
        auto raw = rawConnection(path());
        raw->exec("CREATE INDEX desktop_rhythm_layout_placements ON devices (name);");
    }

    {
        AppDatabase database(files());
        // The failed step surfaces as DatabaseError and leaves the database closed.
        EXPECT_THROW(database.open(), DatabaseError);
        EXPECT_FALSE(database.isOpen());
        EXPECT_THROW(DriftDeviceDao(database).fetchAllDevices(), DatabaseError) << "each statement retries the open";
    }
    {
        auto raw = rawConnection(path());
        // user_version still reads 3 although earlier steps ran, so the next open starts again
        // from there; the fixture row at rowid 1 of devices is intact.
        EXPECT_EQ(raw->userVersion(), 3);
        EXPECT_EQ(quoteOf(*raw, "devices", "name", 1), "'Desk strip'");
        // Removing the blocking index lets the version-6 step create its table.
        raw->exec("DROP INDEX desktop_rhythm_layout_placements;");
    }

    // Columns added before the failure are found and skipped.
    AppDatabase database(files());
    database.open();
    expectCurrentSchema(database);
    const auto devices = DriftDeviceDao(database).fetchAllDevices();
    ASSERT_EQ(devices.size(), 2u);
    // protocol_version 2 came from the version-3 fixture; color_point_count is the default 1, as
    // the column arrived after version 3.
    EXPECT_EQ(devices[1].protocolVersion, 2);
    EXPECT_EQ(devices[1].colorPointCount, 1);
}

TEST_F(SchemaTest, AtVersion8NoStepRuns)
{
    {
        AppDatabase database(files());
        // The file is made by the app itself through a DAO write, which opens it and builds the
        // schema at version 8.
        DriftDeviceDao(database).upsertDevice(DeviceRecord{.id = "light-1", .name = "Desk"});
    }
    AppDatabase database(files());
    database.open();
    expectCurrentSchema(database);
    // Reopening leaves the schema and the one stored device as they were.
    EXPECT_EQ(DriftDeviceDao(database).fetchAllDevices().size(), 1u);
}

TEST_F(SchemaTest, NewerSchemaVersionIsRefusedAndTheFileLeftUntouched)
{
    buildFixture(path(), 8);
    // The complete version-8 fixture relabelled as version 9.
    rawConnection(path())->setUserVersion(9);
    // Snapshot of every byte, so the refused open is shown to write nothing to the file.
    const QByteArray before = fileBytes(path());

    AppDatabase database(files());
    try {
        database.open();
        FAIL() << "a newer schema must be refused";
    } catch (const DatabaseOpenError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("schema version 9")) << error.what();
    }
    EXPECT_FALSE(database.isOpen());
    // Neither the contents nor the stored version change: the file stays exactly as the newer
    // schema left it.
    EXPECT_EQ(fileBytes(path()), before);
    EXPECT_EQ(rawConnection(path())->userVersion(), 9);
}

TEST_F(SchemaTest, UnusableFilesGiveAClearErrorAndAreNotOverwritten)
{
    struct Case {
        const char* name;
        std::function<QByteArray(const QString& path)> make;
        const char* expectedText;
    };
    // Each case makes the bytes for the file: plain text that SQLite does not recognise, or a real
    // database whose first page is overwritten after its header.
    const std::vector<Case> cases{
        {"not a database", [](const QString&) { return QByteArray("My lights and rooms\n").repeated(300); },
         "file is not a database"},
        {"damaged catalogue",
         [](const QString& path) {
             {
                 // Scoped so the database is closed, and its log folded back into the file, before
                 // the bytes are read.
                 AppDatabase database({path, {}});
                 database.open();
             }
             QByteArray bytes = fileBytes(path);
             // Everything after the 100-byte header of the first page (which
             // holds the table catalogue) becomes garbage.
             for (int i = 100; i < 4096 && i < bytes.size(); ++i)
                 bytes[i] = char(0xA5);
             return bytes;
         },
         "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, and the directory is recreated in case it is missing.
        QFile::remove(path());
        QDir().mkpath(m_dirs.appDataDir());
        const QByteArray bytes = c.make(path());
        writeFile(path(), bytes);

        AppDatabase database(files());
        // Opening twice on one object: the first failure must not leave it half-open, and the
        // retry must fail the same way.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                database.open();
                ADD_FAILURE() << "opening must fail";
            } catch (const DatabaseOpenError& error) {
                const QString text = QString::fromUtf8(error.what());
                // The message names the file and keeps SQLite's own wording for the fault.
                EXPECT_TRUE(text.contains(path())) << error.what();
                EXPECT_TRUE(text.contains(QLatin1String(c.expectedText))) << error.what();
            }
        }
        // The unusable file is neither overwritten nor left with a rollback journal beside it.
        EXPECT_EQ(fileBytes(path()), bytes);
        EXPECT_FALSE(QFile::exists(path() + "-journal"));
    }
}

namespace {

// A full disk, through SQLite's own seam for its system calls: while it
// lives every write SQLite makes is refused for want of room.
class FullDisk {
public:
    // sqlite3_vfs_find(nullptr) returns the default VFS; replacing its system calls affects every
    // connection in the process that uses it until they are reset.
    FullDisk() : m_vfs(sqlite3_vfs_find(nullptr))
    {
        // Positioned and plain writes are both replaced; each stub sets errno to ENOSPC and
        // returns -1, as a full disk would.
        m_vfs->xSetSystemCall(m_vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&refusedAt));
        m_vfs->xSetSystemCall(m_vfs, "write", reinterpret_cast<sqlite3_syscall_ptr>(&refused));
    }
    ~FullDisk()
    {
        // Passing nullptr restores the VFS's original call, so the full disk ends when this object
        // goes out of scope.
        m_vfs->xSetSystemCall(m_vfs, "pwrite64", nullptr);
        m_vfs->xSetSystemCall(m_vfs, "write", nullptr);
    }

private:
    static ssize_t refusedAt(int, const void*, size_t, off_t)
    {
        errno = ENOSPC;
        return -1;
    }
    static ssize_t refused(int, const void*, size_t)
    {
        errno = ENOSPC;
        return -1;
    }
    sqlite3_vfs* m_vfs;
};

} // namespace

// A database in write-ahead mode needs room for its shared index before it
// can be read: on a full disk SQLite says "disk I/O error", which reads like a
// failing disk. It is told as the full disk it is, with what to do.
TEST_F(SchemaTest, AFullDiskIsToldAsAFullDiskAndTheFileLeftUnchanged)
{
    {
        // Created and closed cleanly first, so the next open finds a version-8 file without its
        // write-ahead log and must create it.
        AppDatabase database(files());
        database.open();
    }
    const QByteArray before = fileBytes(path());
    AppDatabase database(files());
    {
        FullDisk full;
        try {
            database.open();
            ADD_FAILURE() << "opening must fail";
        } catch (const DatabaseOpenError& error) {
            // The code stays SQLite's generic I/O error; diskFull() is what tells the full disk
            // apart.
            EXPECT_EQ(error.code(), SQLITE_IOERR);
            EXPECT_TRUE(error.diskFull());
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("Cannot open the database \"%1\": the disk is full (disk I/O error: No space left "
                                     "on device). The file was left unchanged. Free some space on the disk, then start "
                                     "quorvel again.")
                          .arg(path()));
        }
    }
    // The failed open changed nothing in the file.
    EXPECT_EQ(fileBytes(path()), before);
    // With room again, the same file opens.
    database.open();
    // The same AppDatabase object opens once the writes succeed again.
    EXPECT_EQ(database.session()->userVersion(), 8);
}

TEST_F(SchemaTest, LegacyFileIsCopiedOnceAndUpgraded)
{
    QDir().mkpath(QFileInfo(legacyPath()).absolutePath());
    // A version-5 file in the legacy place, with no current file yet.
    buildFixture(legacyPath(), 5);
    const QByteArray legacyBefore = fileBytes(legacyPath());
    LogCapture log;

    {
        AppDatabase database(files());
        database.open();
        expectCurrentSchema(database);
        EXPECT_EQ(DriftDeviceDao(database).fetchAllDevices().size(), 2u);
        // Later writes go to the new file only.
        DriftDeviceDao(database).deleteDevice("light-2");
    }
    // The copy is logged with the destination path.
    EXPECT_TRUE(log.contains("[Database] Successfully migrated legacy db to " + path()));
    EXPECT_EQ(fileBytes(legacyPath()), legacyBefore) << "the old file stays as it was";
    // No intermediate .legacy-copy file is left beside the new one.
    EXPECT_FALSE(QFile::exists(path() + ".legacy-copy"));

    // The file now exists: the old one is never copied again.
    AppDatabase reopened(files());
    // One device: the deletion was written to the new file, and the legacy file, still holding
    // two, was not copied over it.
    EXPECT_EQ(DriftDeviceDao(reopened).fetchAllDevices().size(), 1u);
}

TEST_F(SchemaTest, FileInBothPlacesUsesTheCurrentOne)
{
    QDir().mkpath(QFileInfo(legacyPath()).absolutePath());
    buildFixture(legacyPath(), 7);
    {
        // An empty legacy path keeps this open from copying, so the current file starts empty
        // while the legacy one holds two devices.
        AppDatabase current(AppDatabaseFiles{path(), {}});
        current.open();
    }
    LogCapture log;
    AppDatabase database(files());
    // An empty device list shows the current file was read; nothing about the legacy file is
    // logged.
    EXPECT_TRUE(DriftDeviceDao(database).fetchAllDevices().empty());
    EXPECT_FALSE(log.contains("legacy"));
}

TEST_F(SchemaTest, UnreadableLegacyFileIsSkippedAndAFreshDatabaseCreated)
{
    QDir().mkpath(QFileInfo(legacyPath()).absolutePath());
    // Non-SQLite bytes in the legacy place, with no current file.
    writeFile(legacyPath(), QByteArray("not sqlite at all ").repeated(100));
    LogCapture log;

    AppDatabase database(files());
    database.open();
    expectCurrentSchema(database);
    // The skip is logged with SQLite's reason, and a fresh database is created and brought to
    // version 8.
    EXPECT_TRUE(log.contains("[Database] Legacy db migration skipped: file is not a database")) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(path() + ".legacy-copy"));
    // The unreadable legacy file stays where it was.
    EXPECT_TRUE(QFile::exists(legacyPath()));
}
