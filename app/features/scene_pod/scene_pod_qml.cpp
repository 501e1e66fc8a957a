/*
 * Registers the shared widget QML types first, then ScenePodPageState as a creatable type of the
 * library module.
 */
#include "features/scene_pod/scene_pod_qml.h"

#include "features/scene_pod/scene_pod_page_state.h"
#include "shared/widgets/widgets_qml.h"

#include <QQmlEngine>

namespace quorvel {

void registerScenePodQmlTypes()
{
    registerWidgetQmlTypes();
    qmlRegisterType<ScenePodPageState>("Quorvel.ScenePod", 1, 0, "ScenePodPageState");
}

} // namespace quorvel
