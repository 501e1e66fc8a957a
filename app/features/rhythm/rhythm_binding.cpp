#include "features/rhythm/rhythm_binding.h"

#include "features/rhythm/desktop_rhythm_sync_controller.h"
#include "route/route_binding_scope.h"

namespace quorvel {

void RhythmBinding::dependencies(RouteBindingScope& scope)
{
    scope.lazyPut<DesktopRhythmSyncController>([] {
        // Deleted from the event loop: the page may still read it while it leaves.
        std::shared_ptr<DesktopRhythmSyncController> controller(new DesktopRhythmSyncController,
                                                                [](DesktopRhythmSyncController* c) {
                                                                    c->onClose();
                                                                    c->deleteLater();
                                                                });
        controller->onInit();
        return controller;
    });
}

} // namespace quorvel
