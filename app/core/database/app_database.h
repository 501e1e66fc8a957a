#pragma once

#include "core/database/app_schema.h"
#include "core/database/sqlite_connection.h"

#include <QString>

#include <memory>
#include <mutex>

namespace quorvel {

struct AppDatabaseFiles {
    // The database file; its folder is created when missing.
    QString databasePath;
    // A file of an earlier release, copied once when databasePath does not
    // exist yet. Empty: no legacy copy.
    QString legacyPath;
};

// The application's SQLite database: one connection for the process,
// opened lazily by the first statement. Opening creates a new file at
// schema version 8, or upgrades an older one step by step; a file that is
// not a database, is damaged, or was written by a newer release is refused
// with DatabaseOpenError and left untouched. Foreign keys are enforced.
//
// Only the DAOs issue statements; they do it through session().
class AppDatabase {
public:
    explicit AppDatabase(AppDatabaseFiles files);
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // The connection, locked for one operation so that a transaction never
    // interleaves with statements of another thread. Holding a session
    // opens the file first when it is not open yet (errors propagate).
    class Session {
    public:
        SqliteConnection& connection() const { return *m_connection; }
        SqliteConnection* operator->() const { return m_connection; }

    private:
        friend class AppDatabase;
        Session(std::unique_lock<std::recursive_mutex> lock, SqliteConnection* connection)
            : m_lock(std::move(lock)), m_connection(connection) {}
        std::unique_lock<std::recursive_mutex> m_lock;
        SqliteConnection* m_connection;
    };

    Session session();

    // Opens now rather than at the first statement. Throws on failure; a
    // later call (or statement) tries again.
    void open();
    bool isOpen() const;

    const AppDatabaseFiles& files() const { return m_files; }

    // The tables, in creation order.
    const TableDef& areas = schema::areas;
    const TableDef& scenes = schema::scenes;
    const TableDef& sceneColors = schema::sceneColors;
    const TableDef& devices = schema::devices;
    const TableDef& programSchedules = schema::programSchedules;
    const TableDef& effectPresets = schema::effectPresets;
    const TableDef& desktopRhythmLayoutPlacements = schema::desktopRhythmLayoutPlacements;

private:
    void openConnection();
    void copyLegacyDatabase();
    // Brings the schema from `from` to the current version.
    void migrate(SqliteConnection& connection, int from);
    void safeCreateTable(SqliteConnection& connection, const TableDef& table);
    void safeAddColumn(SqliteConnection& connection, const TableDef& table, const char* column);

    AppDatabaseFiles m_files;
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteConnection> m_connection;
};

} // namespace quorvel
