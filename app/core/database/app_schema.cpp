/*
 * Turns the constant schema tables into SQL text. Each TableDef pairs a table name with a span
 * over a ColumnDef array and an optional clause of table constraints. createSql joins the quoted
 * column definitions and then appends that clause, and column finds one definition by name. The
 * seven TableDef objects view arrays with static storage in an unnamed namespace, so their spans
 * stay valid for the whole program. allTables hands them out in one fixed order.
 */
#include "core/database/app_schema.h"

#include <cstring>
#include <stdexcept>

namespace quorvel {

std::string TableDef::columnSql(const ColumnDef& column)
{
    // Only the name is quoted; the definition is appended as written. For example, {"name", "TEXT
    // NOT NULL"} gives "name" TEXT NOT NULL.
    return std::string("\"") + column.name + "\" " + column.definition;
}

std::string TableDef::createSql() const
{
    // The table name is quoted like the column names, while the constraint clause below is copied
    // as written.
    std::string sql = std::string("CREATE TABLE \"") + name + "\" (";
    // Suppresses the separator before the first column, so columns id and name give ("id" ...,
    // "name" ...).
    bool first = true;
    for (const ColumnDef& column : columns) {
        if (!first)
            sql += ", ";
        sql += columnSql(column);
        first = false;
    }
    // A null pointer and an empty string both mean no clause, so no stray trailing comma is
    // written.
    if (tableConstraints && *tableConstraints) {
        sql += ", ";
        sql += tableConstraints;
    }
    // For areas this yields CREATE TABLE "areas" ("id" TEXT NOT NULL, ..., "updated_at" INTEGER
    // NOT NULL, PRIMARY KEY ("id"));
    sql += ");";
    return sql;
}

const ColumnDef& TableDef::column(const char* columnName) const
{
    for (const ColumnDef& column : columns) {
        // Linear scan with an exact, case-sensitive match; columnName must be non-null for strcmp.
        if (std::strcmp(column.name, columnName) == 0)
            return column;
    }
    // A missing column is an error rather than a sentinel, so callers never receive a dangling
    // reference.
    throw std::out_of_range(std::string("no column ") + columnName + " in " + name);
}

namespace schema {
namespace {

// The SQL defaults here ('sofa', 'room', 'off', 1.0, 'preset_sunset') are the same values
// AreaRecord initialises its fields with.
constexpr ColumnDef kAreas[] = {
    {"id", "TEXT NOT NULL"},
    {"name", "TEXT NOT NULL"},
    {"icon_key", "TEXT NOT NULL DEFAULT 'sofa'"},
    {"area_type", "TEXT NOT NULL DEFAULT 'room'"},
    {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
    {"active_rhythm_mode", "TEXT NOT NULL DEFAULT 'off'"},
    {"brightness", "REAL NOT NULL DEFAULT 1.0"},
    {"selected_palette_id", "TEXT NOT NULL DEFAULT 'preset_sunset'"},
    {"created_at", "INTEGER NOT NULL"},
    {"updated_at", "INTEGER NOT NULL"},
};

// The key is not declared per column; PRIMARY KEY ("id") comes from the table constraint given to
// scenes below.
constexpr ColumnDef kScenes[] = {
    {"id", "INTEGER NOT NULL"},
    {"name", "TEXT NOT NULL"},
    {"scene_type", "TEXT NOT NULL"},
    {"brightness", "REAL NOT NULL"},
    {"sort_order", "INTEGER NOT NULL"},
    {"icon_key", "TEXT NULL"},
    {"speed", "INTEGER NOT NULL DEFAULT 0"},
    {"auto_play", "INTEGER NOT NULL DEFAULT 0 CHECK (\"auto_play\" IN (0, 1))"},
    {"preset_id", "INTEGER NULL"},
    {"color_temperature", "INTEGER NOT NULL"},
    {"active_device_ids", "TEXT NULL"},
    {"created_at", "INTEGER NOT NULL"},
    {"updated_at", "INTEGER NOT NULL"},
};

// id is the inline AUTOINCREMENT key, so this table's constraint clause only adds uniqueness of
// (scene_id, position). The reference to scenes needs that table to exist first.
constexpr ColumnDef kSceneColors[] = {
    {"id", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"},
    {"scene_id", "INTEGER NOT NULL REFERENCES scenes (id)"},
    {"position", "INTEGER NOT NULL"},
    {"display_order", "INTEGER NULL"},
    {"cie_x", "REAL NOT NULL"},
    {"cie_y", "REAL NOT NULL"},
    {"rgb_value", "INTEGER NOT NULL"},
    {"normalized_x", "REAL NOT NULL"},
    {"normalized_y", "REAL NOT NULL"},
};

// area_id is nullable: NULL is a light with no area, and a non-NULL value must match an areas row.
constexpr ColumnDef kDevices[] = {
    {"id", "TEXT NOT NULL"},
    {"name", "TEXT NOT NULL"},
    {"device_icon", "INTEGER NOT NULL"},
    {"area_id", "TEXT NULL REFERENCES areas (id)"},
    {"sort_order", "INTEGER NOT NULL"},
    {"protocol_version", "INTEGER NULL"},
    {"device_microphone_availability", "INTEGER NOT NULL DEFAULT 0"},
    {"phone_microphone_rhythm_availability", "INTEGER NOT NULL DEFAULT 0"},
    {"color_point_count", "INTEGER NOT NULL DEFAULT 1"},
    {"device_type", "INTEGER NULL"},
    {"supports2_byte_brightness",
     "INTEGER NOT NULL DEFAULT 0 CHECK (\"supports2_byte_brightness\" IN (0, 1))"},
    {"power_stats_availability", "INTEGER NOT NULL DEFAULT 0"},
    {"light_strip_length_availability", "INTEGER NOT NULL DEFAULT 0"},
    {"rhythm_segment_count", "INTEGER NOT NULL DEFAULT 1"},
    {"created_at", "INTEGER NOT NULL"},
    {"updated_at", "INTEGER NOT NULL"},
};

// There is no id column; a row is identified by the device and slot pair in the table constraint.
constexpr ColumnDef kProgramSchedules[] = {
    {"device_id", "TEXT NOT NULL"},
    {"slot_index", "INTEGER NOT NULL"},
    {"timestamp", "INTEGER NOT NULL"},
    {"wake_or_sleep", "INTEGER NOT NULL"},
    {"fade_time", "INTEGER NOT NULL"},
    {"style", "INTEGER NOT NULL"},
    {"enabled", "INTEGER NOT NULL CHECK (\"enabled\" IN (0, 1))"},
    {"reserved", "INTEGER NOT NULL DEFAULT 0"},
    {"updated_at", "INTEGER NOT NULL"},
};

constexpr ColumnDef kEffectPresets[] = {
    {"id", "TEXT NOT NULL"},
    {"section_key", "TEXT NOT NULL"},
    {"section_title_key", "TEXT NOT NULL"},
    {"section_sort_order", "INTEGER NOT NULL"},
    {"title_key", "TEXT NOT NULL"},
    {"subtitle_key", "TEXT NOT NULL"},
    {"effect_type_value", "INTEGER NOT NULL"},
    {"visual_kind", "TEXT NOT NULL"},
    {"accent_color_value", "INTEGER NOT NULL"},
    {"default_brightness", "INTEGER NOT NULL"},
    {"default_speed", "INTEGER NOT NULL"},
    {"default_color_rgb_value", "INTEGER NULL"},
    {"default_color_x", "REAL NULL"},
    {"default_color_y", "REAL NULL"},
    {"temperature", "INTEGER NULL"},
    {"is_custom_color_entry", "INTEGER NOT NULL DEFAULT 0 CHECK (\"is_custom_color_entry\" IN (0, 1))"},
    {"item_sort_order", "INTEGER NOT NULL"},
    {"created_at", "INTEGER NOT NULL"},
    {"updated_at", "INTEGER NOT NULL"},
};

// The '[]' default equals the channelLocationsJson default of the matching record.
constexpr ColumnDef kDesktopRhythmLayoutPlacements[] = {
    {"session_id", "TEXT NOT NULL"},
    {"device_id", "TEXT NOT NULL"},
    {"position_x", "REAL NOT NULL"},
    {"position_y", "REAL NOT NULL"},
    {"position_z", "REAL NOT NULL"},
    {"mounting_pose", "TEXT NOT NULL"},
    {"planar_heading", "TEXT NOT NULL"},
    {"is_cable_near", "INTEGER NOT NULL CHECK (\"is_cable_near\" IN (0, 1))"},
    {"channel_locations_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"updated_at", "INTEGER NOT NULL"},
};

} // namespace

// The third argument is appended after the columns by createSql.
const TableDef areas{"areas", kAreas, "PRIMARY KEY (\"id\")"};
const TableDef scenes{"scenes", kScenes, "PRIMARY KEY (\"id\")"};
// A composite uniqueness rule rather than a primary key, since id is already the key inline.
const TableDef sceneColors{"scene_colors", kSceneColors, "UNIQUE (\"scene_id\", \"position\")"};
const TableDef devices{"devices", kDevices, "PRIMARY KEY (\"id\")"};
const TableDef programSchedules{"program_schedules", kProgramSchedules,
                                "PRIMARY KEY (\"device_id\", \"slot_index\")"};
const TableDef effectPresets{"effect_presets", kEffectPresets, "PRIMARY KEY (\"id\")"};
const TableDef desktopRhythmLayoutPlacements{"desktop_rhythm_layout_placements", kDesktopRhythmLayoutPlacements,
                                             "PRIMARY KEY (\"session_id\", \"device_id\")"};

const std::array<const TableDef*, 7>& allTables()
{
    // A function-local static, initialised once on first call (thread-safe in C++11). Referenced
    // tables precede the tables that reference them.
    static const std::array<const TableDef*, 7> tables{
        &areas, &scenes, &sceneColors, &devices, &programSchedules, &effectPresets, &desktopRhythmLayoutPlacements};
    return tables;
}

} // namespace schema
} // namespace quorvel
