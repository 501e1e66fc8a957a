/*
 * Connects the scene registry to the scene repository. It owns a repository built over a DAO on
 * the given database, maps rows and models with SceneDbMapper, and stamps every save with the
 * Clock's current time in milliseconds.
 */
#include "core/registries/scene_persistence_adapter.h"

#include "core/database/app_database.h"
#include "core/registries/scene_db_mapper.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <algorithm>

namespace quorvel {

ScenePersistenceAdapter::ScenePersistenceAdapter(AppDatabase& database)
    : m_database(database),
      m_repository(std::make_shared<DriftSceneRepository>(std::make_shared<DriftSceneDao>(database)))
{
}

QList<SceneModel> ScenePersistenceAdapter::loadAllScenes()
{
    QList<SceneModel> scenes;
    // Each row is mapped on its own; a mapping failure is logged with the row's id and skipped.
    for (const SceneWithColorsRecord& record : m_repository->fetchAllScenes()) {
        try {
            scenes.append(SceneDbMapper::fromRecord(record));
        } catch (const std::exception& error) {
            AppLog::print(QStringLiteral("[ScenePersistenceAdapter] Skipped unreadable scene %1: %2")
                              .arg(record.scene.id)
                              .arg(QString::fromUtf8(error.what())));
        }
    }
    // The stable sort keeps the repository's order among scenes with equal sort orders.
    std::stable_sort(scenes.begin(), scenes.end(),
                     [](const SceneModel& a, const SceneModel& b) { return a.sortOrder() < b.sortOrder(); });
    return scenes;
}

void ScenePersistenceAdapter::saveScene(const SceneModel& scene)
{
    m_repository->replaceScene(SceneDbMapper::toRecord(scene, Clock::instance().now().toMSecsSinceEpoch()));
}

void ScenePersistenceAdapter::saveScenes(const QList<SceneModel>& scenes)
{
    // One timestamp for the whole batch, so every scene saved together gets the same created and
    // updated time.
    const qint64 now = Clock::instance().now().toMSecsSinceEpoch();
    auto session = m_database.session();
    // All replaces run inside this transaction on the session's connection; commit() is reached
    // only if every replace succeeded.
    SqliteTransaction transaction(session.connection());
    for (const SceneModel& scene : scenes)
        m_repository->replaceScene(SceneDbMapper::toRecord(scene, now));
    transaction.commit();
}

void ScenePersistenceAdapter::deleteScene(int id)
{
    m_repository->deleteScene(id);
}

} // namespace quorvel
