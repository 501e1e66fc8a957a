#pragma once

namespace quorvel {

class RouteBindingScope;

// Registers the Program tab's controller, built on first lookup, unless one
// is registered already. The main tab page runs it when it starts.
namespace ProgramBinding {
void dependencies();
}

// Registers the editor's controller for the arguments of its route.
namespace ProgramEditorBinding {
void dependencies(RouteBindingScope& scope);
}

} // namespace quorvel
