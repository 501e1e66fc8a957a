#pragma once

namespace quorvel {

// Makes the debug page's state known to QML as module "Quorvel.DesktopSyncDebug" 1.0.
void registerDesktopSyncDebugQmlTypes();

}  // namespace quorvel
