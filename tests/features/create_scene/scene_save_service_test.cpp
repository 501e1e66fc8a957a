// Palettes saved as scenes over a registry on a real database file:
// validation before any write, the type by colour count, the update's rules,
// duplication with its thumbnail, and the creation page's thumbnail choice.
#include "core/registries/registries_test_support.h"

#include "core/database/database_errors.h"
#include "core/registries/image_cache_manager.h"
#include "core/registries/scene_manager.h"
#include "features/create_scene/scene_save_service.h"
#include "features/create_scene/thumbnail_strategy.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Fully opaque ARGB values. Tests compare them only through rgbOf, never raw, because storage
// changes them.
const QColor kRed(0xFFE04040u);
const QColor kGreen(0xFF40C060u);
const QColor kBlue(0xFF4060E0u);

// Each test gets its own temporary directories, a database file in them, a SceneManager loaded
// from that file, and a SceneSaveService that writes through that manager. Members are built in
// declaration order, so dirs comes before database, and manager comes before service, which holds
// a reference to it.
class SceneSaving : public ::testing::Test {
protected:
    // Loads the manager from the file before any test body runs, so manager.scenes() starts from
    // what is stored.
    SceneSaving() { manager.initialize(database.db()); }

    // Builds a valid input with fixed settings: 3000 K, speed 4, auto-play on, brightness 0.7.
    // Each test then varies only the colours and the name. Speed 4 and brightness 0.7 lie inside
    // the ranges that validation enforces, 1 to 12 and 0.01 to 1.0.
    SceneSaveService::SceneInput input(QList<QColor> colors, QString name = QStringLiteral("Evening"))
    {
        return {.name = std::move(name), .colors = std::move(colors), .colorTemperature = 3000, .speed = 4,
                .autoPlay = true, .brightness = 0.7};
    }
    // The colours as stored, read back as display colours.
    static QList<QRgb> storedRgb(const SceneModel& scene)
    {
        QList<QRgb> rgb;
        // Keeps the stored order, so padding or cutting shows up as the list's length and as
        // repeated entries.
        for (const XyyColorData& color : scene.colorDataList())
            rgb.append(QRgb(color.rgb()));
        return rgb;
    }
    // The form a colour takes after storage, converted to xyY and back. This lets comparisons with
    // storedRgb include any rounding from the conversion.
    static QRgb rgbOf(const QColor& color) { return QRgb(XYYColor::fromDisplayRgb(color).colorData().rgb()); }

    // Records log lines so a test can look for an exact message.
    LogCapture logs;
    TempAppDirs dirs;
    TestDatabase database{dirs};
    SceneManager manager;
    SceneSaveService service{manager};
};

} // namespace

TEST_F(SceneSaving, InvalidInputIsRefusedBeforeAnythingIsWritten)
{
    // One valid scene exists first, for two reasons. updateScene needs a target, and the final
    // count of 1 then shows that no invalid case wrote a row.
    await(service.createScene(input({kRed, kBlue}, QStringLiteral("Kept"))));
    const QList<SceneModel> before = manager.scenes();
    const SceneModel kept = before.first();

    // Each case breaks one rule and expects the exact InvalidArgumentError text. Brightness 0.005
    // and 1.01 sit just outside 0.01 to 1.0, and speeds 0 and 13 sit just outside 1 to 12.
    const struct {
        const char* what;
        SceneSaveService::SceneInput input;
        const char* message;
    } cases[] = {
        {"blank name", {.name = QStringLiteral("   "), .colors = {kRed}, .speed = 4, .brightness = 0.5}, "场景名称不能为空"},
        {"no colours", {.name = QStringLiteral("A"), .colors = {}, .speed = 4, .brightness = 0.5}, "颜色列表不能为空"},
        {"too dim", {.name = QStringLiteral("A"), .colors = {kRed}, .speed = 4, .brightness = 0.005},
         "亮度值必须在 0.01 到 1.0 之间"},
        {"too bright", {.name = QStringLiteral("A"), .colors = {kRed}, .speed = 4, .brightness = 1.01},
         "亮度值必须在 0.01 到 1.0 之间"},
        {"too slow", {.name = QStringLiteral("A"), .colors = {kRed}, .speed = 0, .brightness = 0.5},
         "播放速度必须在 1 到 12 之间"},
        {"too fast", {.name = QStringLiteral("A"), .colors = {kRed}, .speed = 13, .brightness = 0.5},
         "播放速度必须在 1 到 12 之间"},
    };
    for (const auto& c : cases) {
        // Operation 0 tries createScene and operation 1 tries updateScene on the kept scene. Both
        // paths must refuse with the same message.
        for (int operation = 0; operation < 2; ++operation) {
            // Stays empty if nothing throws, so a missing refusal shows up as a mismatch against
            // the expected message.
            std::string message;
            try {
                if (operation == 0)
                    await(service.createScene(c.input));
                else
                    await(service.updateScene(kept, c.input));
            } catch (const InvalidArgumentError& error) {
                message = error.what();
            }
            EXPECT_EQ(message, c.message) << c.what << (operation == 0 ? " (create)" : " (update)");
        }
    }
    // Compares the whole list, so the kept scene must also be unchanged by the refused updates.
    EXPECT_EQ(manager.scenes(), before);
    database.reopen();
    // A new manager over the reopened file checks what was written, not the first manager's
    // memory.
    SceneManager fresh;
    fresh.initialize(database.db());
    EXPECT_EQ(fresh.scenes().size(), 1) << "the file holds only the first scene";
}

TEST_F(SceneSaving, OneColourIsAPresetAndMoreAGradient)
{
    // Spaces on both sides of the name show that createScene trims it.
    const SceneModel preset = await(service.createScene(input({kRed}, QStringLiteral("  Red  "))));
    EXPECT_EQ(preset.type(), SceneType::preset);
    EXPECT_EQ(preset.name(), QStringLiteral("Red")) << "trimmed";
    // Two colours give a gradient. The checks after it show each setting from input() passes
    // through as given.
    const SceneModel gradient = await(service.createScene(input({kRed, kGreen})));
    EXPECT_EQ(gradient.type(), SceneType::gradient);
    EXPECT_EQ(gradient.speed(), 4);
    EXPECT_TRUE(gradient.autoPlay());
    EXPECT_EQ(gradient.colorTemperature(), 3000);
    EXPECT_DOUBLE_EQ(gradient.brightness(), 0.7);
    EXPECT_EQ(manager.scenes().size(), 2);
    // The creation log carries the name, speed, auto-play, type and temperature, with a K suffix
    // on the temperature.
    EXPECT_TRUE(logs.contains("SceneSaveService: 场景创建成功 - Red, 速度: 4, 自动播放: true, 类型: preset, 色温: 3000K"));
}

TEST_F(SceneSaving, UpdatesPadGradientsKeepPresetIdsAndChooseIconKeys)
{
    const SceneModel gradient = await(service.createScene(input({kRed, kGreen, kBlue})));
    // Sets a colour order and a device list through the manager, not the service, so the updates
    // that follow can show whether they keep them.
    SceneModelFields ordered = gradient.fields();
    ordered.colorOrder = QList<int>{2, 1, 3, 4, 5};
    ordered.activeDeviceIds = QStringList{"light-a"};
    manager.updateScene(SceneModel(ordered));
    // Re-read from the manager so original holds exactly what is stored, including the order and
    // the device just written.
    const SceneModel original = manager.scenes().first();

    // Two colours are stored as five, the last repeated; seven as their first five.
    const SceneModel padded = await(service.updateScene(original, input({kRed, kBlue})));
    // Red, then blue four times: the last colour repeats until there are five entries.
    EXPECT_EQ(storedRgb(padded), (QList<QRgb>{rgbOf(kRed), rgbOf(kBlue), rgbOf(kBlue), rgbOf(kBlue), rgbOf(kBlue)}));
    EXPECT_EQ(padded.id(), original.id());
    EXPECT_EQ(padded.sortOrder(), original.sortOrder());
    // With no key given in the options, the update keeps the key of the scene it replaces.
    EXPECT_EQ(padded.iconKey(), original.iconKey()) << "the replaced scene's key";
    EXPECT_EQ(padded.colorOrder(), original.colorOrder()) << "kept unless reset";
    EXPECT_EQ(padded.activeDeviceIds(), QStringList{"light-a"}) << "kept unless given";
    // Seven colours are cut to their first five, so the last stored entry is black, the fifth.
    const QList<QColor> seven{kRed, kGreen, kBlue, Qt::white, Qt::black, Qt::cyan, Qt::magenta};
    const SceneModel cut = await(service.updateScene(original, input(seven)));
    EXPECT_EQ(cut.colorDataList().size(), 5);
    EXPECT_EQ(storedRgb(cut).last(), rgbOf(Qt::black));

    // An explicit iconKey replaces the old key, and resetColorOrder clears colorOrder to nullopt.
    const SceneModel reset = await(service.updateScene(original, input({kRed, kBlue}),
                                                       {.iconKey = QStringLiteral("custom"), .resetColorOrder = true}));
    EXPECT_FALSE(reset.colorOrder().has_value());
    EXPECT_EQ(reset.iconKey(), QStringLiteral("custom"));
    // A copy of original with no icon key at all, to reach the last fallback.
    SceneModelFields keyless = original.fields();
    keyless.iconKey.reset();
    const SceneModel byId = await(service.updateScene(SceneModel(keyless), input({kRed, kBlue})));
    // With no key on the old scene and none given, the key becomes the decimal id. For example, id
    // 1 gives "1".
    EXPECT_EQ(byId.iconKey(), QString::number(original.id())) << "without any key, the id";
    // An explicitly empty device list replaces the stored one. An absent list, as in the updates
    // above, keeps it.
    SceneSaveService::SceneInput withLights = input({kRed, kBlue});
    withLights.activeDeviceIds = QStringList{};
    EXPECT_EQ(await(service.updateScene(original, withLights)).activeDeviceIds(), QStringList{});

    // A preset keeps the replaced scene's preset id and has no icon key.
    const SceneModel preset = await(service.createScene(input({kRed})));
    const SceneModel repainted = await(service.updateScene(preset, input({kGreen})));
    EXPECT_EQ(repainted.type(), SceneType::preset);
    EXPECT_EQ(repainted.presetID(), preset.presetID());
    EXPECT_TRUE(repainted.presetID().has_value());
    EXPECT_FALSE(repainted.iconKey().has_value());
    EXPECT_EQ(repainted.colorDataList().size(), 1) << "a preset's colours are kept as they are";
    // Two colours would normally make a gradient, but the sceneType option forces a preset, and
    // both colours are stored without padding.
    const SceneModel forced = await(service.updateScene(preset, input({kGreen, kRed}), {.sceneType = SceneType::preset}));
    EXPECT_EQ(forced.type(), SceneType::preset) << "a given type wins";
    EXPECT_EQ(forced.colorDataList().size(), 2);

    // Stored as returned.
    database.reopen();
    // A new manager over the reopened file, so the check reads stored rows.
    SceneManager fresh;
    fresh.initialize(database.db());
    const QList<SceneModel> reloaded = fresh.scenes();
    // Looks the repainted scene up by id, since the order of reloaded scenes is not relied on.
    const auto stored = std::find_if(reloaded.begin(), reloaded.end(),
                                     [&](const SceneModel& s) { return s.id() == repainted.id(); });
    ASSERT_NE(stored, reloaded.end());
    // The preset id survives both the write and the reload.
    EXPECT_EQ(stored->presetID(), preset.presetID());
}

TEST_F(SceneSaving, DuplicatesCopyTheSettingsAndACachedThumbnail)
{
    // A device list on the source shows that a duplicate copies it along with the other settings.
    SceneSaveService::SceneInput source = input({kRed, kGreen});
    source.activeDeviceIds = QStringList{"light-b"};
    const SceneModel original = await(service.createScene(source));
    // The thumbnail copy looks the source image up by this key, so the test needs it to exist.
    ASSERT_TRUE(original.iconKey().has_value());

    // Nothing is cached under the original's key yet. The duplicate must still succeed, with a key
    // of its own.
    const SceneModel bare = await(service.duplicateScene(original, QStringLiteral("Copy"), {kBlue, kGreen}));
    EXPECT_NE(bare.id(), original.id());
    EXPECT_EQ(bare.name(), QStringLiteral("Copy"));
    EXPECT_EQ(bare.speed(), original.speed());
    EXPECT_EQ(bare.colorTemperature(), original.colorTemperature());
    EXPECT_EQ(bare.activeDeviceIds(), QStringList{"light-b"});
    EXPECT_FALSE(ImageCacheManager::loadImageFromCacheByKey(*bare.iconKey()).has_value())
        << "no thumbnail to copy, and no error";

    // A small solid PNG, encoded in memory and stored under the original's key, gives the next
    // duplicate a thumbnail to copy.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ASSERT_TRUE(ImageCacheManager::saveImageToCacheByKey(png, *original.iconKey()));
    const SceneModel copy = await(service.duplicateScene(original, QStringLiteral("Copy 2"), {kBlue, kGreen}));
    // The copy's cache entry holds the same PNG bytes as the source entry.
    EXPECT_EQ(ImageCacheManager::loadImageFromCacheByKey(*copy.iconKey()), png);
}

TEST(ThumbnailStrategyFactory, APhotoFirstThenTheEditedSceneElseTheColours)
{
    TempAppDirs dirs;
    const QString photo = dirs.root() + QStringLiteral("/photo.png");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.save(photo);
    const QString missing = dirs.root() + QStringLiteral("/gone.png");

    using Kind = ThumbnailStrategy::Kind;
    // An existing photo wins with or without a scene id. A missing photo with an id falls back to
    // the scene strategy. With neither, the gradient is chosen.
    const struct {
        std::optional<QString> file;
        std::optional<int> sceneId;
        Kind kind;
    } cases[] = {{photo, 120, Kind::imageFile}, {photo, std::nullopt, Kind::imageFile}, {missing, 120, Kind::scene},
                 {std::nullopt, 120, Kind::scene}, {missing, std::nullopt, Kind::gradient},
                 {std::nullopt, std::nullopt, Kind::gradient}};
    // The colour list is the same in every case, so only the file and the id decide the kind.
    for (const auto& c : cases)
        EXPECT_EQ(ThumbnailStrategyFactory::getStrategy({kRed}, c.file, c.sceneId)->kind(), c.kind)
            << c.file.value_or("none").toStdString() << " " << c.sceneId.value_or(0);

    // An empty list falls back to two default stops, and one colour is doubled into two equal
    // stops. Three or more colours pass through with their count unchanged.
    EXPECT_EQ(ThumbnailStrategy::gradientColors({}), (QList<QColor>{QColor(0xFF2196F3u), QColor(0xFF9C27B0u)}));
    EXPECT_EQ(ThumbnailStrategy::gradientColors({kRed}), (QList<QColor>{kRed, kRed}));
    EXPECT_EQ(ThumbnailStrategy::gradientColors({kRed, kBlue, kGreen}).size(), 3);
}
