#pragma once

namespace quorvel {

// Makes the room views' C++ items known to QML as module "Quorvel.Scene" 1.0.
void registerSceneQmlTypes();

} // namespace quorvel
