#pragma once

namespace quorvel {

// Makes the lights strip's controllers known to QML as module
// "Quorvel.PairedDevice" 1.0 (with the shared widgets they draw on).
void registerPairedDeviceQmlTypes();

} // namespace quorvel
