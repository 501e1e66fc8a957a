/*
 * Puts the library route's lights grid and controller into the route scope, to be created on first
 * use. Creating the controller takes the grid from the ServiceRegistry, wires it to the repository
 * and scene manager singletons, and starts it with onInit().
 */
#include "features/scene_pod/scene_pod_binding.h"

#include "core/registries/scene_manager.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/scene_library_repository.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "route/route_binding_scope.h"

namespace quorvel {

void ScenePodBinding::dependencies(RouteBindingScope& scope)
{
    // The grid is deleted with deleteLater() when its last owner releases it, so the deletion
    // happens from the event loop.
    scope.lazyPut<PairedDeviceGridController>([] {
        return std::shared_ptr<PairedDeviceGridController>(new PairedDeviceGridController,
                                                           [](PairedDeviceGridController* g) { g->deleteLater(); });
    });
    scope.lazyPut<ScenePodController>(&createController);
}

std::shared_ptr<ScenePodController> ScenePodBinding::createController()
{
    // The grid must be registered when this runs, because it is dereferenced below.
    std::shared_ptr<PairedDeviceGridController> grid = ServiceRegistry::instance().find<PairedDeviceGridController>();
    // The controller previews through the grid: it keeps the grid alive.
    std::shared_ptr<ScenePodController> controller(
        new ScenePodController(SceneLibraryRepository::instance(), *grid, SceneManager::instance()),
        [grid](ScenePodController* c) {
            // onClose() runs before deletion so that coroutines still pending see m_closed and
            // store nothing.
            c->onClose();
            c->deleteLater();
        });
    controller->onInit();
    return controller;
}

} // namespace quorvel
