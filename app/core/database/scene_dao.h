#pragma once

#include "core/database/database_records.h"

#include <vector>

namespace quorvel {

class AppDatabase;

// Access to `scenes` and `scene_colors`. Database failures throw
// DatabaseError; a failed write leaves the scene and its colours as they were.
class SceneDao {
public:
    virtual ~SceneDao() = default;

    // Every scene by sort order, each with its colours by position (empty
    // when it has none). Two queries whatever the number of scenes.
    virtual std::vector<SceneWithColorsRecord> fetchAllScenes() = 0;
    // One transaction: upserts the scene row in place, then replaces all its
    // colour rows with `scene.colors` in list order. Every colour row is
    // stored under `scene.scene.id`, whatever sceneId the entry carries.
    virtual void replaceScene(const SceneWithColorsRecord& scene) = 0;
    // One transaction: the scene's colours, then the scene. An unknown id is
    // not an error.
    virtual void deleteScene(qint64 id) = 0;
};

class DriftSceneDao final : public SceneDao {
public:
    explicit DriftSceneDao(AppDatabase& database) : m_database(database) {}

    std::vector<SceneWithColorsRecord> fetchAllScenes() override;
    void replaceScene(const SceneWithColorsRecord& scene) override;
    void deleteScene(qint64 id) override;

private:
    AppDatabase& m_database;
};

} // namespace quorvel
