#pragma once

namespace quorvel {

// Makes the Settings tab's and contact page's types known to QML as module
// "Quorvel.Settings" 1.0.
void registerAppSettingsQmlTypes();

} // namespace quorvel
