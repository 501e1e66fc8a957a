#pragma once

#include "core/database/database_records.h"
#include "core/models/scene_model.h"

#include <QStringList>

#include <optional>

namespace quorvel {

// Between a scene and its scenes/scene_colors rows.
class SceneDbMapper {
public:
    // created_at and updated_at are `nowMs`.
    static SceneWithColorsRecord toRecord(const SceneModel& scene, qint64 nowMs);
    // Throws InvalidArgumentError for an unknown scene type.
    static SceneModel fromRecord(const SceneWithColorsRecord& record);

    // The display_order column of each colour: 1-based display positions.
    static QList<std::optional<qint64>> displayOrders(const SceneModel& scene);
    // JSON array text, none for no ids.
    static std::optional<QString> encodeDeviceIds(const std::optional<QStringList>& ids);
    // None for anything but a non-empty JSON array (undecodable text is logged).
    static std::optional<QStringList> decodeDeviceIds(const std::optional<QString>& text);
};

} // namespace quorvel
