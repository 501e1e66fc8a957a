/*
 * Runs AppDatabaseBootstrap through its one process-wide life in temporary folders. Every accessor
 * must refuse use before initialize. The default file paths come from the app data folder and from
 * the Documents folder named in user-dirs.dirs. After initialize there is one shared database,
 * whose file is created only by the first statement.
 */
#include "database_test_support.h"

#include "core/database/app_database_bootstrap.h"
#include "core/database/device_dao.h"
#include "support/temp_app_dirs.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// The bootstrap holds one database for the whole process, so its whole life
// is one test.
TEST(AppDatabaseBootstrap, RefusesUseBeforeInitializeThenHoldsOneLazyDatabase)
{
    TempAppDirs dirs;
    // The earlier release's folder, so that no real Documents folder is read.
    writeFile(dirs.configHome() + "/user-dirs.dirs",
              ("XDG_DOCUMENTS_DIR=\"" + dirs.root() + "/Documents\"\n").toUtf8());

    const QString message = "AppDatabaseBootstrap is not initialized. Call initialize() first.";
    // Each accessor, including the DAO factories, must throw StateError with the same message
    // until initialize has run.
    for (const auto& access : std::vector<std::function<void()>>{
             [] { AppDatabaseBootstrap::database(); }, [] { AppDatabaseBootstrap::areaDao(); },
             [] { AppDatabaseBootstrap::desktopRhythmLayoutDao(); }}) {
        try {
            access();
            ADD_FAILURE() << "expected the state error";
        } catch (const StateError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), message);
        }
    }

    const AppDatabaseFiles files = AppDatabaseBootstrap::defaultFiles();
    EXPECT_EQ(files.databasePath, dirs.appDataDir() + "/quorvel_app.db");
    EXPECT_EQ(files.legacyPath, dirs.root() + "/Documents/quorvel_app.db");

    AppDatabase& database = AppDatabaseBootstrap::initialize();
    // A second initialize must hand back the very same object, not a second database.
    EXPECT_EQ(&AppDatabaseBootstrap::initialize(), &database);
    EXPECT_EQ(&AppDatabaseBootstrap::database(), &database);
    EXPECT_EQ(database.files().databasePath, files.databasePath);
    EXPECT_FALSE(QFile::exists(files.databasePath)) << "initialize runs no statement";

    AppDatabaseBootstrap::areaDao()->upsertArea(AreaRecord{.id = "den", .name = "Den"});
    EXPECT_TRUE(QFile::exists(files.databasePath));
    EXPECT_EQ(AppDatabaseBootstrap::areaDao()->fetchAllAreas().size(), 1u);
    // Each access builds a fresh DAO, yet all of them use the one database, which is why the row
    // written through an earlier DAO is counted.
    EXPECT_NE(AppDatabaseBootstrap::areaDao(), AppDatabaseBootstrap::areaDao()) << "a new DAO per access";
    EXPECT_TRUE(AppDatabaseBootstrap::desktopRhythmLayoutDao()->fetchBySessionId("desktop-rhythm-default").empty());
}
