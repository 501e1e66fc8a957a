/*
 * Times loading every scene and replacing a single scene in a database file kept in a temporary
 * directory. SceneDatabase creates the file and fills it with 500 scenes of five colours each
 * before any timing, and each benchmark builds a database of its own.
 */
#include "core/database/app_database.h"
#include "core/database/scene_dao.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorvel;

// Budgets, on a database file on disk with SQLite's default durability:
//   loading 500 scenes of 5 colours each: at most 20 ms;
//   writing one scene with its colours (one transaction): at most 2 ms.

namespace {

// The id drives the name, sort order and each colour's scene id; the five colours differ by
// position, e.g. position 2 has cieX 0.15 + 0.2 = 0.35 and normalizedX 0.2.
SceneWithColorsRecord makeScene(qint64 id)
{
    SceneWithColorsRecord scene{SceneRecord{.id = id, .name = QStringLiteral("Scene %1").arg(id),
                                            .sceneType = QStringLiteral("gradient"), .brightness = 0.8,
                                            .sortOrder = id, .iconKey = QStringLiteral("sunset"), .speed = 6,
                                            .colorTemperature = 3200,
                                            .activeDeviceIds = QStringLiteral("[\"light-1\",\"light-2\"]"),
                                            .createdAt = 1700000000000, .updatedAt = 1700000000000},
                                {}};
    for (qint64 position = 0; position < 5; ++position) {
        scene.colors.push_back(SceneColorRecord{.sceneId = id, .position = position, .displayOrder = position,
                                                .cieX = 0.15 + 0.1 * double(position), .cieY = 0.3,
                                                .rgbValue = 0xFF000000 + position * 0x112233,
                                                .normalizedX = 0.1 * double(position), .normalizedY = -0.2});
    }
    return scene;
}

// Members initialise in declaration order: the directory exists before the database opens a path
// inside it, and the DAO gets an open database; destruction runs in reverse, so the directory
// outlives the database.
struct SceneDatabase {
    QTemporaryDir dir;
    AppDatabase database{{dir.filePath(QStringLiteral("quorvel_app.db")), {}}};
    DriftSceneDao dao{database};

    SceneDatabase()
    {
        // Ids 1 to 500, one replaceScene each, all part of the untimed setup.
        for (qint64 id = 1; id <= 500; ++id)
            dao.replaceScene(makeScene(id));
    }
};

} // namespace

static void BM_LoadAllScenes500x5(benchmark::State& state)
{
    SceneDatabase db;
    for (auto _ : state) {
        auto scenes = db.dao.fetchAllScenes();
        benchmark::DoNotOptimize(scenes.data());
        // Checked every iteration: 500 scenes must come back, and the last one must carry its five
        // colours.
        if (scenes.size() != 500 || scenes.back().colors.size() != 5)
            state.SkipWithError("unexpected scene count");
    }
}
BENCHMARK(BM_LoadAllScenes500x5)->Unit(benchmark::kMillisecond);

static void BM_ReplaceOneSceneWith5Colours(benchmark::State& state)
{
    SceneDatabase db;
    // Id 250 already exists, so every write replaces a row and the count stays at 500.
    SceneWithColorsRecord scene = makeScene(250);
    qint64 round = 0;
    for (auto _ : state) {
        // A new updatedAt each round, so every write carries a value that differs from the stored
        // one.
        scene.scene.updatedAt = ++round;
        db.dao.replaceScene(scene);
    }
}
BENCHMARK(BM_ReplaceOneSceneWith5Colours)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
