/*
 * Registers the home tab's controllers and the home-scene hooks, either in the process-wide
 * ServiceRegistry or in a route scope. Both entry points share one list of factories. The
 * controllers are wrapped so that their disposal calls onClose and deletes them later through the
 * event loop. One hooks object serves two interfaces by looking up the current scene row on each
 * call.
 */
#include "features/home/home_binding.h"

#include "core/registries/home_scene_hooks.h"
#include "core/utils/service_registry.h"
#include "features/home/home_controller.h"
#include "features/home/home_scene_controller.h"
#include "features/home/scene_global_controller.h"
#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/home_scene_selection.h"
#include "features/scene_pod/scene_pod_binding.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "route/route_binding_scope.h"

namespace quorvel {
namespace {

// The hooks find the scene row anew on every call, so that a rebuilt row
// answers and a disposed one is not kept alive.
class HomeSceneHooks final : public HomeSceneControl, public HomeSceneSelection {
public:
    // With no scene row registered, there is no current scene.
    std::optional<int> currentSceneId() const override
    {
        auto row = ServiceRegistry::instance().find<HomeSceneController>();
        return row ? row->currentSceneId() : std::nullopt;
    }
    void clearCurrentScene() override
    {
        if (auto row = ServiceRegistry::instance().find<HomeSceneController>())
            row->clearCurrentScene();
    }
    void revealAndSelectScene(const SceneModel& scene) override
    {
        if (auto row = ServiceRegistry::instance().find<HomeSceneController>())
            row->revealAndSelectScene(scene);
    }
    void showCurrentScene(int sceneId) override
    {
        if (auto row = ServiceRegistry::instance().find<HomeSceneController>())
            row->showCurrentScene(sceneId);
    }
    void selectScene(std::shared_ptr<SceneViewModel> viewModel) override
    {
        if (auto row = ServiceRegistry::instance().find<HomeSceneController>())
            row->selectScene(std::move(viewModel));
    }
};

// Page controllers go from the event loop: a page may still read them while it leaves.
template <typename T>
std::shared_ptr<T> closing(T* controller)
{
    // The shared_ptr's deleter runs instead of delete. onClose is called only for types that
    // declare it, checked at compile time, and deleteLater defers the destruction.
    return std::shared_ptr<T>(controller, [](T* c) {
        if constexpr (requires { c->onClose(); })
            c->onClose();
        c->deleteLater();
    });
}

// Each call passes a std::function of one exact type, so the caller's generic put can deduce T
// from it and register under that type.
template <typename Put>
void registerAll(Put&& put)
{
    put(std::function<std::shared_ptr<PairedDeviceGridController>()>(
        [] { return closing(new PairedDeviceGridController); }));
    put(std::function<std::shared_ptr<EditableDeviceGridController>()>(
        [] { return closing(new EditableDeviceGridController); }));
    put(std::function<std::shared_ptr<ScenePodController>()>(&ScenePodBinding::createController));
    put(std::function<std::shared_ptr<HomeSceneController>()>([] { return closing(new HomeSceneController); }));
    // onInit runs once, right after construction, so it watches devices and attaches the route
    // observer before anyone can use the controller.
    put(std::function<std::shared_ptr<HomeController>()>([] {
        auto controller = closing(new HomeController);
        controller->onInit();
        return controller;
    }));
    put(std::function<std::shared_ptr<SceneGlobalController>()>([] {
        auto controller = closing(new SceneGlobalController);
        controller->onInit();
        return controller;
    }));
    // A single hooks instance is shared, so both interfaces resolve to the same object.
    const auto hooks = std::make_shared<HomeSceneHooks>();
    put(std::function<std::shared_ptr<HomeSceneControl>()>([hooks] { return hooks; }));
    put(std::function<std::shared_ptr<HomeSceneSelection>()>([hooks] { return hooks; }));
}

} // namespace

void HomeBinding::dependencies()
{
    registerAll([]<typename T>(std::function<std::shared_ptr<T>()> factory) {
        ServiceRegistry& registry = ServiceRegistry::instance();
        // An existing registration is kept, so calling this again does not replace live
        // controllers.
        if (!registry.isRegistered<T>())
            registry.lazyPut<T>(std::move(factory), {}, true);
    });
}

void HomeBinding::dependencies(RouteBindingScope& scope)
{
    // In the scoped version every factory goes into the scope unconditionally.
    registerAll([&scope]<typename T>(std::function<std::shared_ptr<T>()> factory) {
        scope.lazyPut<T>(std::move(factory), {}, true);
    });
}

} // namespace quorvel
