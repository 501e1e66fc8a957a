#pragma once

namespace quorvel {

// Makes the home tab's types known to QML as module "Quorvel.Home" 1.0.
void registerHomeQmlTypes();

} // namespace quorvel
