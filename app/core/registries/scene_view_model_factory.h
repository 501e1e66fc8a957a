#pragma once

#include "core/models/scene_model.h"
#include "core/registries/scene_view_model.h"

#include <QList>

#include <map>
#include <memory>

namespace quorvel {

class BleDevice;

// One view model per stored scene, so that every page showing a scene
// shares its play state. Previews (id -999999) are never cached: each
// request makes a new one that lives as long as its holders.
class SceneViewModelFactory {
public:
    static SceneViewModelFactory& instance();

    // The cached view model of the scene's id, carrying this (newer) model;
    // else a new one.
    std::shared_ptr<SceneViewModel> getOrCreate(const SceneModel& scene);
    QList<std::shared_ptr<SceneViewModel>> getOrCreateList(const QList<SceneModel>& scenes);
    // The cached view model, or null.
    std::shared_ptr<SceneViewModel> find(int sceneId) const;
    void remove(int sceneId);
    // Stops every playing view model but `except`.
    void stopAllPlaying(const SceneViewModel* except = nullptr);
    // A light changed: its scene may have to stop.
    void onDeviceStateChanged(BleDevice& device);

private:
    SceneViewModelFactory() = default;

    std::map<int, std::shared_ptr<SceneViewModel>> m_viewModels;
};

} // namespace quorvel
