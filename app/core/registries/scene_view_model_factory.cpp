/*
 * Caches one SceneViewModel per scene id, so every page sees the same play state; a request
 * carrying a newer SceneModel refreshes the cached object in place. Preview scenes bypass the
 * cache. stopAllPlaying and onDeviceStateChanged hand off to the view models' own stop and
 * auto-stop logic.
 */
#include "core/registries/scene_view_model_factory.h"

#include "core/ble/ble_device.h"
#include "log/app_log.h"

#include <vector>

namespace quorvel {

SceneViewModelFactory& SceneViewModelFactory::instance()
{
    static SceneViewModelFactory factory;
    return factory;
}

std::shared_ptr<SceneViewModel> SceneViewModelFactory::getOrCreate(const SceneModel& scene)
{
    if (scene.id() == SceneModel::kPreviewId) {
        AppLog::print(QStringLiteral("[SceneViewModelFactory] 预览场景不进缓存: ") + AppLog::clip(scene.name()));
        return std::make_shared<SceneViewModel>(scene);
    }
    // operator[] inserts an empty slot for a new id, filled just below. An existing view model is
    // updated through setScene, so its holders keep the same object and get sceneChanged.
    auto& slot = m_viewModels[scene.id()];
    if (slot)
        slot->setScene(scene);
    else
        slot = std::make_shared<SceneViewModel>(scene);
    return slot;
}

QList<std::shared_ptr<SceneViewModel>> SceneViewModelFactory::getOrCreateList(const QList<SceneModel>& scenes)
{
    QList<std::shared_ptr<SceneViewModel>> result;
    result.reserve(scenes.size());
    for (const SceneModel& scene : scenes)
        result.append(getOrCreate(scene));
    return result;
}

std::shared_ptr<SceneViewModel> SceneViewModelFactory::find(int sceneId) const
{
    const auto it = m_viewModels.find(sceneId);
    // Only the cache is searched, so preview view models are never found.
    return it == m_viewModels.end() ? nullptr : it->second;
}

void SceneViewModelFactory::remove(int sceneId)
{
    // Only the cache's share is dropped; holders keep the view model alive until they let it go.
    m_viewModels.erase(sceneId);
}

void SceneViewModelFactory::stopAllPlaying(const SceneViewModel* except)
{
    // Stopping may reach back here; work on a snapshot.
    std::vector<std::shared_ptr<SceneViewModel>> playing;
    for (const auto& [id, viewModel] : m_viewModels) {
        if (viewModel->isPlaying() && viewModel.get() != except)
            playing.push_back(viewModel);
    }
    for (const auto& viewModel : playing)
        viewModel->stopPlayingScene();
}

void SceneViewModelFactory::onDeviceStateChanged(BleDevice& device)
{
    if (SceneViewModel* viewModel = device.sceneViewModel())
        viewModel->checkAndAutoStop();
}

} // namespace quorvel
