#pragma once

#include "core/models/scene_model.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class SceneManager;

// Display colours as light colours (each through XYYColor::fromDisplayRgb).
namespace ColorListExtension {
QList<XYYColor> toXYYColors(const QList<QColor>& colors);
QList<XyyColorData> toXyyColorDataList(const QList<QColor>& colors);
} // namespace ColorListExtension

// What a scene is saved from.
struct SceneSaveInput {
    QString name;
    QList<QColor> colors;
    // The same colours as the light shows them, one per entry of `colors`,
    // when the caller has them: stored as they are, since the display
    // colours hold them only to 8 bits and read back paler.
    QList<XYYColor> lightColors;
    int colorTemperature = SceneModel::kDefaultColorTemperature;
    int speed = 6;
    bool autoPlay = false;
    double brightness = 1.0;
    std::optional<QStringList> activeDeviceIds;
};

// How an update departs from the scene it replaces.
struct SceneUpdateOptions {
    std::optional<QString> iconKey;
    bool resetColorOrder = false;
    std::optional<SceneType> sceneType;
    // Every light again: the replaced scene's list of lights is dropped
    // (no list given otherwise keeps it).
    bool allLights = false;
};

// The one place where an edited palette becomes a stored scene: it checks
// the input, chooses the scene type (one colour: preset, more: gradient) and
// hands a complete scene to the scene registry, which stores it. Invalid
// input throws InvalidArgumentError before anything is written; the
// registry's own errors pass through. Keeps no state.
class SceneSaveService {
public:
    static SceneSaveService& instance();
    // Over a registry of the caller's choosing (tests).
    explicit SceneSaveService(SceneManager& scenes) : m_scenes(scenes) {}

    using SceneInput = SceneSaveInput;
    using UpdateOptions = SceneUpdateOptions;

    QCoro::Task<SceneModel> createScene(SceneInput input, std::optional<QString> imageFile = std::nullopt);

    QCoro::Task<SceneModel> updateScene(SceneModel replaced, SceneInput input, UpdateOptions options = {});

    // A copy under a new name with these colours; the source's thumbnail is
    // copied when one is cached.
    QCoro::Task<SceneModel> duplicateScene(SceneModel source, QString newName, QList<QColor> colors,
                                           QList<XYYColor> lightColors = {});

    static void _validateSceneInput(const SceneInput& input);
    static SceneType sceneTypeFor(const QList<QColor>& colors);
    // The input's colours as stored: its light colours when it has one for
    // each display colour, else the display colours converted. A gradient
    // keeps five of them, the first five, the last repeated when fewer.
    static QList<XYYColor> storedColors(const SceneInput& input);
    static void _copySceneThumbnail(const std::optional<QString>& fromKey, const std::optional<QString>& toKey);

private:
    SceneManager& m_scenes;
};

} // namespace quorvel
