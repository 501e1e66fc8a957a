#pragma once

namespace quorvel {

class RouteBindingScope;

// Registers the scan page's controller for as long as the scope lives; the
// controller is built on first lookup and closed when the scope goes.
namespace ScanBinding {
void dependencies(RouteBindingScope& scope);
}

} // namespace quorvel
