/*
 * Makes the scene-creation items known to QML. The controller can be named in QML but not created
 * there, and repeat calls do nothing.
 */
#include "features/create_scene/create_scene_qml.h"

#include "features/create_scene/scene_creation_page_state.h"
#include "features/create_scene/thumbnail_strategy_view.h"

#include <QQmlEngine>

namespace quorvel {

void registerCreateSceneQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<ThumbnailStrategyView>("Quorvel.CreateScene", 1, 0, "ThumbnailStrategyView");
    qmlRegisterType<SceneCreationPageState>("Quorvel.CreateScene", 1, 0, "SceneCreationPageState");
    // QML code that tries to create the controller gets the given message as its error.
    qmlRegisterUncreatableType<SceneCreationController>("Quorvel.CreateScene", 1, 0, "SceneCreationController",
                                                        QStringLiteral("The route's binding registers it"));
}

} // namespace quorvel
