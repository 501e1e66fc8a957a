#include "features/scan/scan_binding.h"

#include "features/scan/scan_controller.h"
#include "route/route_binding_scope.h"

namespace quorvel {

void ScanBinding::dependencies(RouteBindingScope& scope)
{
    scope.lazyPut<ScanController>([] {
        // Deleted from the event loop: the page may still read it while it leaves.
        std::shared_ptr<ScanController> controller(new ScanController, [](ScanController* c) {
            c->onClose();
            c->deleteLater();
        });
        controller->onInit();
        return controller;
    });
}

} // namespace quorvel
