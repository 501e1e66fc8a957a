#pragma once

#include <memory>

namespace quorvel {

class RouteBindingScope;
class ScenePodController;

// Registers the library page's controller (and the lights' grid it previews
// through, unless the home page has one) for as long as the route lives.
namespace ScenePodBinding {
void dependencies(RouteBindingScope& scope);
// A set-up controller over the registered lights' grid, which it keeps alive.
std::shared_ptr<ScenePodController> createController();
}

} // namespace quorvel
