#pragma once

#include <optional>

namespace quorvel {

class SceneModel;

// What the scene registries ask of the home screen. The home screen
// registers its implementations in the ServiceRegistry under these types;
// when none is registered the request is skipped.

// The home screen's scene controller.
class HomeSceneControl {
public:
    virtual ~HomeSceneControl() = default;
    // Id of the scene the home screen has selected, if any.
    virtual std::optional<int> currentSceneId() const = 0;
    // Clears the selection, unless it is the scene the home list is revealing.
    virtual void clearCurrentScene() = 0;
    // Scrolls the home list to a scene saved elsewhere and selects it.
    virtual void revealAndSelectScene(const SceneModel& scene) { (void)scene; }
    // Shows the scene as selected again, when nothing is, once lights were
    // put back on it; nothing is written to the lights.
    virtual void showCurrentScene(int sceneId) { (void)sceneId; }
};

// The decoded thumbnails the scene list keeps in memory.
class SceneThumbnailDisplayCache {
public:
    virtual ~SceneThumbnailDisplayCache() = default;
    virtual void clearThumbnailCache(int sceneId) = 0;
};

} // namespace quorvel
