/*
 * Registers a lazily made FeedbackController whose shared pointer releases it through deleteLater,
 * and starts its onInit before handing it out.
 */
#include "features/feedback/feedback_binding.h"

#include "features/feedback/feedback_controller.h"
#include "route/route_binding_scope.h"

namespace quorvel {

void FeedbackBinding::dependencies(RouteBindingScope& scope)
{
    scope.lazyPut<FeedbackController>([] {
        std::shared_ptr<FeedbackController> controller(new FeedbackController,
                                                        [](FeedbackController* c) { c->deleteLater(); });
        // The task is not awaited, so the device details fill in after the controller is returned.
        controller->onInit();
        return controller;
    });
}

} // namespace quorvel
