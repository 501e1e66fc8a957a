#pragma once

namespace quorvel {

// Makes the library page's types known to QML as module "Quorvel.ScenePod" 1.0.
void registerScenePodQmlTypes();

} // namespace quorvel
