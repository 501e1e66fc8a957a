/*
 * Turns the cache file's JSON object into a snapshot. It keeps only values of the expected JSON
 * type and skips group and scene entries that are not objects.
 */
#include "features/scene_pod/scene_library_snapshot.h"

#include <QJsonArray>

#include <cmath>

namespace quorvel {
namespace {

SceneLibraryGroup groupFromJson(const QJsonObject& json)
{
    SceneLibraryGroup group;
    group.groupId = json.value(QStringLiteral("group_id")).toString();
    group.groupName = json.value(QStringLiteral("group_name")).toString();
    const QJsonValue order = json.value(QStringLiteral("sort_order"));
    // The sort order is read only from a finite number below 2e9 in magnitude, which fits an int,
    // and is truncated toward zero: 3.7 gives 3 and -2.5 gives -2. Any other value leaves the
    // default 0.
    if (order.isDouble() && std::isfinite(order.toDouble()) && std::abs(order.toDouble()) < 2e9)
        group.sortOrder = int(std::trunc(order.toDouble()));
    for (const QJsonValue& scene : json.value(QStringLiteral("scenes")).toArray()) {
        if (scene.isObject())
            group.scenes.append(ScenePodModel::fromCacheJson(scene.toObject()));
    }
    return group;
}

} // namespace

SceneLibrarySnapshot SceneLibrarySnapshot::fromJson(const QJsonObject& json)
{
    SceneLibrarySnapshot snapshot;
    const QJsonValue version = json.value(QStringLiteral("version"));
    if (version.isString())
        snapshot.version = version.toString();
    const QJsonValue fetchedAt = json.value(QStringLiteral("fetched_at"));
    if (fetchedAt.isString()) {
        // A timestamp that does not parse as ISO with milliseconds leaves fetchedAt empty rather
        // than holding an invalid date.
        const QDateTime when = QDateTime::fromString(fetchedAt.toString(), Qt::ISODateWithMs);
        if (when.isValid())
            snapshot.fetchedAt = when;
    }
    for (const QJsonValue& group : json.value(QStringLiteral("groups")).toArray()) {
        if (group.isObject())
            snapshot.groups.append(groupFromJson(group.toObject()));
    }
    return snapshot;
}

} // namespace quorvel
