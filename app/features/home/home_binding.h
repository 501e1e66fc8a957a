#pragma once

namespace quorvel {

class RouteBindingScope;

// Registers the home tab's controllers, each built on first lookup and
// built anew after it was disposed, in this order: the lights' grid, its
// edit mode, the scene library, the scene row, the home controller and the
// header. The scene row also answers the registry's home-scene hooks.
// Registrations that exist already are left alone.
namespace HomeBinding {
// For the main tab page, for the life of the process.
void dependencies();
// For the route "/home": removed with the route.
void dependencies(RouteBindingScope& scope);
} // namespace HomeBinding

} // namespace quorvel
