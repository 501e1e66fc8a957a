#pragma once

#include "core/models/scene_model.h"
#include "core/models/scene_pod_model.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The built-in scene library. Lists are built on first use (their colours
// ask the colour engine for wheel positions) and kept for the process.
// Picture paths are resource paths without the scheme: prefix ":/" for
// QImage, "qrc:/" for QML.
class ScenePodDataSource {
public:
    static const QList<ScenePodModel>& extremeScenes();
    static const QList<ScenePodModel>& culturalScenes();
    static const QList<ScenePodModel>& darkScenes();
    static const QList<ScenePodModel>& naturalScenes();
    static const QList<ScenePodModel>& plantScenes();
    // The five lists above in that order.
    static const QList<QList<ScenePodModel>>& scenePods();

    // The nine preset scenes, names translated when first used.
    static const QList<SceneModel>& defaultScenes();
    // One library entry per default preset scene, in preset order.
    static const QList<ScenePodModel>& defaultSceneModels();

    // "assets/images/scene_pod/present_scene/prescene_<n>.jpg": n is the
    // preset id when it is 1..9, else the scene id when that is, else 1.
    static QString getSceneImageName(const SceneModel& scene);

    // A kelvin other than 4000 (after sanitising) is kept; otherwise a
    // cached remote entry keeps 4000 and a built-in one takes its name's
    // temperature, or 4000 when the name is unknown.
    static int resolveInitialColorTemperature(std::optional<int> kelvin, const QString& name,
                                              const std::optional<QString>& sceneId);

    // Entry name -> kelvin.
    static const QHash<QString, int>& localSceneColorTemperatures();

    // "assets/images/scene_pod/images/" + the name without trailing spaces
    // and apostrophes, spaces as underscores, + ".jpg".
    static QString photoImagePath(const QString& name);

private:
    ScenePodDataSource() = delete;
};

} // namespace quorvel
