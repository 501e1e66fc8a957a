#pragma once

#include "core/database/scene_repository.h"
#include "core/models/scene_model.h"

#include <QList>

#include <memory>

namespace quorvel {

class AppDatabase;

// Scenes to and from the scene repository. Errors are the database's.
class ScenePersistenceAdapter {
public:
    explicit ScenePersistenceAdapter(AppDatabase& database);

    // Sorted by sort order. A scene whose row cannot be read (an unknown
    // type) is left out with a log line, so one bad row never hides the rest.
    QList<SceneModel> loadAllScenes();
    void saveScene(const SceneModel& scene);
    // All or nothing: one transaction.
    void saveScenes(const QList<SceneModel>& scenes);
    void deleteScene(int id);

private:
    AppDatabase& m_database;
    std::shared_ptr<SceneRepository> m_repository;
};

} // namespace quorvel
