#include "features/create_scene/create_scene_qml.h"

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
}

} // namespace quorvel
