#pragma once

#include "core/database/scene_dao.h"

#include <memory>
#include <utility>

namespace quorvel {

// What the scene registry programs against; the implementation forwards every
// call to its DAO (errors propagate unchanged).
class SceneRepository {
public:
    virtual ~SceneRepository() = default;

    virtual std::vector<SceneWithColorsRecord> fetchAllScenes() = 0;
    virtual void replaceScene(const SceneWithColorsRecord& scene) = 0;
    virtual void deleteScene(qint64 id) = 0;
};

class DriftSceneRepository final : public SceneRepository {
public:
    explicit DriftSceneRepository(std::shared_ptr<SceneDao> dao) : m_dao(std::move(dao)) {}

    std::vector<SceneWithColorsRecord> fetchAllScenes() override { return m_dao->fetchAllScenes(); }
    void replaceScene(const SceneWithColorsRecord& scene) override { m_dao->replaceScene(scene); }
    void deleteScene(qint64 id) override { m_dao->deleteScene(id); }

private:
    std::shared_ptr<SceneDao> m_dao;
};

} // namespace quorvel
