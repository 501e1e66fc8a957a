/*
 * Fetches the controller that the route's binding registered, once, at construction. The QPointer
 * reads null after that controller is deleted.
 */
#include "features/create_scene/scene_creation_page_state.h"

#include "core/utils/service_registry.h"

namespace quorvel {

SceneCreationPageState::SceneCreationPageState(QObject* parent) : QObject(parent)
{
    if (auto controller = ServiceRegistry::instance().find<SceneCreationController>())
        m_controller = controller.get();
}

} // namespace quorvel

#include "moc_scene_creation_page_state.cpp"
