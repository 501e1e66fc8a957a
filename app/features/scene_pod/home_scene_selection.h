#pragma once

#include <memory>

namespace quorvel {

class SceneViewModel;

// The home scene list's way to select a scene added elsewhere (the library,
// the creation page). The home screen registers it in the ServiceRegistry;
// without it the selection is only logged as failed.
class HomeSceneSelection {
public:
    virtual ~HomeSceneSelection() = default;
    virtual void selectScene(std::shared_ptr<SceneViewModel> viewModel) = 0;
};

} // namespace quorvel
