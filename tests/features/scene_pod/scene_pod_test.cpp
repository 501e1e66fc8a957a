// The scene library over a real database file: its groups from the
// catalogue or the read-only cache file, the page controller loading them,
// catalogue scenes previewed on three simulated lights and added to the home
// list.
#include "core/registries/registries_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/models/scene_pod_data_source.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model.h"
#include "core/services/app_storage_path.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/home_scene_selection.h"
#include "features/scene_pod/scene_library_repository.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "l10n/translator.h"
#include "route/app_navigator.h"
#include "support/async_test_support.h"
#include "support/simulated_light_set.h"

#include <QFile>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QDir>

#include <gtest/gtest.h>

#include <array>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Tests the scene library repository, the page controller and adding scenes to home against a real
// database in temporary app directories. The Library fixture owns the scene manager and
// repository; open() builds a fresh controller over them and a grid controller made on first use.
// Cases cover falling back from the cache file to the six local groups, shared warm-ups, group
// order before and after a warm-up, turning catalogue colours into presets or gradients, duplicate
// adds and thumbnail sources. GalleryOnSimulatedLights adds three simulated lights, registered
// with the device manager and marked ready, so previews and restores can be read back from each
// light's state.
void settle()
{
    deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

// The thumbnail of a photo is made on a worker thread: wait for the task
// itself, never for an amount of time.
void finish(const std::shared_ptr<TaskOutcome>& outcome)
{
    // The 30 s deadline bounds the wait. processEvents blocks at most 50 ms per pass, so the loop
    // wakes soon after the worker posts its result, and settle then runs the follow-up work.
    QDeadlineTimer limit(30000);
    while (!outcome->done && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    settle();
}

XYYColor colour(const QColor& rgb)
{
    // Expected and actual colours go through the same conversion, so their bytes compare equal.
    return XYYColor::fromDisplayRgb(rgb);
}

ScenePodModel catalogueScene(QString name, QList<XYYColor> colors, std::optional<int> presetID = std::nullopt,
                             std::optional<QString> picture = std::nullopt)
{
    // Brightness 0.6, 3500 K, speed 4 and category "test" are fixed; only the name, colours,
    // preset id and picture vary between cases.
    return ScenePodModel({.localImageName = std::move(picture), .name = std::move(name), .colors = std::move(colors), .brightness = 0.6,
                          .colorTemperature = 3500, .presetID = presetID, .category = QStringLiteral("test"),
                          .speed = 4});
}

class Library : public ::testing::Test {
protected:
    Library() { scenes.initialize(database.db()); }
    ~Library() override
    {
        // The controller goes first, so it no longer uses the grid or scenes when the device
        // manager is reset; the registry is emptied last.
        controller.reset();
        settle();
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    void writeCache(const QByteArray& text)
    {
        // This is the cache file the repository reads; tests write it before creating the
        // repository that loads it.
        QFile file(AppStoragePath::getAppDirectory() + QStringLiteral("/scene_library_cache_v1.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file closes when it goes out of scope, so the text is flushed before any later load.
        file.write(text);
    }

    ScenePodController& open()
    {
        // A second open() destroys the previous controller, so a reference returned earlier must
        // not be used after it.
        controller = std::make_unique<ScenePodController>(repository, grid(), scenes);
        controller->onInit();
        return *controller;
    }
    PairedDeviceGridController& grid()
    {
        // The grid controller is made on the first request and then shared by every controller
        // this fixture opens.
        if (!m_grid)
            m_grid = std::make_unique<PairedDeviceGridController>();
        return *m_grid;
    }

    LogCapture logs;
    TempAppDirs dirs;
    TestDatabase database{dirs};
    SceneManager scenes;
    SceneLibraryRepository repository;
    std::unique_ptr<ScenePodController> controller;

private:
    std::unique_ptr<PairedDeviceGridController> m_grid;
};

QStringList groupIdsOf(const SceneLibrarySnapshot& snapshot)
{
    QStringList ids;
    // Ids are collected in snapshot order, so comparisons also check the order of the groups.
    for (const SceneLibraryGroup& group : snapshot.groups)
        ids << group.groupId;
    return ids;
}

} // namespace

TEST_F(Library, TheCacheFileIsUsedOnlyWhenItHasGroups)
{
    // This table covers each cache case. The six local groups come back whenever the file is
    // missing, unreadable, not an object, or has no non-empty groups array, and only malformed
    // JSON logs a failure. In the mixed file, the number entry is dropped, the object without
    // group_id gives an empty id, the string scene is dropped, and sort_order 2.9 becomes 2.
    const QStringList local{"default", "extreme", "cultural", "dark", "natural", "plant"};
    const struct {
        const char* what;
        std::optional<QByteArray> file;
        QStringList groups;
        bool failureLogged;
    } cases[] = {
        {"no file", std::nullopt, local, false},
        {"malformed", QByteArray("{\"groups\": [ {"), local, true},
        {"not an object", QByteArray("[1, 2]"), local, false},
        {"no groups", QByteArray(R"({"version": "3", "groups": []})"), local, false},
        {"groups not an array", QByteArray(R"({"groups": {"a": 1}})"), local, false},
        {"mixed entries", QByteArray(R"({"version": 3, "fetched_at": "yesterday", "groups": [
             7, {"group_id": "remote", "group_name": "Remote", "sort_order": 2.9,
                 "scenes": ["x", {"name": "Aurora", "brightness": 0.5}]},
             {"scenes": 3}]})"),
         {"remote", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case removes the file first, so an earlier case's file never carries over.
        QFile::remove(AppStoragePath::getAppDirectory() + QStringLiteral("/scene_library_cache_v1.json"));
        if (c.file)
            writeCache(*c.file);
        // Clearing the log means the failure check sees only this case's load.
        logs.lines.clear();
        // A fresh repository per case avoids reusing a snapshot loaded or warmed by an earlier
        // case.
        SceneLibraryRepository fresh;
        const SceneLibrarySnapshot snapshot = await(fresh.loadCachedOrLocalSnapshot());
        EXPECT_EQ(groupIdsOf(snapshot), c.groups);
        EXPECT_EQ(logs.contains(QStringLiteral("[SceneLibraryRepository] Load cache failed: ")), c.failureLogged);
        if (c.groups == local) {
            EXPECT_EQ(snapshot.groups.first().groupName, tr(QStringLiteral("defaultScenes")));
            EXPECT_EQ(snapshot.groups.first().scenes.size(), ScenePodDataSource::defaultSceneModels().size());
            // The local groups are numbered, so the sixth ends with sort order 6.
            EXPECT_EQ(snapshot.groups.last().sortOrder, 6);
            ASSERT_TRUE(fresh.warmedSnapshot()) << "the local snapshot is kept as the warmed one";
        } else {
            EXPECT_FALSE(snapshot.version) << "a number is not a version";
            EXPECT_FALSE(snapshot.fetchedAt);
            EXPECT_EQ(snapshot.groups[0].sortOrder, 2);
            ASSERT_EQ(snapshot.groups[0].scenes.size(), 1);
            EXPECT_EQ(snapshot.groups[0].scenes[0].name(), QStringLiteral("Aurora"));
            EXPECT_FALSE(fresh.warmedSnapshot()) << "a cached snapshot is not the warmed one";
        }
    }
}

TEST_F(Library, ConcurrentWarmUpsShareOneAndYieldBetweenGroups)
{
    // Two warm-ups started together share one run. Neither is done right after starting, because
    // one group is built per event-loop turn, and two settles (20 rounds) are enough for six
    // groups. The completion is logged once.
    auto first = runTask(repository.warmUpLocalSnapshotInBackground());
    auto second = runTask(repository.warmUpLocalSnapshotInBackground());
    EXPECT_TRUE(repository.isWarmingUp());
    EXPECT_FALSE(first->done) << "one group per event-loop turn";
    settle();
    settle();
    EXPECT_TRUE(first->done && second->done);
    EXPECT_FALSE(repository.isWarmingUp());
    ASSERT_TRUE(repository.warmedSnapshot());
    EXPECT_EQ(repository.warmedSnapshot()->groups.size(), 6);
    EXPECT_EQ(logs.count(QStringLiteral("[SceneLibraryRepository] Warmup local snapshot done, groups=6")), 1);

    auto again = runTask(repository.warmUpLocalSnapshotInBackground());
    // Once a snapshot is warmed, a new warm-up finishes without waiting.
    EXPECT_TRUE(again->done) << "a warmed snapshot completes at once";
}

TEST_F(Library, OpeningBeforeTheWarmUpShowsDefaultFirstAndAfterItAllAtOnce)
{
    ScenePodController& before = open();
    QStringList order;
    // The first time each group is seen loaded, it is appended, which records the order in which
    // groups arrive.
    QObject::connect(&before, &ScenePodController::groupsChanged, [&] {
        for (const QString& id : ScenePodController::groupIds()) {
            if (before.isGroupLoaded(id) && !order.contains(id))
                order << id;
        }
    });
    EXPECT_TRUE(before.isLoading());
    settle();
    EXPECT_FALSE(before.isLoading());
    EXPECT_EQ(order, (QStringList{"default", "extreme", "cultural", "dark", "natural", "plant"}));
    // The expected total is the default scenes plus every scene pod list.
    EXPECT_EQ(before.allScenes().size(), [] {
        qsizetype n = ScenePodDataSource::defaultSceneModels().size();
        for (const auto& list : ScenePodDataSource::scenePods())
            n += list.size();
        return n;
    }());

    // Warming the same repository means the next controller finds the snapshot ready; open() also
    // destroys `before`.
    auto warming = runTask(repository.warmUpLocalSnapshotInBackground());
    settle();
    ASSERT_TRUE(warming->done);
    ScenePodController& after = open();
    QSignalSpy changes(&after, &ScenePodController::groupsChanged);
    settle();
    EXPECT_EQ(changes.count(), 1) << "all six groups in one step";
    for (const QString& id : ScenePodController::groupIds())
        EXPECT_TRUE(after.isGroupLoaded(id)) << id.toStdString();
    EXPECT_FALSE(after.isLoading());
}

TEST_F(Library, CatalogueColoursBecomeAPresetOrAFiveColourGradient)
{
    // The rules: preset mode only with a preset id and exactly one colour. Otherwise a five-colour
    // gradient, padding with the last colour (a,b,c → a,b,c,c,c) or keeping the first five; no
    // colours stays empty.
    const XYYColor a = colour(QColor(255, 0, 0)), b = colour(QColor(0, 255, 0)), c = colour(QColor(0, 0, 255));
    // Lists are compared by each colour's four wire bytes.
    const auto wire = [](const QList<XYYColor>& colors) {
        QList<std::array<std::uint8_t, 4>> bytes;
        for (const XYYColor& color : colors)
            bytes.append(color.toBluetoothBytes());
        return bytes;
    };
    const struct {
        const char* what;
        ScenePodModel scene;
        bool preset;
        QList<XYYColor> colors;
    } cases[] = {
        {"preset id and one colour", catalogueScene("P", {a}, 3), true, {a}},
        {"preset id and three colours", catalogueScene("G", {a, b, c}, 3), false, {a, b, c, c, c}},
        {"one colour without a preset id", catalogueScene("O", {b}), false, {b, b, b, b, b}},
        {"seven colours", catalogueScene("S", {a, b, c, a, b, c, a}), false, {a, b, c, a, b}},
        {"no colours", catalogueScene("N", {}), false, {}},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(ScenePodController::_shouldUsePresetSceneMode(t.scene), t.preset) << t.what;
        EXPECT_EQ(wire(ScenePodController::_normalizedColors(t.scene)), wire(t.colors)) << t.what;
    }
}

namespace {

class Selection : public HomeSceneSelection {
public:
    // Records the id of each selected scene, so the test can check what the home list was asked to
    // show.
    void selectScene(std::shared_ptr<SceneViewModel> viewModel) override { selected << viewModel->scene().id(); }
    QList<int> selected;
};

} // namespace

TEST_F(Library, AddingTwiceQuicklyMakesOneSceneAndReturnsHome)
{
    auto navigator = std::make_shared<AppNavigator>(
        QList<RoutePage>{{QStringLiteral("/"), {}, nullptr}, {QStringLiteral("/scene-pod"), {}, nullptr}},
        std::vector<NavigatorObserver*>{});
    ServiceRegistry::instance().put<AppNavigator>(navigator);
    auto selection = std::make_shared<Selection>();
    ServiceRegistry::instance().put<HomeSceneSelection>(selection);
    // The stack holds "/" under "/scene-pod", so returning home pops to "/".
    ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/")));
    ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/scene-pod")));
    ASSERT_EQ(navigator->currentRoute(), QStringLiteral("/scene-pod"));
    ScenePodController& library = open();
    settle();

    const XYYColor a = colour(QColor(255, 80, 0)), b = colour(QColor(0, 80, 255)), c = colour(QColor(80, 0, 255));
    // With a picture, so that the first add is still making its thumbnail.
    const std::optional<QString> picture = ScenePodDataSource::defaultSceneModels().first().localImageName();
    auto adding = runTask(library.addSceneToHome(catalogueScene("Three", {a, b, c}, 3, picture)));
    auto again = runTask(library.addSceneToHome(catalogueScene("Three", {a, b, c}, 3, picture)));
    // The first add is still running when the second starts, so the second is ignored and logged
    // once.
    EXPECT_TRUE(library.isAddingScene());
    finish(adding);
    finish(again);
    ASSERT_TRUE(adding->done && !adding->error);
    ASSERT_TRUE(again->done);
    ASSERT_EQ(scenes.scenes().size(), 1);
    const SceneModel added = scenes.scenes().first();
    EXPECT_EQ(added.type(), SceneType::gradient);
    // Three colours with a preset id give a gradient padded to five points.
    EXPECT_EQ(added.colorDataList().size(), 5);
    EXPECT_EQ(logs.count(QStringLiteral("addSceneToHome ignored: adding scene in progress")), 1);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    EXPECT_EQ(selection->selected, QList<int>{added.id()});
    EXPECT_FALSE(library.isAddingScene());

    // One colour with a preset id: a preset; without a home list only logged.
    ServiceRegistry::instance().remove<HomeSceneSelection>();
    auto preset = runTask(library.addSceneToHome(catalogueScene("One", {a}, 4)));
    finish(preset);
    ASSERT_TRUE(preset->done && !preset->error);
    EXPECT_EQ(scenes.scenes().last().type(), SceneType::preset);
    EXPECT_EQ(scenes.scenes().last().presetID(), 4);
    EXPECT_TRUE(logs.contains(QStringLiteral("选中场景失败: ")));
}

TEST_F(Library, OnlyBundledPicturesBecomeThumbnailsAndTheirCopiesAreRemoved)
{
    ScenePodController& library = open();
    settle();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const ScenePodModel& bundled = ScenePodDataSource::defaultSceneModels().first();
    ASSERT_TRUE(bundled.localImageName());
    // This path leaves the bundled pictures, so no thumbnail is made; the scene is still added.
    ScenePodFields outside{.localImageName = QStringLiteral("../../etc/passwd"), .name = QStringLiteral("Outside"),
                           .colors = {colour(Qt::red)}};
    for (const ScenePodModel& scene : {bundled, ScenePodModel(outside)}) {
        auto adding = runTask(library.addSceneToHome(scene));
        finish(adding);
        ASSERT_TRUE(adding->done && !adding->error) << scene.name().toStdString();
    }
    ASSERT_EQ(scenes.scenes().size(), 2);
    EXPECT_TRUE(scenes.getSceneThumbnail(scenes.scenes()[0].id())) << "made from the bundled picture";
    EXPECT_FALSE(scenes.getSceneThumbnail(scenes.scenes()[1].id()));
    EXPECT_TRUE(logs.contains(QStringLiteral("创建临时文件失败: ")));
    // No scene_pod_* copy may remain in the cache directory after either add.
    EXPECT_TRUE(QDir(cache).entryList({QStringLiteral("scene_pod_*")}, QDir::Files).isEmpty()) << "copies removed";
}

namespace {

std::vector<SimulatedLightProfile> stripProfiles()
{
    std::vector<SimulatedLightProfile> list;
    // Profiles 1, 4 and 7 give the three lights.
    for (int index : {1, 4, 7})
        list.push_back(SimulatedLightProfile::forIndex(index));
    return list;
}

class GalleryOnSimulatedLights : public Library {
protected:
    GalleryOnSimulatedLights() : lights(stripProfiles())
    {
        BleDeviceScenes::install();
        DeviceManager::resetForTesting();
        // The device manager starts over the same database as the scenes, and the task is run
        // before any device is added.
        auto initializing = DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database.db())));
        runTask(std::move(initializing));
        settle();
        for (std::size_t i = 0; i < 3; ++i) {
            BleDevice* device = lights.take(i);
            // Five colour points let a light hold the whole five-colour gradient that the test
            // reads up to colors[4].
            device->setDeviceInfo(DeviceInfo{.colorPoints = 5});
            auto adding = DeviceManager::instance().addDevice(device);
            runTask(std::move(adding));
            settle();
            // Marking each device ready at the manual clock's time lets previews be sent to it.
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
            // The raw pointers are kept for the abilities calls and the preview checks.
            devices[i] = device;
        }
    }
    ~GalleryOnSimulatedLights() override
    {
        // The controller goes before the device manager, because it still refers to the devices.
        controller.reset();
        settle();
        // The lights go before the radio they talk over.
        DeviceManager::resetForTesting();
        settle();
    }

    void flush()
    {
        settle();
        // Advancing the manual clock by 500 ms between settles lets work scheduled on that clock
        // come due without real time passing.
        clock.advance(500ms);
        settle();
    }
    // This is the state last reported by simulated light i.
    const SimulatedLight::State& shown(int i) const { return lights.lights[std::size_t(i)]->state(); }

    ManualClock clock;
    SimulatedLightSet lights;
    std::array<BleDevice*, 3> devices{};
};

} // namespace

TEST_F(GalleryOnSimulatedLights, CardsPreviewOnEveryLightAndClosingReturnsToBeforeTheGallery)
{
    // The lights get three distinct states (manual colours, 3000 K, off); the snapshot in before
    // is what restoring must bring back.
    BleDeviceAbilities::applyManualColors(*devices[0], {colour(QColor(255, 40, 0)), colour(QColor(0, 200, 80))});
    BleDeviceAbilities::applyManualTemperature(*devices[1], 3000);
    auto switching = runTask(BleDeviceAbilities::switchPowerOnOff(*devices[2], false));
    flush();
    const auto before = std::array{shown(0), shown(1), shown(2)};

    ScenePodController& library = open();
    settle();
    const ScenePodModel first = catalogueScene("First", {colour(QColor(255, 0, 0)), colour(QColor(0, 0, 255))});
    const ScenePodModel second = catalogueScene("Second", {colour(QColor(0, 255, 0))}, 2);
    library.setSceneToPreview(first);
    flush();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shown(i).scenePlaying) << i;
        EXPECT_EQ(shown(i).sceneId, -1) << "a gradient, light " << i;
        // Two colours padded to five leave the blue at index 4.
        EXPECT_EQ(shown(i).colors[4], colour(QColor(0, 0, 255)).toBluetoothBytes()) << i;
    }
    // A page change previews the next card (a preset).
    library.setSceneToPreview(second);
    flush();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown(i).sceneId, 2) << i;

    // Restoring must return each light to the state it had before the preview, including the light
    // that was off.
    library.restoreDeviceStates();
    flush();
    EXPECT_EQ(shown(0).mode, 2);
    EXPECT_FALSE(shown(0).scenePlaying);
    // Its colours as it showed them: the red lies outside the gamut.
    EXPECT_EQ(shown(0).colors, before[0].colors);
    EXPECT_EQ(shown(1).mode, 1);
    EXPECT_EQ(shown(1).kelvin, 3000);
    EXPECT_FALSE(shown(1).scenePlaying);
    EXPECT_FALSE(shown(2).power) << "off before the gallery, off after it";
    EXPECT_EQ(shown(1).power, before[1].power);
}
