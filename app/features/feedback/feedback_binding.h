#pragma once

namespace quorvel {

class RouteBindingScope;

// Registers the feedback form's controller for the life of its route, made
// when the page first asks for it.
namespace FeedbackBinding {
void dependencies(RouteBindingScope& scope);
}

} // namespace quorvel
