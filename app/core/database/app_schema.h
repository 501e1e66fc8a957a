#pragma once

#include <array>
#include <span>
#include <string>

namespace quorvel {

// The schema as data, so that creation, upgrades and tests share one
// definition of every table and column.
struct ColumnDef {
    const char* name;       // SQL name (snake_case)
    const char* definition; // type, nullability, default and constraints
};

struct TableDef {
    const char* name;
    std::span<const ColumnDef> columns;
    const char* tableConstraints; // primary key and unique clauses

    // CREATE TABLE with every column of the current schema.
    std::string createSql() const;
    // The full column definition as ALTER TABLE ... ADD COLUMN takes it.
    static std::string columnSql(const ColumnDef& column);
    const ColumnDef& column(const char* name) const;
};

namespace schema {

inline constexpr int kVersion = 8;

extern const TableDef areas;
extern const TableDef scenes;
extern const TableDef sceneColors;
extern const TableDef devices;
extern const TableDef programSchedules;
extern const TableDef effectPresets;
extern const TableDef desktopRhythmLayoutPlacements;

// In creation order (areas before devices, scenes before scene_colors, so
// that each REFERENCES names an existing table).
const std::array<const TableDef*, 7>& allTables();

} // namespace schema
} // namespace quorvel
