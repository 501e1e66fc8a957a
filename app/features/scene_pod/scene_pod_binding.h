#pragma once

namespace quorvel {

class RouteBindingScope;

// Registers the library page's controller (and the lights' grid it previews
// through, unless the home page has one) for as long as the route lives.
namespace ScenePodBinding {
void dependencies(RouteBindingScope& scope);
}

} // namespace quorvel
