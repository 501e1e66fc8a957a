/*
 * Builds the scene library from compiled-in tables once per process and hands out references to
 * the cached lists. Photo entries are filtered by category into four lists, plant entries form a
 * fifth, and each entry's ten numbers become five colours through colorsOf. The nine default
 * presets become SceneModel values first, and defaultSceneModels then wraps those as library
 * entries with preset picture paths. Every ScenePodModel built here passes through its
 * constructor, which calls resolveInitialColorTemperature and so reads the name-to-kelvin table
 * built from the mired entries.
 */
#include "core/models/scene_pod_data_source.h"

#include "core/color/scene_color_temperature_converter.h"
#include "l10n/translator.h"

#include <QColor>

#include <array>

namespace quorvel {
namespace {

struct PhotoEntry {
    const char* name;
    const char* category;
    double brightness;
    // Five chromaticity pairs stored flat as x0, y0, x1, y1 and so on; colorsOf steps through them
    // two at a time.
    std::array<double, 10> xy;
};

struct PlantEntry {
    const char* name;
    const char* picture;
    int kelvin;
    std::array<double, 10> xy;
};

struct NamedMired {
    const char* name;
    double mired;
};

#include "core/models/scene_pod_catalogue_data.inc"

struct DefaultPreset {
    const char* name;
    int red, green, blue;
    double brightness;
};

// Position in this list sets the id, preset id and sort order: the first entry gets 1 and the
// ninth gets 9, the same numbers getSceneImageName uses for preset pictures.
const DefaultPreset kDefaultPresets[] = {
    {"Inject Energy", 140, 209, 225, 1.0},   {"Relax and Rest", 251, 185, 65, 0.56},
    {"Calm Reading", 254, 236, 160, 1.0},    {"Focus Mind", 164, 225, 236, 1.0},
    {"Reset", 219, 107, 9, 0.35},            {"Night Light", 180, 65, 21, 0.1},
    {"Bright Cool Light", 211, 242, 244, 1.0}, {"Bright", 254, 219, 151, 1.0},
    {"Dimming", 136, 91, 32, 0.3},
};

const QString kImageRoot = QStringLiteral("assets/images/scene_pod/images/");

QList<XYYColor> colorsOf(const std::array<double, 10>& xy)
{
    QList<XYYColor> colors;
    // Ten values yield five colours, so reserving five avoids regrowing the list.
    colors.reserve(5);
    for (std::size_t i = 0; i < xy.size(); i += 2)
        colors.append(XYYColor::fromDisplayCieXY(QPointF(xy[i], xy[i + 1])));
    return colors;
}

// Our own pictures: generated from each scene's colours.
const QString kAuthor = QStringLiteral("quorvel");
const QString kLicense = QStringLiteral("CC0");

QList<ScenePodModel> photoScenes(const char* category)
{
    QList<ScenePodModel> result;
    for (const PhotoEntry& entry : kPhotoEntries) {
        // Exact text comparison. Each list keeps the catalogue order of its entries, and an
        // unknown category gives an empty list.
        if (qstrcmp(entry.category, category) != 0)
            continue;
        const QString name = QString::fromUtf8(entry.name);
        // No colour temperature is given, so the constructor decides it through
        // resolveInitialColorTemperature, which can take the value from the name table.
        result.append(ScenePodModel({.localImageName = ScenePodDataSource::photoImagePath(name),
                                     .name = name,
                                     .colors = colorsOf(entry.xy),
                                     .brightness = entry.brightness,
                                     .category = QString::fromLatin1(category),
                                     .author = kAuthor,
                                     .license = kLicense}));
    }
    return result;
}

} // namespace

QString ScenePodDataSource::photoImagePath(const QString& name)
{
    // Trailing spaces are dropped first so they do not become underscores; leading spaces are kept
    // and do. Example: "Moon's Rise " becomes "Moons_Rise", giving
    // "assets/images/scene_pod/images/Moons_Rise.jpg".
    QString file = name;
    while (file.endsWith(QLatin1Char(' ')))
        file.chop(1);
    file.remove(QLatin1Char('\''));
    file.replace(QLatin1Char(' '), QLatin1Char('_'));
    return kImageRoot + file + QStringLiteral(".jpg");
}

const QList<ScenePodModel>& ScenePodDataSource::extremeScenes()
{
    // Function-local static: built on the first call, with initialisation that is thread-safe in
    // C++, then reused, so every caller gets the same list.
    static const QList<ScenePodModel> scenes = photoScenes("extreme");
    return scenes;
}

const QList<ScenePodModel>& ScenePodDataSource::culturalScenes()
{
    static const QList<ScenePodModel> scenes = photoScenes("cultural");
    return scenes;
}

const QList<ScenePodModel>& ScenePodDataSource::darkScenes()
{
    static const QList<ScenePodModel> scenes = photoScenes("dark");
    return scenes;
}

const QList<ScenePodModel>& ScenePodDataSource::naturalScenes()
{
    static const QList<ScenePodModel> scenes = photoScenes("natural");
    return scenes;
}

const QList<ScenePodModel>& ScenePodDataSource::plantScenes()
{
    static const QList<ScenePodModel> scenes = [] {
        QList<ScenePodModel> result;
        for (const PlantEntry& entry : kPlantEntries) {
            // Plant pictures are named by the table rather than derived from the name. The table's
            // kelvin is passed in, so it is kept unless sanitising turns it into the default.
            result.append(ScenePodModel({.localImageName = kImageRoot + QString::fromLatin1(entry.picture),
                                         .name = QString::fromUtf8(entry.name),
                                         .colors = colorsOf(entry.xy),
                                         .brightness = 1.0,
                                         .colorTemperature = entry.kelvin,
                                         .category = QStringLiteral("plant")}));
        }
        return result;
    }();
    return scenes;
}

const QList<QList<ScenePodModel>>& ScenePodDataSource::scenePods()
{
    // Copies the five lists, building any that are not yet built; the order matches the header.
    static const QList<QList<ScenePodModel>> pods = {extremeScenes(), culturalScenes(), darkScenes(), naturalScenes(),
                                                     plantScenes()};
    return pods;
}

const QList<SceneModel>& ScenePodDataSource::defaultScenes()
{
    static const QList<SceneModel> scenes = [] {
        QList<SceneModel> result;
        int n = 0;
        for (const DefaultPreset& preset : kDefaultPresets) {
            ++n;
            const QColor color(preset.red, preset.green, preset.blue);
            // The name is translated once, in the language active at the first call. The
            // SceneModel constructor sanitises the temperature.
            result.append(SceneModel({.id = n,
                                      .name = tr(QString::fromLatin1(preset.name)),
                                      .colorDataList = {XYYColor::fromDisplayRgb(color).colorData()},
                                      .colorTemperature = SceneModel::kDefaultColorTemperature,
                                      .brightness = preset.brightness,
                                      .sortOrder = n,
                                      .iconKey = std::nullopt,
                                      .speed = 0,
                                      .type = SceneType::preset,
                                      .presetID = n}));
        }
        return result;
    }();
    return scenes;
}

const QList<ScenePodModel>& ScenePodDataSource::defaultSceneModels()
{
    static const QList<ScenePodModel> models = [] {
        QList<ScenePodModel> result;
        for (const SceneModel& scene : defaultScenes()) {
            // The scene's temperature is passed on. With no scene id, a value equal to the
            // converter default is replaced by the name table's entry for the translated name,
            // when the table has one.
            result.append(ScenePodModel({.localImageName = getSceneImageName(scene),
                                         .name = scene.name(),
                                         .colors = scene.xyyColors(),
                                         .brightness = scene.brightness(),
                                         .colorTemperature = scene.colorTemperature(),
                                         .presetID = scene.presetID()}));
        }
        return result;
    }();
    return models;
}

QString ScenePodDataSource::getSceneImageName(const SceneModel& scene)
{
    int n = 1;
    // Example: preset id 3 gives prescene_3; preset id 12 with scene id 5 gives prescene_5; when
    // neither is in range the result is prescene_1.
    if (scene.presetID() && *scene.presetID() >= 1 && *scene.presetID() <= 9)
        n = *scene.presetID();
    else if (scene.id() >= 1 && scene.id() <= 9)
        n = scene.id();
    return QStringLiteral("assets/images/scene_pod/present_scene/prescene_%1.jpg").arg(n);
}

const QHash<QString, int>& ScenePodDataSource::localSceneColorTemperatures()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> result;
        for (const NamedMired& entry : kMiredByName)
            result.insert(QString::fromUtf8(entry.name), SceneColorTemperatureConverter::kelvinFromMired(entry.mired));
        return result;
    }();
    return table;
}

int ScenePodDataSource::resolveInitialColorTemperature(std::optional<int> kelvin, const QString& name,
                                                       const std::optional<QString>& sceneId)
{
    const int sanitized = SceneColorTemperatureConverter::sanitizeKelvin(kelvin);
    // Only a temperature equal to the default can be replaced; any other sanitised value is
    // returned as it is.
    if (sanitized != SceneColorTemperatureConverter::kDefaultKelvin)
        return sanitized;
    // An empty scene id counts as none, so such an entry falls through to the name lookup.
    if (sceneId && !sceneId->isEmpty())
        return SceneColorTemperatureConverter::kDefaultKelvin;
    return localSceneColorTemperatures().value(name, SceneColorTemperatureConverter::kDefaultKelvin);
}

} // namespace quorvel
