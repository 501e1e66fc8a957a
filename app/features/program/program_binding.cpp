/*
 * Registers factories for the Program tab controller and the editor controller. Each factory
 * builds its controller, runs onInit, and returns it in a shared_ptr whose deleter schedules
 * deletion through deleteLater.
 */
#include "features/program/program_binding.h"

#include "core/utils/service_registry.h"
#include "features/program/program_editor_controller.h"
#include "features/program/program_tab_controller.h"
#include "route/route_binding_scope.h"

namespace quorvel {

void ProgramBinding::dependencies()
{
    ServiceRegistry& registry = ServiceRegistry::instance();
    // A second call leaves the existing registration in place instead of replacing it.
    if (registry.isRegistered<ProgramTabController>())
        return;
    registry.lazyPut<ProgramTabController>([] {
        // Deleted from the event loop: a page may still read it while it leaves.
        std::shared_ptr<ProgramTabController> controller(new ProgramTabController, [](ProgramTabController* c) {
            // The tab controller gets onClose before its deletion is scheduled; the editor's
            // deleter makes no such call.
            c->onClose();
            c->deleteLater();
        });
        controller->onInit();
        return controller;
    });
}

void ProgramEditorBinding::dependencies(RouteBindingScope& scope)
{
    // The arguments are parsed once, here, and the factory captures its own copy.
    const ProgramWakeSleepEditorArguments arguments = ProgramWakeSleepEditorArguments::fromRouteArguments(scope.arguments);
    scope.lazyPut<ProgramEditorController>([arguments] {
        std::shared_ptr<ProgramEditorController> controller(new ProgramEditorController(arguments),
                                                            [](ProgramEditorController* c) { c->deleteLater(); });
        controller->onInit();
        return controller;
    });
}

} // namespace quorvel
