#pragma once

#include "core/models/scene_pod_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// One section of the scene library.
struct SceneLibraryGroup {
    QString groupId;
    QString groupName;
    int sortOrder = 0;
    QList<ScenePodModel> scenes;
};

// The library's groups at one moment, from the catalogue or from the cache
// file.
struct SceneLibrarySnapshot {
    std::optional<QString> version;
    std::optional<QDateTime> fetchedAt;
    QList<SceneLibraryGroup> groups;

    bool isEmpty() const { return groups.isEmpty(); }
    SceneLibrarySnapshot copyWith() const { return *this; }

    // The cache file's object. Mistyped values count as absent; group and
    // scene entries that are not objects are skipped. Never throws.
    static SceneLibrarySnapshot fromJson(const QJsonObject& json);
};

} // namespace quorvel
