#include "core/database/app_database.h"

#include "log/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace quorvel {
namespace {

bool errorTextContains(const std::exception& error, const char* text)
{
    return QString::fromUtf8(error.what()).toLower().contains(QLatin1String(text));
}

} // namespace

AppDatabase::AppDatabase(AppDatabaseFiles files) : m_files(std::move(files)) {}

AppDatabase::~AppDatabase() = default;

AppDatabase::Session AppDatabase::session()
{
    std::unique_lock lock(m_mutex);
    if (!m_connection)
        openConnection();
    return Session(std::move(lock), m_connection.get());
}

void AppDatabase::open()
{
    session();
}

bool AppDatabase::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_connection != nullptr;
}

void AppDatabase::openConnection()
{
    const QString& path = m_files.databasePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path))
        copyLegacyDatabase();

    std::unique_ptr<SqliteConnection> connection;
    int version = 0;
    try {
        connection = SqliteConnection::open(path, true);
        version = connection->userVersion();
        // Parsing the catalogue now makes a damaged file fail here, before
        // anything is written to it.
        connection->prepare("SELECT count(*) FROM sqlite_master;").step();
    } catch (const DatabaseError& error) {
        const QString room = error.diskFull() ? QStringLiteral(" Free some space on the disk, then start quorvel again.")
                                              : QString();
        throw DatabaseOpenError(QStringLiteral("Cannot open the database \"%1\": %2. The file was left unchanged.%3")
                                    .arg(path, QString::fromUtf8(error.what()), room),
                                error.code(), error.extendedCode(), error.systemErrno());
    }

    if (version > schema::kVersion) {
        // Written by a newer release: its data may depend on columns we do
        // not know, so it is neither read nor relabelled.
        throw DatabaseOpenError(
            QStringLiteral("The database \"%1\" has schema version %2, newer than the version %3 this release "
                           "supports. The file was left unchanged; update quorvel to use it.")
                .arg(path)
                .arg(version)
                .arg(schema::kVersion),
            SQLITE_CANTOPEN, SQLITE_CANTOPEN);
    }

    // A write-ahead log syncs once per commit, where the default rollback
    // journal syncs three or four times; with full sync every commit is still
    // on disk before it returns. Set only after the checks above, so that a
    // file refused there is left exactly as it was.
    // Where the log cannot be used (another program holding the file, a file
    // system without shared memory) the journal stays as it was.
    try {
        connection->exec("PRAGMA journal_mode = WAL;");
    } catch (const DatabaseError& error) {
        AppLog::print(QStringLiteral("[Database] Write-ahead log not used: ") + QString::fromUtf8(error.what()));
    }
    connection->exec("PRAGMA synchronous = FULL;");

    if (version == 0) {
        SqliteTransaction transaction(*connection);
        for (const TableDef* table : schema::allTables())
            safeCreateTable(*connection, *table);
        connection->setUserVersion(schema::kVersion);
        transaction.commit();
    } else if (version != schema::kVersion) {
        migrate(*connection, version);
    }

    connection->exec("PRAGMA foreign_keys = ON;");
    // Only once every step has succeeded, so a failed upgrade is attempted
    // again from the start at the next open.
    if (version != schema::kVersion)
        connection->setUserVersion(schema::kVersion);
    m_connection = std::move(connection);
}

void AppDatabase::copyLegacyDatabase()
{
    const QString& legacy = m_files.legacyPath;
    if (legacy.isEmpty())
        return;
    const QString& path = m_files.databasePath;
    // Copied beside the target and renamed into place, so an interrupted copy
    // never leaves a half-written database under the real name.
    const QString temporary = path + QStringLiteral(".legacy-copy");
    try {
        if (!QFileInfo::exists(legacy))
            return;
        QFile::remove(temporary);
        {
            // SQLite's backup interface copies a consistent snapshot, even
            // while another process has the old file open.
            const auto source = SqliteConnection::open(legacy, false, true);
            const auto target = SqliteConnection::open(temporary, true);
            sqlite3_backup* backup = sqlite3_backup_init(target->handle(), "main", source->handle(), "main");
            if (!backup)
                target->throwLastError(sqlite3_errcode(target->handle()));
            const int rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                throw DatabaseError(QString::fromUtf8(sqlite3_errstr(rc)), rc & 0xff, rc);
        }
        if (!QFile::rename(temporary, path))
            throw std::runtime_error("cannot move the copied database into place");
        AppLog::print(QStringLiteral("[Database] Successfully migrated legacy db to ") + path);
    } catch (const std::exception& error) {
        QFile::remove(temporary);
        AppLog::print(QStringLiteral("[Database] Legacy db migration skipped: ") + QString::fromUtf8(error.what()));
    }
}

void AppDatabase::migrate(SqliteConnection& connection, int from)
{
    // Each step commits on its own and is safe to repeat, so a file left
    // between steps by a failure upgrades cleanly on the next open.
    const auto step = [&connection](auto&& body) {
        SqliteTransaction transaction(connection);
        body();
        transaction.commit();
    };
    if (from < 2)
        step([&] { safeAddColumn(connection, scenes, "active_device_ids"); });
    if (from < 3)
        step([&] { safeAddColumn(connection, devices, "protocol_version"); });
    if (from < 4) {
        step([&] {
            for (const char* column :
                 {"device_microphone_availability", "phone_microphone_rhythm_availability", "color_point_count",
                  "device_type", "supports2_byte_brightness", "power_stats_availability",
                  "light_strip_length_availability"})
                safeAddColumn(connection, devices, column);
        });
    }
    if (from < 5) {
        step([&] {
            safeCreateTable(connection, areas);
            safeAddColumn(connection, devices, "area_id");
        });
    }
    if (from < 6)
        step([&] { safeCreateTable(connection, desktopRhythmLayoutPlacements); });
    if (from < 7)
        step([&] { safeAddColumn(connection, devices, "rhythm_segment_count"); });
    if (from < 8)
        step([&] { safeAddColumn(connection, desktopRhythmLayoutPlacements, "channel_locations_json"); });
}

void AppDatabase::safeCreateTable(SqliteConnection& connection, const TableDef& table)
{
    {
        SqliteStatement query = connection.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name=?;");
        query.bind(1, QString::fromUtf8(table.name));
        if (query.step())
            return;
    }
    try {
        connection.exec(table.createSql());
    } catch (const DatabaseError& error) {
        if (!errorTextContains(error, "already exists"))
            throw;
    }
}

void AppDatabase::safeAddColumn(SqliteConnection& connection, const TableDef& table, const char* column)
{
    {
        // Table names are our own constants; a pragma cannot take bound values.
        const std::string pragma = std::string("PRAGMA table_info(\"") + table.name + "\");";
        SqliteStatement info = connection.prepare(pragma.c_str());
        const QString wanted = QString::fromUtf8(column);
        while (info.step()) {
            if (info.columnText(1) == wanted)
                return;
        }
    }
    try {
        connection.exec(std::string("ALTER TABLE \"") + table.name + "\" ADD COLUMN " +
                        TableDef::columnSql(table.column(column)) + ";");
    } catch (const DatabaseError& error) {
        if (!errorTextContains(error, "duplicate column"))
            throw;
    }
}

} // namespace quorvel
