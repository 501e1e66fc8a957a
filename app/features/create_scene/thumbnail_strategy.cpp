/*
 * Implements the gradient fallback rule and the factory's choice of strategy. The view calls the
 * factory again on every input change and draws whatever kind comes back.
 */
#include "features/create_scene/thumbnail_strategy.h"


#include <QFileInfo>

namespace quorvel {

QList<QColor> ThumbnailStrategy::gradientColors(const QList<QColor>& colors)
{
    if (colors.isEmpty())
        return {QColor(0xFF2196F3u), QColor(0xFF9C27B0u)};
    if (colors.size() == 1)
        return {colors.first(), colors.first()};
    return colors;
}

std::unique_ptr<ThumbnailStrategy> ThumbnailStrategyFactory::getStrategy(const QList<QColor>& colors,
                                                                         const std::optional<QString>& imageFile,
                                                                         std::optional<int> sceneId)
{
    // A path that is missing or names a directory is passed over, so the scene id or the colours
    // decide instead.
    if (imageFile && QFileInfo(*imageFile).isFile())
        return std::make_unique<ImageFileThumbnailStrategy>(*imageFile);
    if (sceneId)
        return std::make_unique<SceneThumbnailStrategy>(*sceneId, colors);
    return std::make_unique<GradientThumbnailStrategy>(colors);
}

} // namespace quorvel
