/*
 * Tests SceneManager's static rules and its mapper, then drives the manager over a real database
 * file. Creating a scene is a coroutine, so create() runs it to completion through await, which
 * rethrows any exception for EXPECT_THROW. Persistence is checked by building a second manager on
 * the reopened file and comparing mapped records. Failures come from SQL triggers added on a
 * separate connection, after which both the cached scene list and the file must match the earlier
 * snapshot. Thumbnails and view models are checked against the process-wide cache and factory.
 */
#include "registries_test_support.h"

#include "core/database/database_errors.h"
#include "core/registries/image_cache_manager.h"
#include "core/registries/scene_db_mapper.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

XYYColor colour(double x, double y)
{
    // The second component and the RGB colour both derive from x and y, so distinct points differ
    // in every part.
    return XYYColor::fromComponents({x, y}, {x - 0.3, y - 0.3}, QColor::fromRgb(int(x * 255), int(y * 255), 90));
}

std::optional<SceneModel> create(SceneManager& manager, CustomSceneRequest request)
{
    // await rethrows an error from the task instead of blocking forever.
    return await(manager.createCustomScene(std::move(request)));
}

// Scenes as they are stored: a scene without a colour order reads back with
// the identity order, which displays the same.
std::vector<SceneWithColorsRecord> stored(const QList<SceneModel>& scenes)
{
    std::vector<SceneWithColorsRecord> records;
    for (const SceneModel& scene : scenes)
        records.push_back(SceneDbMapper::toRecord(scene, 0));
    return records;
}

CustomSceneRequest gradient(const QString& name, QList<XYYColor> colors)
{
    return {.name = name, .sceneType = SceneType::gradient, .colors = std::move(colors), .brightness = 0.8, .speed = 5};
}

class SceneManagerTest : public ::testing::Test {
protected:
    // Fields are built before the body runs, so the database is already open when initialize runs.
    SceneManagerTest() { manager.initialize(database.db()); }

    // A restart: a new registry over a new connection to the same file.
    std::unique_ptr<SceneManager> restarted()
    {
        // Reopening swaps the connection behind db(), so the new manager loads only what the file
        // holds.
        database.reopen();
        auto fresh = std::make_unique<SceneManager>();
        fresh->initialize(database.db());
        return fresh;
    }

    LogCapture logs;
    TempAppDirs dirs;
    TestDatabase database{dirs};
    SceneManager manager;
};

} // namespace

TEST(SceneManagerRules, NextIdsAndSortOrders)
{
    auto scene = [](int id, int sortOrder) {
        return SceneModel({.id = id, .name = QStringLiteral("s"), .sortOrder = sortOrder});
    };
    // With no scenes the first id is 100, and ids below 100 never pull it lower. Ids in the second
    // list also count, so {121, 130} beside 120 gives 131.
    EXPECT_EQ(SceneManager::nextSceneId({}), 100);
    EXPECT_EQ(SceneManager::nextSceneId({scene(5, 1), scene(250, 2)}), 251);
    EXPECT_EQ(SceneManager::nextSceneId({scene(5, 1)}), 100);
    EXPECT_EQ(SceneManager::nextSceneId({scene(120, 1)}, {121, 130}), 131);
    EXPECT_EQ(SceneManager::nextSortOrder({}), 1);
    // Sort orders continue after the highest value, not the last one: a maximum of 4 gives 5.
    EXPECT_EQ(SceneManager::nextSortOrder({scene(1, 4), scene(2, 2)}), 5);
}

TEST(SceneManagerRules, StoredColoursAreNormalised)
{
    const XYYColor a = colour(0.3, 0.3), b = colour(0.5, 0.4);
    auto xs = [](const QList<XYYColor>& list) {
        QList<double> result;
        for (const XYYColor& c : list)
            result.append(c.x());
        return result;
    };
    // Gradients are padded to five colours by repeating the last one, here 0.3 followed by four
    // entries of 0.5.
    EXPECT_EQ(xs(SceneManager::normalizeSceneColorsForPersistence(SceneType::gradient, {a, b})),
              (QList<double>{0.3, 0.5, 0.5, 0.5, 0.5}));
    QList<XYYColor> seven;
    for (int i = 0; i < 7; ++i)
        seven.append(colour(0.1 + 0.01 * i, 0.3));
    // More than five colours are cut to five. Preset colours are left as given, and an empty
    // gradient stays empty.
    EXPECT_EQ(SceneManager::normalizeSceneColorsForPersistence(SceneType::gradient, seven).size(), 5);
    EXPECT_EQ(SceneManager::normalizeSceneColorsForPersistence(SceneType::preset, {a, b}).size(), 2);
    EXPECT_TRUE(SceneManager::normalizeSceneColorsForPersistence(SceneType::gradient, {}).isEmpty());
}

TEST(SceneManagerRules, UseBeforeInitialiseIsAStateError)
{
    LogCapture logs;
    SceneManager manager;
    const SceneModel scene({.id = 100, .name = QStringLiteral("x")});
    try {
        manager.addScene(scene);
        FAIL() << "expected a state error";
    } catch (const StateError& error) {
        // Each mutating call checks initialisation first and throws this exact message.
        EXPECT_STREQ(error.what(), "SceneManager is not initialized.");
    }
    EXPECT_THROW(manager.updateScene(scene), StateError);
    EXPECT_THROW(manager.removeScene(scene), StateError);
    EXPECT_THROW(manager.updateSortOrder({scene}), StateError);
    EXPECT_THROW(create(manager, gradient(QStringLiteral("g"), {colour(0.3, 0.3)})), StateError);
    // None of the failed calls left a scene behind.
    EXPECT_TRUE(manager.scenes().isEmpty());
}

TEST(SceneMapper, ColourOrdersAndDeviceIdsThroughTheStore)
{
    struct Case {
        std::optional<QList<int>> order;
        QList<std::optional<qint64>> stored;
        std::optional<QList<int>> readBack;
    };
    // Orders are stored as 1-based positions on each colour row. No order, or one of the wrong
    // length, stores the identity 1, 2, 3, and a 0-based order is shifted up by one, so {2, 0, 1}
    // becomes {3, 1, 2}. The unresolvable {5, 0, 0} is stored as 5 and two nulls and reads back as
    // no order.
    const Case cases[] = {
        {std::nullopt, {1, 2, 3}, QList<int>{1, 2, 3}},
        {QList<int>{3, 1, 2}, {3, 1, 2}, QList<int>{3, 1, 2}},
        // A 0-based order is kept 1-based, so it survives the store.
        {QList<int>{2, 0, 1}, {3, 1, 2}, QList<int>{3, 1, 2}},
        {QList<int>{1, 2}, {1, 2, 3}, QList<int>{1, 2, 3}},
        {QList<int>{5, 0, 0}, {5, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        const SceneModel scene({.id = 100,
                                .name = QStringLiteral("s"),
                                .colorDataList = {XyyColorData(0.1, 0.2, 1, 0, 0), XyyColorData(0.3, 0.3, 2, 0, 0),
                                                  XyyColorData(0.5, 0.4, 3, 0, 0)},
                                .colorOrder = c.order,
                                .type = SceneType::gradient});
        const SceneWithColorsRecord record = SceneDbMapper::toRecord(scene, 7);
        QList<std::optional<qint64>> stored;
        for (const SceneColorRecord& row : record.colors)
            stored.append(row.displayOrder);
        EXPECT_EQ(stored, c.stored);
        const SceneModel back = SceneDbMapper::fromRecord(record);
        EXPECT_EQ(back.colorOrder(), c.readBack);
        // Whatever is stored, the read-back scene displays its colours in the same order as the
        // original.
        EXPECT_EQ(back.displayOrderedColors(), scene.displayOrderedColors());
    }

    // Arrays decode to strings, with numbers and booleans turned into their text. An empty array,
    // an object, invalid text, an empty string and no value all decode to none.
    const std::pair<std::optional<QString>, std::optional<QStringList>> ids[] = {
        {QStringLiteral("[\"a\",\"b\"]"), QStringList{"a", "b"}},
        {QStringLiteral("[12, true]"), QStringList{"12", "true"}},
        {QStringLiteral("[]"), std::nullopt},
        {QStringLiteral("{\"a\":1}"), std::nullopt},
        {QStringLiteral("not json"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    LogCapture logs;
    for (const auto& [text, expected] : ids)
        EXPECT_EQ(SceneDbMapper::decodeDeviceIds(text), expected) << text.value_or("none").toStdString();
    // A decode failure is logged with this prefix.
    EXPECT_TRUE(logs.contains("[SceneDbMapper] 解析 activeDeviceIds 失败: "));
    // An empty list is encoded as no value, so it reads back as none.
    EXPECT_EQ(SceneDbMapper::encodeDeviceIds(QStringList{}), std::nullopt);
    EXPECT_EQ(SceneDbMapper::encodeDeviceIds(QStringList{"x"}), "[\"x\"]");
}

TEST_F(SceneManagerTest, CreatedScenesGetIdsSortOrdersAndNormalisedColours)
{
    const auto first = create(manager, gradient(QStringLiteral("Two"), {colour(0.3, 0.3), colour(0.5, 0.4)}));
    ASSERT_TRUE(first.has_value());
    // An empty table starts ids at 100 and sort orders at 1, and the icon key is the id as text.
    EXPECT_EQ(first->id(), 100);
    EXPECT_EQ(first->sortOrder(), 1);
    EXPECT_EQ(first->iconKey(), "100");
    ASSERT_EQ(first->colorDataList().size(), 5);
    // The two colours are padded to five, so the fifth entry is the second colour.
    EXPECT_EQ(first->colorDataList().at(4), colour(0.5, 0.4).colorData());

    CustomSceneRequest preset{.name = QStringLiteral("Preset"), .sceneType = SceneType::preset,
                              .colors = {colour(0.45, 0.41)}, .brightness = 0.5, .colorTemperature = 9000};
    const auto second = create(manager, preset);
    EXPECT_EQ(second->id(), 101);
    EXPECT_EQ(second->sortOrder(), 2);
    // The preset comes back with preset id 1 although the request names none. It has no icon key,
    // and its temperature of 9000 is clamped to 6500.
    EXPECT_EQ(second->presetID(), 1);
    EXPECT_FALSE(second->iconKey().has_value());
    EXPECT_EQ(second->colorTemperature(), 6500);
    EXPECT_EQ(manager.scenes().size(), 2);
}

TEST_F(SceneManagerTest, ScenesSurviveARestart)
{
    auto a = create(manager, gradient(QStringLiteral("A"), {colour(0.3, 0.3), colour(0.5, 0.4)}));
    CustomSceneRequest withLights = gradient(QStringLiteral("B"), {colour(0.2, 0.2)});
    // Scene b stores two device ids, while c's empty list is stored as none.
    withLights.activeDeviceIds = QStringList{"light-1", "light-2"};
    withLights.autoPlay = true;
    auto b = create(manager, withLights);
    CustomSceneRequest noLights = gradient(QStringLiteral("C"), {colour(0.4, 0.4)});
    noLights.activeDeviceIds = QStringList{};
    auto c = create(manager, noLights);

    SceneModelFields ordered = a->fields();
    ordered.colorOrder = QList<int>{3, 1, 2, 4, 5};
    ordered.brightness = 0.25;
    manager.updateScene(SceneModel(ordered));
    // The current copy of A is taken from the manager, so the list passed carries A's new
    // brightness and order rather than the older copy held in a.
    manager.updateSortOrder({*c, manager.scenes().at(0), *b});
    manager.removeScene(*b);

    const auto fresh = restarted();
    const QList<SceneModel> expected = manager.scenes();
    ASSERT_EQ(fresh->scenes().size(), 2);
    // Comparing mapped records means a scene without a colour order equals one stored with the
    // identity order.
    EXPECT_EQ(stored(fresh->scenes()), stored(expected));
    EXPECT_EQ(fresh->scenes().at(0).name(), "C");
    EXPECT_EQ(fresh->scenes().at(0).activeDeviceIds(), std::nullopt); // an empty list is stored as none
    // After b's removal the order is C then A, with A's sort order still 2.
    EXPECT_EQ(fresh->scenes().at(1).sortOrder(), 2);
    EXPECT_EQ(fresh->scenes().at(1).brightness(), 0.25);
    EXPECT_EQ(fresh->scenes().at(1).colorOrder(), (QList<int>{3, 1, 2, 4, 5}));
    // The removed scene's id is free again only above the highest one left.
    EXPECT_EQ(SceneManager::nextSceneId(fresh->scenes()), 103);
}

TEST_F(SceneManagerTest, FailedWritesLeaveThePreviousState)
{
    auto a = create(manager, gradient(QStringLiteral("A"), {colour(0.3, 0.3)}));
    auto b = create(manager, gradient(QStringLiteral("B"), {colour(0.4, 0.4)}));
    const QList<SceneModel> before = manager.scenes();

    // The trigger refuses colour rows for scene 101, which is b.
    database.exec("CREATE TRIGGER refuse_colours BEFORE INSERT ON scene_colors WHEN NEW.scene_id = 101 "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // Reordering writes A first, then fails on B: neither may change.
    EXPECT_THROW(manager.updateSortOrder({*b, *a}), DatabaseError);
    // A was written first, yet the cached list and the file both keep the old order.
    EXPECT_EQ(manager.scenes(), before);
    SceneModelFields changed = b->fields();
    changed.name = QStringLiteral("B2");
    // Renaming b also rewrites its colour rows, so the same trigger refuses it.
    EXPECT_THROW(manager.updateScene(SceneModel(changed)), DatabaseError);
    EXPECT_EQ(manager.scenes(), before);

    // This second trigger refuses any new scene row, so creation fails before anything is cached.
    database.exec("CREATE TRIGGER refuse_new BEFORE INSERT ON scenes BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    EXPECT_THROW(create(manager, gradient(QStringLiteral("C"), {colour(0.2, 0.2)})), DatabaseError);
    EXPECT_EQ(manager.scenes(), before);

    database.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON scenes BEGIN SELECT RAISE(ABORT, 'busy'); END;");
    // Removal logs the failure with the prefix checked below, then throws.
    EXPECT_THROW(manager.removeScene(*a), DatabaseError);
    EXPECT_EQ(manager.scenes(), before);
    EXPECT_TRUE(logs.contains("删除场景失败: "));

    // The file matches the snapshot too, not just the cache.
    EXPECT_EQ(stored(restarted()->scenes()), stored(before));
}

TEST_F(SceneManagerTest, UnreadableSceneIsSkippedNotFatal)
{
    create(manager, gradient(QStringLiteral("A"), {colour(0.3, 0.3)}));
    create(manager, gradient(QStringLiteral("B"), {colour(0.4, 0.4)}));
    // An unknown scene type makes that row unreadable, and the manager drops it on load while
    // keeping the rest.
    database.exec("UPDATE scenes SET scene_type = 'spiral' WHERE id = 100;");
    const auto fresh = restarted();
    ASSERT_EQ(fresh->scenes().size(), 1);
    EXPECT_EQ(fresh->scenes().at(0).name(), "B");
}

TEST_F(SceneManagerTest, PhotoThumbnailIsStoredAndRemovedWithTheScene)
{
    auto thumbnails = std::make_shared<FakeThumbnailCache>();
    // The manager tells the registered display cache to forget a removed scene's thumbnail.
    ServiceRegistry::instance().put<SceneThumbnailDisplayCache>(thumbnails);

    const QString photo = dirs.root() + QStringLiteral("/photo.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(photo));

    CustomSceneRequest request = gradient(QStringLiteral("Photo"), {colour(0.3, 0.3)});
    request.imageFile = photo;
    const auto scene = create(manager, request);
    const auto bytes = manager.getSceneThumbnail(scene->id());
    ASSERT_TRUE(bytes.has_value());
    // The 40 by 30 photo is stored as a 200 by 200 PNG thumbnail.
    EXPECT_EQ(QImage::fromData(*bytes, "PNG").size(), QSize(200, 200));
    // The cache file is keyed by the scene id as text.
    const QString file = ImageCacheManager::filePathForKey(QStringLiteral("100"));
    EXPECT_TRUE(QFile::exists(file));

    // Removing the scene deletes the file, drops the thumbnail and clears id 100 in the display
    // cache.
    manager.removeScene(*scene);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(manager.getSceneThumbnail(scene->id()).has_value());
    EXPECT_EQ(thumbnails->cleared, QList<int>{100});
    // The registry is process-wide, so the fake is unregistered before the rest of the test.
    ServiceRegistry::instance().remove<SceneThumbnailDisplayCache>({}, true);

    // A photo that cannot be decoded costs the thumbnail, not the scene.
    QFile broken(dirs.root() + QStringLiteral("/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    request.imageFile = broken.fileName();
    // The undecodable file is logged and skipped, and the scene itself is still created.
    const auto plain = create(manager, request);
    ASSERT_TRUE(plain.has_value());
    // The photo scene was removed above, so this is the only scene.
    EXPECT_EQ(manager.scenes().size(), 1);
    EXPECT_FALSE(manager.getSceneThumbnail(plain->id()).has_value());
    EXPECT_TRUE(logs.contains("处理场景缩略图失败: "));
}

TEST_F(SceneManagerTest, RemovingASceneDropsItsViewModel)
{
    const auto scene = create(manager, gradient(QStringLiteral("A"), {colour(0.3, 0.3), colour(0.4, 0.4)}));
    auto& factory = SceneViewModelFactory::instance();
    // The factory is a singleton, so the view model lives outside the manager until the removal
    // drops it.
    factory.getOrCreate(*scene);
    ASSERT_NE(factory.find(scene->id()), nullptr);
    manager.removeScene(*scene);
    EXPECT_EQ(factory.find(scene->id()), nullptr);
}
