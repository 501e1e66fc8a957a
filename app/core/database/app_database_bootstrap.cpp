/*
 * Keeps one AppDatabase per process behind a mutex. initialize creates it once, database hands it
 * out, closeForExit destroys it, and the DAO factories build on database.
 */
#include "core/database/app_database_bootstrap.h"

#include "core/database/app_path_provider.h"
#include "core/database/database_errors.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace quorvel {
namespace {

std::mutex g_mutex;
// References handed out earlier point to a destroyed object once closeForExit resets this, and a
// later initialize creates a fresh instance.
std::unique_ptr<AppDatabase> g_database;

} // namespace

AppDatabaseFiles AppDatabaseBootstrap::defaultFiles()
{
    AppDatabaseFiles files;
    // appDocumentPath creates the folder and throws std::runtime_error when it cannot, so
    // defaultFiles can throw.
    files.databasePath = QDir(ApplicationDocumentPathProvider().appDocumentPath()).filePath(QLatin1String(kFileName));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With no Documents location, legacyPath stays empty, which means no legacy copy.
    if (!documents.isEmpty())
        files.legacyPath = QDir(documents).filePath(QLatin1String(kFileName));
    return files;
}

AppDatabase& AppDatabaseBootstrap::initialize()
{
    std::lock_guard lock(g_mutex);
    if (!g_database)
        g_database = std::make_unique<AppDatabase>(defaultFiles());
    return *g_database;
}

AppDatabase& AppDatabaseBootstrap::initialize(const AppDatabaseFiles& files)
{
    std::lock_guard lock(g_mutex);
    if (!g_database)
        g_database = std::make_unique<AppDatabase>(files);
    return *g_database;
}

void AppDatabaseBootstrap::closeForExit()
{
    std::lock_guard lock(g_mutex);
    g_database.reset();
}

AppDatabase& AppDatabaseBootstrap::database()
{
    std::lock_guard lock(g_mutex);
    if (!g_database)
        throw StateError(QStringLiteral("AppDatabaseBootstrap is not initialized. Call initialize() first."));
    return *g_database;
}

std::shared_ptr<DriftAreaDao> AppDatabaseBootstrap::areaDao()
{
    // Throws StateError before initialize, as database does.
    return std::make_shared<DriftAreaDao>(database());
}

std::shared_ptr<DriftDesktopRhythmLayoutDao> AppDatabaseBootstrap::desktopRhythmLayoutDao()
{
    return std::make_shared<DriftDesktopRhythmLayoutDao>(database());
}

} // namespace quorvel
