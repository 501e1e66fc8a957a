#pragma once

namespace quorvel {

// Makes the scene creation views' C++ items known to QML as module
// "Quorvel.CreateScene" 1.0.
void registerCreateSceneQmlTypes();

} // namespace quorvel
