#pragma once

#include "features/create_scene/scene_creation_controller.h"

#include <QVariantMap>

#include <optional>

namespace quorvel {

class RouteBindingScope;

// "/finish-create-scene": reads the pushed arguments and registers the page
// controller for the route's life. Arguments that cannot make a scene show
// the error and leave the page 500 ms later.
namespace SceneCreationBinding {
void dependencies(RouteBindingScope& scope);
// The arguments, or the message to show. A value of the wrong type counts
// as absent; the photo must exist in create mode.
struct Parsed {
    std::optional<SceneCreationArguments> arguments;
    QString error;
};
Parsed parseArguments(const QVariantMap& arguments, bool present);
void _showErrorAndPop(const QString& message);
} // namespace SceneCreationBinding

} // namespace quorvel
