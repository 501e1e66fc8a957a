#pragma once

namespace quorvel {

// Makes the scan page's types known to QML as module "Quorvel.Scan" 1.0.
void registerScanQmlTypes();

} // namespace quorvel
