#pragma once

namespace quorvel {

// Makes the shared widgets' types known to QML as module "Quorvel.Widgets" 1.0.
void registerWidgetQmlTypes();

} // namespace quorvel
