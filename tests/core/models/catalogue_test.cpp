/*
 * Checks the built-in scene catalogue from ScenePodDataSource: the five groups and their sizes,
 * that every bundled picture decodes from Qt resources, and a few sample rows. It also covers how
 * picture paths follow names, the colour temperature table and its resolution rules, the nine
 * preset scenes with their images, and ScenePodModel's playback speed, remote picture choice and
 * reading of cached JSON. Everything comes from static accessors or constructors, so the tests
 * need no setup.
 */
#include "core/models/scene_pod_data_source.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Catalogue, GroupsHoldTheirEntriesInOrder)
{
    const auto& pods = ScenePodDataSource::scenePods();
    ASSERT_EQ(pods.size(), 5);
    // The group sizes 11 + 14 + 20 + 27 + 12 add up to the 84 checked after the loop.
    const std::pair<const char*, qsizetype> groups[] = {
        {"extreme", 11}, {"cultural", 14}, {"dark", 20}, {"natural", 27}, {"plant", 12}};
    qsizetype total = 0;
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(pods[g].size(), groups[g].second) << groups[g].first;
        for (const ScenePodModel& entry : pods[g]) {
            EXPECT_EQ(entry.category(), groups[g].first) << entry.name().toStdString();
            EXPECT_EQ(entry.colors().size(), 5) << entry.name().toStdString();
            EXPECT_GT(entry.brightness(), 0.0);
            EXPECT_LE(entry.brightness(), 1.0);
            EXPECT_FALSE(entry.speed().has_value());
            // Every picture is bundled and decodes.
            ASSERT_TRUE(entry.localImageName().has_value());
            // Catalogue image names are relative, so the Qt resource prefix is added before
            // decoding.
            const QString resource = QStringLiteral(":/") + *entry.localImageName();
            EXPECT_FALSE(QImage(resource).isNull()) << resource.toStdString();
        }
        total += pods[g].size();
    }
    EXPECT_EQ(total, 84);
    EXPECT_EQ(ScenePodDataSource::extremeScenes().first().name(), "Color burst");
    // The trailing space is part of the stored name and must be kept.
    EXPECT_EQ(ScenePodDataSource::darkScenes().at(2).name(), "City of love ");
    EXPECT_EQ(ScenePodDataSource::naturalScenes().last().name(), "Warm embrace");
    EXPECT_EQ(ScenePodDataSource::plantScenes().first().localImageName(),
              "assets/images/scene_pod/images/growth_supplement.webp");
    EXPECT_EQ(ScenePodDataSource::culturalScenes().first().license(), "CC0");
    // The licence is optional; this plant entry has none while the cultural one says CC0.
    EXPECT_FALSE(ScenePodDataSource::plantScenes().first().license().has_value());
}

TEST(Catalogue, ExampleRowKeepsItsValues)
{
    const ScenePodModel& adrift = ScenePodDataSource::naturalScenes().first();
    ASSERT_EQ(adrift.name(), "Adrift");
    EXPECT_EQ(adrift.localImageName(), "assets/images/scene_pod/images/Adrift.jpg");
    EXPECT_DOUBLE_EQ(adrift.brightness(), 0.65);
    EXPECT_EQ(adrift.colorTemperature(), 2681);
    // The five xy pairs of this row, compared to 1e-9.
    const double xy[5][2] = {{0.4802, 0.3112}, {0.2789, 0.2025}, {0.2044, 0.1640}, {0.1743, 0.1333}, {0.1547, 0.1045}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(adrift.colors().at(i).x(), xy[i][0], 1e-9) << i;
        EXPECT_NEAR(adrift.colors().at(i).y(), xy[i][1], 1e-9) << i;
    }
}

TEST(Catalogue, PicturePathsFollowTheNames)
{
    // Paths drop the apostrophe, trim the trailing space and turn inner spaces into underscores,
    // so "City of love " becomes City_of_love.jpg.
    const std::pair<const char*, const char*> cases[] = {
        {"Baby's breath", "assets/images/scene_pod/images/Babys_breath.jpg"},
        {"City of love ", "assets/images/scene_pod/images/City_of_love.jpg"},
        {"Ruby romance ", "assets/images/scene_pod/images/Ruby_romance.jpg"},
        {"Woodland toadstool", "assets/images/scene_pod/images/Woodland_toadstool.jpg"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(ScenePodDataSource::photoImagePath(QString::fromUtf8(name)), path);
}

TEST(Catalogue, TemperatureTableHoldsTheTellingRows)
{
    const auto& table = ScenePodDataSource::localSceneColorTemperatures();
    // The table holds 96 names, more than the 84 catalogue entries.
    EXPECT_EQ(table.size(), 96);
    const std::pair<const char*, int> cases[] = {
        {"Color burst", 2198},     {"Glowing grins", 2200},      {"Pandemonium", 4500},   {"Ocean escape", 5000},
        {"Baby's breath", 6410},   {"Nighttime", 2000},          {"Sleepy", 2000},        {"Unwind", 2000},
        {"Adrift", 2681},          {"Daily Light", 6500},        {"Growth Supplement", 6500},
        {"Bud Boost", 2880},       {"Bud Induction", 2880},      {"Terrarium & Moss", 6315},
        {"Seed & Root", 5434},     {"Succulent Compaction", 6471},
    };
    for (const auto& [name, kelvin] : cases)
        EXPECT_EQ(table.value(QString::fromUtf8(name)), kelvin) << name;
    // Each plant entry's temperature must equal the table value for its exact name.
    for (const ScenePodModel& plant : ScenePodDataSource::plantScenes())
        EXPECT_EQ(plant.colorTemperature(), table.value(plant.name())) << plant.name().toStdString();
}

TEST(Catalogue, ColourTemperatureResolution)
{
    struct Case {
        std::optional<int> kelvin;
        const char* name;
        std::optional<QString> sceneId;
        int expected;
    };
    // For Sleepy (table 2000): with no value and no id, the table gives 2000. A remote id gives
    // the 4000 default. An empty id counts as no id. A given 4000 without an id still yields 2000.
    // 3000 with an id is kept. 9000 comes back as 6500. A name not in the table gives 4000.
    const Case cases[] = {
        {std::nullopt, "Sleepy", std::nullopt, 2000},
        {std::nullopt, "Sleepy", QStringLiteral("remote-7"), 4000},
        {std::nullopt, "Sleepy", QString(), 2000}, // an empty id is no id
        {4000, "Sleepy", std::nullopt, 2000},
        {3000, "Sleepy", QStringLiteral("remote-7"), 3000},
        {9000, "Sleepy", std::nullopt, 6500},
        {std::nullopt, "Not in the table", std::nullopt, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScenePodDataSource::resolveInitialColorTemperature(c.kelvin, QString::fromUtf8(c.name), c.sceneId),
                  c.expected)
            << c.name;
        // The model constructor resolves its temperature the same way, so both paths must agree.
        const ScenePodModel entry({.name = QString::fromUtf8(c.name), .colorTemperature = c.kelvin, .sceneId = c.sceneId});
        EXPECT_EQ(entry.colorTemperature(), c.expected) << c.name;
    }
}

TEST(Catalogue, DefaultPresetScenes)
{
    const auto& scenes = ScenePodDataSource::defaultScenes();
    ASSERT_EQ(scenes.size(), 9);
    const std::pair<const char*, double> expected[] = {
        {"Inject Energy", 1.0}, {"Relax and Rest", 0.56}, {"Calm Reading", 1.0}, {"Focus Mind", 1.0}, {"Reset", 0.35},
        {"Night Light", 0.1},   {"Bright Cool Light", 1.0}, {"Bright", 1.0},     {"Dimming", 0.3},
    };
    // Each preset has id, sort order and preset id equal to its position 1 to 9, and each carries
    // a temperature of 4000, speed 0 and a single colour.
    for (int n = 1; n <= 9; ++n) {
        const SceneModel& scene = scenes.at(n - 1);
        EXPECT_EQ(scene.id(), n);
        EXPECT_EQ(scene.sortOrder(), n);
        EXPECT_EQ(scene.presetID(), n);
        EXPECT_EQ(scene.type(), SceneType::preset);
        EXPECT_EQ(scene.name(), expected[n - 1].first); // no translations loaded: the key
        EXPECT_DOUBLE_EQ(scene.brightness(), expected[n - 1].second);
        EXPECT_EQ(scene.colorTemperature(), 4000);
        EXPECT_EQ(scene.speed(), 0);
        ASSERT_EQ(scene.colorDataList().size(), 1);
    }
    EXPECT_EQ(scenes.at(0).colors().first(), QColor(140, 209, 225));

    const auto& entries = ScenePodDataSource::defaultSceneModels();
    ASSERT_EQ(entries.size(), 9);
    // The fifth entry uses preset image 5, and the ninth must decode from resources.
    EXPECT_EQ(entries.at(4).localImageName(), "assets/images/scene_pod/present_scene/prescene_5.jpg");
    EXPECT_EQ(entries.at(4).presetID(), 5);
    EXPECT_EQ(entries.at(4).colorTemperature(), 4000);
    EXPECT_FALSE(QImage(QStringLiteral(":/") + *entries.at(8).localImageName()).isNull());
}

TEST(Catalogue, SceneImageNameFallsBackToPresetOne)
{
    auto scene = [](int id, std::optional<int> preset) {
        return SceneModel({.id = id, .name = QStringLiteral("s"), .presetID = preset});
    };
    // Id 250 without a preset id falls back to image 1, and with preset id 3 it uses image 3. Id 7
    // uses image 7, even when the preset id is 12.
    EXPECT_EQ(ScenePodDataSource::getSceneImageName(scene(250, std::nullopt)),
              "assets/images/scene_pod/present_scene/prescene_1.jpg");
    EXPECT_EQ(ScenePodDataSource::getSceneImageName(scene(250, 3)), "assets/images/scene_pod/present_scene/prescene_3.jpg");
    EXPECT_EQ(ScenePodDataSource::getSceneImageName(scene(7, std::nullopt)),
              "assets/images/scene_pod/present_scene/prescene_7.jpg");
    EXPECT_EQ(ScenePodDataSource::getSceneImageName(scene(7, 12)), "assets/images/scene_pod/present_scene/prescene_7.jpg");
}

TEST(ScenePodModel, PlaySpeedAndRemotePicture)
{
    // Missing, 0 and 13 all give the default of 9, while 1 and 12 are kept.
    const std::pair<std::optional<int>, int> speeds[] = {{std::nullopt, 9}, {0, 9}, {13, 9}, {1, 1}, {12, 12}};
    for (const auto& [speed, expected] : speeds)
        EXPECT_EQ(ScenePodModel({.name = QStringLiteral("x"), .speed = speed}).playSpeed(), expected);

    // The large picture is preferred; an empty large URL falls back to the thumbnail, and an empty
    // thumbnail means no remote picture.
    EXPECT_EQ(ScenePodModel({.remoteImageThumbUrl = QStringLiteral("t"), .remoteImageLargeUrl = QStringLiteral("l")})
                  .remoteDisplayImageUrl(),
              "l");
    EXPECT_EQ(ScenePodModel({.remoteImageThumbUrl = QStringLiteral("t"), .remoteImageLargeUrl = QString()})
                  .remoteDisplayImageUrl(),
              "t");
    EXPECT_FALSE(ScenePodModel({.remoteImageThumbUrl = QString()}).hasRemoteImage());
}

TEST(ScenePodModel, ReadsCachedEntries)
{
    const QByteArray json = R"({
        "colors": ["not a map",
                   {"x": 0.3, "y": 0.32, "rgb_value": 4294901760, "normalized_x": 0.25, "normalized_y": -0.5},
                   {"x": 0.45, "y": 0.41}],
        "name": "Cached", "color_temperature": 3000, "preset_id": 4, "scene_id": "r-1",
        "sort_order": 3, "play_order": [1, 0], "speed": 7, "auto_play": true,
        "author": "A", "source_url": "https://example.org/p", "license": "CC0"
    })";
    const ScenePodModel entry = ScenePodModel::fromCacheJson(QJsonDocument::fromJson(json).object());
    // The string entry in colors is skipped, leaving two colours, and rgb_value keeps its full
    // 64-bit value.
    ASSERT_EQ(entry.colors().size(), 2);
    EXPECT_EQ(entry.colors().at(0).colorData(), XyyColorData(0.3, 0.32, 4294901760LL, 0.25, -0.5));
    EXPECT_NEAR(entry.colors().at(1).x(), 0.45, 1e-9); // inside the gamut: kept
    EXPECT_EQ(entry.name(), "Cached");
    EXPECT_EQ(entry.colorTemperature(), 3000);
    EXPECT_EQ(entry.presetID(), 4);
    EXPECT_EQ(entry.sceneId(), "r-1");
    EXPECT_EQ(entry.speed(), 7);
    EXPECT_TRUE(entry.autoPlay());
    EXPECT_EQ(entry.author(), "A");
    // A cache entry without a category reads as unknown.
    EXPECT_EQ(entry.category(), "unknown");

    // A non-array colors value gives no colours. Missing fields read as an empty name, brightness
    // 1.0, autoPlay off, and temperature 4000.
    const ScenePodModel empty = ScenePodModel::fromCacheJson(QJsonObject{{QStringLiteral("colors"), QStringLiteral("x")}});
    EXPECT_TRUE(empty.colors().isEmpty());
    EXPECT_EQ(empty.name(), "");
    EXPECT_EQ(empty.brightness(), 1.0);
    EXPECT_FALSE(empty.autoPlay());
    EXPECT_EQ(empty.colorTemperature(), 4000);

    // Numbers too large for their fields read as absent (a damaged cache
    // file held a 30-digit colour value).
    const QByteArray huge = R"({
        "colors": [{"x": 0.3, "y": 0.32, "rgb_value": 4.2949e129, "normalized_x": 0.25, "normalized_y": -0.5}],
        "color_temperature": 1e300, "preset_id": 3e9, "speed": -1e20
    })";
    const ScenePodModel damaged = ScenePodModel::fromCacheJson(QJsonDocument::fromJson(huge).object());
    ASSERT_EQ(damaged.colors().size(), 1);
    EXPECT_NEAR(damaged.colors().at(0).x(), 0.3, 1e-9);
    // The oversized temperature falls back to 4000, while the preset id above the int range and
    // the huge negative speed read as absent. The colour itself is kept.
    EXPECT_EQ(damaged.colorTemperature(), 4000);
    EXPECT_EQ(damaged.presetID(), std::nullopt);
    EXPECT_EQ(damaged.speed(), std::nullopt);

    // A built-in name without a remote id takes its table temperature.
    const ScenePodModel sleepy = ScenePodModel::fromCacheJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("Sleepy")}});
    EXPECT_EQ(sleepy.colorTemperature(), 2000);
}
