#pragma once

#include <QString>

namespace quorvel {

// A preset scene shows one colour (possibly one of the built-in presets); a
// gradient scene cycles through its colours. Stored by name.
enum class SceneType { preset = 0, gradient = 1 };

QString sceneTypeName(SceneType type);
// Throws InvalidArgumentError for a name that is neither "preset" nor "gradient".
SceneType sceneTypeByName(const QString& name);

} // namespace quorvel
