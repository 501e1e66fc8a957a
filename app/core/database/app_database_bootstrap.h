#pragma once

#include "core/database/app_database.h"
#include "core/database/area_dao.h"
#include "core/database/desktop_rhythm_layout_dao.h"

#include <memory>

namespace quorvel {

// Holds the process's one AppDatabase. Start-up calls initialize() before
// any registry loads; initialize() runs no statement, so the file is opened
// (created, upgraded) by the first query of whichever registry comes first.
// Every accessor throws StateError("AppDatabaseBootstrap is not
// initialized. Call initialize() first.") until then. The database is
// closed as the process ends.
//
// Users build their DAOs over database(), e.g.
//   auto dao = std::make_shared<DriftSceneDao>(AppDatabaseBootstrap::database());
//   DriftSceneRepository repository(dao);
class AppDatabaseBootstrap {
public:
    static constexpr const char* kFileName = "quorvel_app.db";

    // "quorvel_app.db" in the application data folder (created when
    // missing), and the same name in the Documents folder as the file of an
    // earlier release.
    static AppDatabaseFiles defaultFiles();

    // Creates the database over defaultFiles() on the first call; later
    // calls return the held instance.
    static AppDatabase& initialize();
    // As above with explicit files (tests, tools). Only the first call of
    // either form chooses the files.
    static AppDatabase& initialize(const AppDatabaseFiles& files);

    static AppDatabase& database();
    // For a process that ends without its static teardown: the database is
    // closed here, as that teardown would close it. Nothing uses it after.
    static void closeForExit();
    // A new DAO over the held database on every call.
    static std::shared_ptr<DriftAreaDao> areaDao();
    static std::shared_ptr<DriftDesktopRhythmLayoutDao> desktopRhythmLayoutDao();

private:
    AppDatabaseBootstrap() = delete;
};

} // namespace quorvel
