/*
 * Converts scene types to and from the names they are stored under.
 */
#include "core/models/scene_type.h"

#include "core/database/database_errors.h"

namespace quorvel {

QString sceneTypeName(SceneType type)
{
    // Any value other than preset maps to "gradient".
    return type == SceneType::preset ? QStringLiteral("preset") : QStringLiteral("gradient");
}

SceneType sceneTypeByName(const QString& name)
{
    if (name == QLatin1String("preset"))
        return SceneType::preset;
    if (name == QLatin1String("gradient"))
        return SceneType::gradient;
    // Matching is exact and case-sensitive, so "Preset" throws.
    throw InvalidArgumentError(name, QStringLiteral("name"), QStringLiteral("No enum value with that name"));
}

} // namespace quorvel
