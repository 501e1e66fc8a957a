#pragma once

namespace quorvel {

class RouteBindingScope;

// Registers the Rhythm page's controller for as long as the scope lives.
namespace RhythmBinding {
void dependencies(RouteBindingScope& scope);
}

} // namespace quorvel
