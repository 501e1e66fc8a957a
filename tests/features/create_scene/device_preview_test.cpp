// Live previews on three simulated lights through the real adapter: the
// lights' record, the preview of an unsaved palette on the selected lights,
// and the way back, all read from what the simulated lights show.
#include "core/ble/ble_device_abilities.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_view_model.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/create_scene_qml.h"
#include "features/create_scene/device_preview_service.h"
#include "features/create_scene/scene_creation_binding.h"
#include "features/create_scene/scene_creation_controller.h"
#include "features/create_scene/scene_save_service.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/home_scene_selection.h"
#include "l10n/l10n_qml.h"
#include "l10n/translations_startup.h"
#include "l10n/translator.h"
#include "route/app_navigator.h"
#include "route/route_binding_scope.h"
#include "shared/widgets/widgets_qml.h"
#include "support/async_test_support.h"
#include "support/eventually.h"
#include "support/locale_guard.h"
#include "support/locale_support.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/quick_test_support.h"
#include "support/simulated_light_set.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QPointer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QImage>

#include <array>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

using Wire = std::array<std::uint8_t, 4>;

std::vector<SimulatedLightProfile> profiles()
{
    std::vector<SimulatedLightProfile> list;
    for (int index : {1, 4, 7}) // strips with five colour points
        list.push_back(SimulatedLightProfile::forIndex(index));
    return list;
}

// Converts a display colour to the four bytes a simulated light reports, so expectations compare
// the bytes on the wire rather than colours.
Wire wire(const QColor& color)
{
    return XYYColor::fromDisplayRgb(color).toBluetoothBytes();
}

// Fixture with three simulated five-point lights. They are added to a freshly reset device manager
// backed by a database in the temporary app folder, and each is marked ready in the connection
// store at the manual clock's time. `devices` keeps raw pointers to the app-side devices, while
// `lights.lights` holds the simulated ends whose `state()` the tests read.
class PreviewOnSimulatedLights : public ::testing::Test {
protected:
    PreviewOnSimulatedLights() : lights(profiles())
    {
        BleDeviceScenes::install();
        DeviceManager::resetForTesting();
        // The database file lives in the temporary app-data folder, so every test starts with no
        // stored devices or scenes.
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
        run(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(*database))));
        for (std::size_t i = 0; i < 3; ++i) {
            BleDevice* device = lights.take(i);
            device->setDeviceInfo(DeviceInfo{.colorPoints = 5});
            run(DeviceManager::instance().addDevice(device));
            // Only lights in the ready phase are written to. The last test moves one light to
            // connecting and it receives no frames.
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
            devices[i] = device;
        }
    }
    // The reset is settled before the service registry is cleared, so deferred deletions posted by
    // the manager run while the services they may reach are still registered.
    ~PreviewOnSimulatedLights() override
    {
        // The lights go before the radio they talk over.
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    static void settle() { test::deliverPostedEvents({.rounds = 10, .deferredDeletes = true}); }
    template <typename T>
    static void run(QCoro::Task<T> task)
    {
        // Drives the coroutine to completion and then delivers what it posted. A failed ASSERT in
        // this void helper returns only from the helper, so the calling test keeps running.
        auto outcome = test::runTask(std::move(task));
        settle();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }
    // Lets every throttle send and every reply come back.
    void flush()
    {
        // The first settle queues pending sends before the clock moves. Advancing 500 ms releases
        // the throttled ones, and the second settle delivers them and the lights' replies.
        settle();
        clock.advance(500ms);
        settle();
    }

    // Reads what the simulated light itself displays, not the app's model of the device.
    const SimulatedLight::State& shown(int i) const { return lights.lights[std::size_t(i)]->state(); }
    QString id(int i) const { return devices[std::size_t(i)]->id(); }

    // What the lights show before any preview: colours on the first, a
    // stored scene on the second (switched off), a white on the third.
    void startingStates()
    {
        // The first light gets two manual colours at 0.6 brightness (simulated mode 2). The second
        // plays the stored scene and is then switched off. The third gets a 2700 K white at 0.8
        // (mode 1). The asserts check the simulated lights after the flush.
        BleDeviceAbilities::applyManualColors(*devices[0], {XYYColor::fromDisplayRgb(QColor(255, 40, 0)),
                                                            XYYColor::fromDisplayRgb(QColor(0, 200, 80))});
        devices[0]->setBrightness(0.6);
        BleDeviceScenes::bindScene(*devices[1], stored.get());
        run(BleDeviceAbilities::switchPowerOnOff(*devices[1], false));
        BleDeviceAbilities::applyManualTemperature(*devices[2], 2700);
        devices[2]->setBrightness(0.8);
        // Without this flush the throttled commands would not have reached the lights, and the
        // asserts below would read the lights' earlier state.
        flush();
        ASSERT_EQ(shown(0).mode, 2);
        ASSERT_FALSE(shown(0).scenePlaying);
        ASSERT_TRUE(shown(1).scenePlaying);
        ASSERT_FALSE(shown(1).power);
        ASSERT_EQ(shown(2).mode, 1);
        ASSERT_EQ(shown(2).kelvin, 2700);
    }

    test::TempAppDirs dirs;
    ManualClock clock;
    test::LogCapture logs;
    test::SimulatedLightSet lights;
    std::unique_ptr<AppDatabase> database;
    std::array<BleDevice*, 3> devices{};
    // Two colours, used as the unsaved palette in most tests.
    const QList<QColor> palette{QColor(255, 0, 0), QColor(0, 0, 255)};
    // A gradient scene with id 140, five colours, speed 4 and brightness 0.5. It is bound to the
    // second light so a restore can be checked against its speed and colours.
    std::shared_ptr<SceneViewModel> stored = std::make_shared<SceneViewModel>(SceneModel(
        {.id = 140,
         .name = QStringLiteral("Dusk"),
         .colorDataList = ColorListExtension::toXyyColorDataList(
             {QColor(255, 120, 0), QColor(200, 0, 120), QColor(80, 0, 200), QColor(0, 80, 200), QColor(0, 200, 200)}),
         .brightness = 0.5,
         .speed = 4,
         .type = SceneType::gradient}));
};

} // namespace

TEST_F(PreviewOnSimulatedLights, APreviewIsUndoneOnEveryLight)
{
    startingStates();
    // The simulated states are copied before the preview, so the colours can be compared after the
    // restore.
    const auto before = std::array{shown(0), shown(1), shown(2)};
    PairedDeviceGridController grid;
    DevicePreviewService preview(grid);
    // The record has to be taken before the preview starts, because `restoreDeviceStates` returns
    // each light to what was saved here.
    preview.saveDeviceStates();

    // The arguments are the palette, the ids of all three lights, speed 9 and brightness 0.7.
    preview.configureScenePreview(palette, {id(0), id(1), id(2)}, 9, 0.7);
    flush();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(shown(i).scenePlaying);
        // The app only marks a light on; whether it lights up is the light's.
        EXPECT_TRUE(devices[std::size_t(i)]->powerOnOff());
        EXPECT_EQ(shown(i).sceneSpeed, 9);
        // Two colours play as a five-colour gradient: the second repeated.
        EXPECT_EQ(shown(i).colors[0], wire(palette[0]));
        // With two colours, slot 0 gets the first colour and slots 1 to 4 all get the second.
        for (std::size_t k = 1; k < 5; ++k)
            EXPECT_EQ(shown(i).colors[k], wire(palette[1])) << k;
        // Each light's bound scene is replaced by the preview scene, marked by
        // `SceneModel::kPreviewId`.
        EXPECT_EQ(devices[std::size_t(i)]->sceneViewModel()->scene().id(), SceneModel::kPreviewId);
    }
    // The new brightness goes to every light in the preview. A tolerance of 0.01 allows for the
    // wire's rounding.
    preview.setBrightness(0.3);
    flush();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(shown(i).brightness, 0.3, 0.01) << i;

    // Returns each light to the record taken by `saveDeviceStates`, with power, mode, scene and
    // brightness per light.
    preview.restoreDeviceStates();
    flush();
    // Colours and brightness come back on the first light, in colour mode:
    // its red as it showed it, outside the gamut.
    EXPECT_EQ(shown(0).mode, 2);
    EXPECT_FALSE(shown(0).scenePlaying);
    EXPECT_EQ(shown(0).colors, before[0].colors);
    EXPECT_NEAR(shown(0).brightness, 0.6, 0.01);
    EXPECT_TRUE(shown(0).power);
    // The second plays its stored scene again and ends off.
    EXPECT_EQ(devices[1]->sceneViewModel(), stored.get());
    EXPECT_TRUE(shown(1).scenePlaying);
    EXPECT_EQ(shown(1).colors, before[1].colors);
    EXPECT_EQ(shown(1).sceneSpeed, 4);
    EXPECT_FALSE(shown(1).power);
    // The third is back on its white.
    EXPECT_EQ(shown(2).mode, 1);
    EXPECT_EQ(shown(2).kelvin, 2700);
    EXPECT_FALSE(shown(2).scenePlaying);
    EXPECT_NEAR(shown(2).brightness, 0.8, 0.01);
    EXPECT_TRUE(shown(2).power);
    EXPECT_EQ(devices[2]->lightMode(), LightMode::temperature);
    EXPECT_TRUE(logs.contains(QStringLiteral("DevicePreviewService: 设备状态已恢复")));
}

// A restore gives each light back what it showed, in the light's own
// units where the record came from its reply: a colour outside the gamut
// as the light reported it (the app draws it pulled in), a two-byte
// brightness as its raw value, also when a colour report's coarser byte
// reads it as 0; and a scene the user dimmed comes back with its scene and
// the brightness it had, not the scene's own. Each once drifted: 25 39 33 19
// came back as 28 38 33 05, 00 1d as 00 1c, 00 0a as 00 01, and a dimmed
// scene at the scene's full brightness.
TEST_F(PreviewOnSimulatedLights, ALightGetsBackWhatItReportedAndADimmedSceneStaysDimmed)
{
    // Each light first gets `BrightnessCommand(0, true)`, the same call light 2 uses below when it
    // is read again. After the flush the first light must report two-byte brightness support.
    for (BleDevice* device : devices)
        run(device->sendCommand(BrightnessCommand(0, true)));
    flush();
    ASSERT_TRUE(devices[0]->capabilities()->supports2ByteBrightness());
    // Light 1: the layout editor's identification colour, outside the gamut,
    // at a low brightness.
    const BleXyColor outside{0x2539 / 65535.0, 0x3319 / 65535.0};
    run(devices[0]->sendCommand(ColorCommand(std::vector<BleXyColor>(5, outside))));
    // Brightness in ten-thousandths: 29 / 10000 goes out as 00 1d, because 0x1d is 29.
    run(devices[0]->sendCommand(BrightnessCommand(29 / 10000.0, false, true)));
    // Light 2: a stored gradient scene dimmed to the bottom of the range;
    // then read again, as after a reconnection.
    BleDeviceScenes::bindScene(*devices[1], stored.get());
    flush();
    // Dims the scene to 10 / 10000, which is 00 0a on the wire. The brightness and colour commands
    // with `true` that follow are the re-read.
    run(devices[1]->sendCommand(BrightnessCommand(10 / 10000.0, false, true)));
    run(devices[1]->sendCommand(BrightnessCommand(0, true)));
    run(devices[1]->sendCommand(ColorCommand({}, true)));
    // Light 3: a preset scene dimmed by a drag.
    SceneViewModel preset(SceneModel({.id = 150, .name = QStringLiteral("Inject Energy"),
                                      .colorDataList = ColorListExtension::toXyyColorDataList({QColor(140, 209, 225)}),
                                      .brightness = 1.0, .type = SceneType::preset, .presetID = 1}));
    BleDeviceScenes::bindScene(*devices[2], &preset);
    flush();
    devices[2]->setBrightness(0.395);
    flush();
    ASSERT_EQ(shown(0).colors[0], (Wire{0x25, 0x39, 0x33, 0x19}));
    // The custom gradient reports scene id -1, while the preset bound to light 3 reports its
    // preset id 1.
    ASSERT_EQ(shown(1).sceneId, -1);
    ASSERT_TRUE(shown(1).scenePlaying);
    ASSERT_EQ(shown(2).sceneId, 1);
    const auto before = std::array{shown(0), shown(1), shown(2)};

    // Every frame each light takes from here on.
    std::array<std::vector<std::pair<CommandType, QByteArray>>, 3> frames;
    for (std::size_t i = 0; i < 3; ++i)
        QObject::connect(lights.lights[i], &SimulatedLight::frameReceived, lights.lights[i],
                         [&frames, i](CommandType type, const QByteArray& payload) { frames[i].emplace_back(type, payload); });
    PairedDeviceGridController grid;
    DevicePreviewService preview(grid);
    preview.saveDeviceStates();
    preview.configureScenePreview(palette, {id(0), id(1), id(2)}, 9, 0.7);
    flush();
    preview.restoreDeviceStates();
    flush();

    // Walks a light's frames from the newest back and returns the payload of the latest frame of
    // that type as spaced hex, or an empty array if none was sent.
    const auto last = [&frames](std::size_t i, CommandType type) {
        for (auto it = frames[i].rbegin(); it != frames[i].rend(); ++it) {
            if (it->first == type)
                return it->second.toHex(' ');
        }
        return QByteArray();
    };
    EXPECT_EQ(shown(0).colors, before[0].colors);
    // Five copies of the out-of-gamut colour, byte for byte as the light reported it before the
    // preview.
    EXPECT_EQ(last(0, CommandType::color), QByteArray("25 39 33 19 25 39 33 19 25 39 33 19 25 39 33 19 25 39 33 19"));
    EXPECT_EQ(last(0, CommandType::brightness), QByteArray("00 1d"));

    EXPECT_EQ(devices[1]->sceneViewModel(), stored.get());
    EXPECT_TRUE(shown(1).scenePlaying);
    EXPECT_EQ(shown(1).colors, before[1].colors);
    // The brightness frame comes after the scene frames, so the restored scene does not bring back
    // its own brightness over the dimmed one.
    EXPECT_EQ(frames[1].back().first, CommandType::brightness) << "the brightness after the scene";
    EXPECT_EQ(last(1, CommandType::brightness), QByteArray("00 0a"));
    // 0x000a is 10, and 10 / 10000 gives the 0.001 held on the device.
    EXPECT_DOUBLE_EQ(devices[1]->brightness(), 0.001);

    EXPECT_EQ(devices[2]->sceneViewModel(), &preset);
    EXPECT_EQ(shown(2).sceneId, 1);
    EXPECT_TRUE(shown(2).scenePlaying);
    EXPECT_EQ(last(2, CommandType::presetScene), QByteArray("fe 01"));
    EXPECT_EQ(frames[2].back().first, CommandType::brightness) << "the brightness after the scene";
    // 0.395 × 10000 = 3950 = 0x0f6e, the payload expected here.
    EXPECT_EQ(last(2, CommandType::brightness), QByteArray("0f 6e"));
    EXPECT_DOUBLE_EQ(shown(2).brightness, 0.395);
    EXPECT_DOUBLE_EQ(devices[2]->brightness(), 0.395) << "the scene's write, answered later, keeps it";
}

TEST_F(PreviewOnSimulatedLights, SelectionSwitchesLightsOffAndBackToThePreview)
{
    startingStates();
    PairedDeviceGridController grid;
    DevicePreviewService preview(grid);
    preview.saveDeviceStates();

    // Only the first and third lights are selected, at speed 5. The second, left out, is switched
    // off.
    preview.configureScenePreview(palette, {id(0), id(2)}, 5, 0.7);
    flush();
    EXPECT_FALSE(shown(1).power) << "not selected: switched off";
    EXPECT_TRUE(shown(0).scenePlaying && shown(2).scenePlaying);

    // Switches off one of the selected lights. It is not removed from the preview.
    preview.turnOffDevice(id(2));
    flush();
    EXPECT_FALSE(shown(2).power);

    const QList<QColor> changed{QColor(0, 255, 0)};
    // Applies a one-colour palette to the switched-off light at speed 11 and brightness 0.5. That
    // light comes back on, and every colour slot holds the single colour.
    preview.applySceneToDevice(changed, id(2), 11, 0.5);
    flush();
    EXPECT_TRUE(devices[2]->powerOnOff());
    EXPECT_TRUE(shown(2).scenePlaying);
    EXPECT_EQ(shown(2).sceneSpeed, 11);
    EXPECT_NEAR(shown(2).brightness, 0.5, 0.01);
    for (const Wire& color : shown(2).colors)
        EXPECT_EQ(color, wire(changed[0]));

    // After a save: the selected lights keep the preview, the others return.
    preview.restoreUnselectedDevices({id(0), id(2)});
    flush();
    EXPECT_EQ(devices[1]->sceneViewModel(), stored.get());
    EXPECT_FALSE(shown(1).power);
    EXPECT_EQ(devices[0]->sceneViewModel()->scene().id(), SceneModel::kPreviewId);
    EXPECT_EQ(devices[2]->sceneViewModel()->scene().id(), SceneModel::kPreviewId);
    EXPECT_TRUE(shown(0).scenePlaying && shown(2).scenePlaying);
    EXPECT_TRUE(logs.contains(QStringLiteral("DevicePreviewService: 已恢复未参与场景的设备状态: ") + id(1)));
}

TEST_F(PreviewOnSimulatedLights, NothingChangesWithoutAPaletteALightOrAKnownId)
{
    startingStates();
    PairedDeviceGridController grid;
    DevicePreviewService preview(grid);
    preview.saveDeviceStates();
    // Counts every frame per light. None of the calls below may send anything.
    std::array<int, 3> frames{};
    for (int i = 0; i < 3; ++i)
        QObject::connect(lights.lights[std::size_t(i)], &SimulatedLight::frameReceived, lights.lights[std::size_t(i)],
                         [&frames, i] { ++frames[std::size_t(i)]; });

    // An empty palette, an empty palette for one light, an id no device has, and switching off
    // that id. None of these sends a frame, and the empty palette is logged.
    preview.configureScenePreview({}, {id(0), id(1), id(2)}, 5, 0.7);
    preview.applySceneToDevice({}, id(0), 5, 0.7);
    preview.applySceneToDevice(palette, QStringLiteral("02:51:5F:00:FF:FF"), 5, 0.7);
    preview.turnOffDevice(QStringLiteral("02:51:5F:00:FF:FF"));
    // Every light is listed, so no light counts as unselected and nothing is restored.
    preview.restoreUnselectedDevices({id(0), id(1), id(2)});
    flush();
    EXPECT_EQ(frames, (std::array<int, 3>{})) << "no frame reached any light";
    EXPECT_TRUE(logs.contains(QStringLiteral("DevicePreviewService: 颜色数据为空，无法配置预览")));

    // A light out of reach is neither previewed nor switched off.
    DeviceConnectionStore::instance().updateModel(
        devices[0], DeviceConnectionModel{id(0), DeviceConnectionPhase::connecting, std::nullopt, clock.now(),
                                          std::nullopt});
    // Only the second light is selected. The third is unselected and switched off, which is why it
    // also receives frames.
    preview.configureScenePreview(palette, {id(1)}, 5, 0.7);
    preview.turnOffDevice(id(0));
    flush();
    EXPECT_EQ(frames[0], 0);
    EXPECT_GT(frames[1], 0);
    EXPECT_GT(frames[2], 0);
}

// ---- the creation page's controller on the same lights ------------------------------

namespace {

// Records the id of each scene passed to `selectScene`, in order, so a test can check which scene
// a save selected.
class Selection : public HomeSceneSelection {
public:
    void selectScene(std::shared_ptr<SceneViewModel> viewModel) override { selected << viewModel->scene().id(); }
    QList<int> selected;
};

// Adds a scene manager on the same database and a save service. It registers a navigator whose
// stack is "/" then "/finish-create-scene", so a save's pop lands on "/". It also registers the
// selection recorder and writes a 64×64 photo for thumbnails.
class CreationOnSimulatedLights : public PreviewOnSimulatedLights {
protected:
    CreationOnSimulatedLights()
    {
        scenes.initialize(*database);
        ServiceRegistry::instance().put<AppNavigator>(navigator);
        ServiceRegistry::instance().put<HomeSceneSelection>(selection);
        navigator->pushNamed(QStringLiteral("/"));
        navigator->pushNamed(QStringLiteral("/finish-create-scene"));
        QImage photo(64, 64, QImage::Format_RGB32);
        photo.fill(QColor(200, 80, 20));
        photo.save(photoFile);
    }
    std::unique_ptr<SceneCreationController> open(SceneCreationArguments arguments)
    {
        // Each call builds a new controller over the fixture's grid and save service.
        return std::make_unique<SceneCreationController>(grid, saveService, std::move(arguments));
    }
    // Waits for the save itself (its thumbnail is made on a worker thread).
    template <typename T>
    void finish(const std::shared_ptr<test::TaskResult<T>>& outcome)
    {
        // Waits up to 30 s, blocking at most 50 ms per round for new events, because the thumbnail
        // is made on a worker thread and only posts back. The settle then delivers what the
        // finished save posted.
        QDeadlineTimer limit(30000);
        while (!outcome->done && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settle();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }

    SceneManager scenes;
    SceneSaveService saveService{scenes};
    PairedDeviceGridController grid;
    std::shared_ptr<AppNavigator> navigator = std::make_shared<AppNavigator>(
        QList<RoutePage>{{QStringLiteral("/"), {}, nullptr}, {QStringLiteral("/finish-create-scene"), {}, nullptr}},
        std::vector<NavigatorObserver*>{});
    std::shared_ptr<Selection> selection = std::make_shared<Selection>();
    QString photoFile = dirs.appDataDir() + QStringLiteral("/photo.png");
    const QList<QColor> five{QColor(255, 0, 0), QColor(255, 140, 0), QColor(0, 200, 80), QColor(0, 80, 255),
                             QColor(160, 0, 255)};
};

} // namespace

TEST_F(CreationOnSimulatedLights, ThePaletteShowsOnTheChosenLightsAndOneSaveStoresThem)
{
    startingStates();
    // Creates a new scene with all five colours and 3200 K. This temperature is expected back on
    // the saved scene.
    auto controller = open({.imageFile = photoFile, .colors = five, .colorTemperature = 3200});
    EXPECT_FALSE(controller->isEditMode());
    EXPECT_EQ(controller->pageTitle(), quorvel::tr(QStringLiteral("createScene")));
    // A new scene starts with every light selected.
    EXPECT_EQ(controller->selectedDeviceIds().size(), 3) << "every light to start with";
    controller->configureScene();
    flush();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shown(i).scenePlaying) << i;
        EXPECT_EQ(shown(i).colors[0], wire(five[0])) << i;
        // Speed 9 is the starting speed for a new scene.
        EXPECT_EQ(shown(i).sceneSpeed, 9) << i;
    }

    // Deselecting switches a light off, reselecting previews it again.
    controller->toggleDeviceSelection(id(1), false);
    flush();
    EXPECT_FALSE(shown(1).power);
    controller->toggleDeviceSelection(id(1), true);
    flush();
    EXPECT_TRUE(devices[1]->powerOnOff());
    EXPECT_TRUE(shown(1).scenePlaying);

    // The value is a percentage: 40 reaches the lights as 0.4.
    controller->updateBrightness(40);
    flush();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(shown(i).brightness, 0.4, 0.01) << i;

    // Two taps: one scene, every light chosen → no list of lights.
    auto first = test::runTask(controller->saveScene());
    auto second = test::runTask(controller->saveScene());
    EXPECT_TRUE(controller->isSaving());
    finish(first);
    finish(second);
    ASSERT_EQ(scenes.scenes().size(), 1);
    const SceneModel saved = scenes.scenes().first();
    // When every light is chosen, the scene stores no list of lights at all.
    EXPECT_FALSE(saved.activeDeviceIds().has_value());
    EXPECT_EQ(saved.colorTemperature(), 3200);
    EXPECT_NEAR(saved.brightness(), 0.4, 1e-9);
    EXPECT_TRUE(scenes.getSceneThumbnail(saved.id())) << "from the photo";
    EXPECT_TRUE(controller->hasSaved());
    // The saved scene is handed to the home selection, and the navigator has gone back to "/".
    EXPECT_EQ(selection->selected, QList<int>{saved.id()});
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[CreateSceneTrace] save new scene name=")));
}

TEST_F(CreationOnSimulatedLights, EditingStoresTheChosenLightsAndLeavingWithoutSavingRestoresAll)
{
    startingStates();
    const auto before = std::array{shown(0), shown(1), shown(2)};
    // Stores a base scene through the save service, so the controller below can open it in edit
    // mode.
    auto creating = test::runTask(saveService.createScene({.name = QStringLiteral("Base"), .colors = five}));
    finish(creating);
    const SceneModel base = scenes.scenes().first();

    // Leaving without a save returns every light.
    auto leaving = open({.scene = base});
    leaving->configureScene();
    flush();
    ASSERT_TRUE(shown(2).scenePlaying);
    // Closing without a save returns every light. The third light gets its white back, and the
    // first light gets its colours and is no longer playing a scene.
    leaving->onClose();
    flush();
    EXPECT_EQ(shown(2).mode, 1);
    EXPECT_EQ(shown(2).kelvin, before[2].kelvin);
    EXPECT_FALSE(shown(0).scenePlaying);
    EXPECT_EQ(shown(0).colors, before[0].colors);
    EXPECT_FALSE(leaving->hasSaved());

    auto editing = open({.scene = base});
    EXPECT_TRUE(editing->isEditMode());
    EXPECT_EQ(editing->buttonText(), quorvel::tr(QStringLiteral("saveChanges")));
    EXPECT_EQ(editing->colors().size(), 5);
    editing->configureScene();
    flush();

    // No light chosen: the toast, nothing written.
    for (int i = 0; i < 3; ++i)
        editing->toggleDeviceSelection(id(i), false);
    auto refused = test::runTask(editing->saveScene());
    finish(refused);
    EXPECT_TRUE(logs.contains(quorvel::tr(QStringLiteral("at_least_one_light_required"))));
    EXPECT_FALSE(editing->hasSaved());
    EXPECT_FALSE(scenes.scenes().first().activeDeviceIds().has_value());

    editing->toggleDeviceSelection(id(0), true);
    editing->toggleDeviceSelection(id(2), true);
    // Surrounding spaces are trimmed, so the name is saved as "Evening".
    editing->setSceneName(QStringLiteral("  Evening  "));
    auto saving = test::runTask(editing->saveScene());
    finish(saving);
    flush();
    const SceneModel updated = scenes.scenes().first();
    EXPECT_EQ(updated.id(), base.id());
    EXPECT_EQ(updated.name(), QStringLiteral("Evening"));
    // Only two of the three lights are chosen, so the scene keeps an explicit list of their ids.
    EXPECT_EQ(updated.activeDeviceIds(), (QStringList{id(0), id(2)})) << "the explicit list";
    // The light left out is back to what it showed (a stored scene, off).
    EXPECT_EQ(devices[1]->sceneViewModel(), stored.get());
    EXPECT_FALSE(shown(1).power);

}

TEST(SceneCreationBinding, ArgumentsThatCannotMakeAScenePopAfterTheMessage)
{
    // The messages in the table are the zh_CN texts. English is set again before the last parse.
    test::useLocale(QStringLiteral("zh_CN"));
    test::TempAppDirs dirs;
    QDir().mkpath(dirs.appDataDir());
    const QString photo = dirs.appDataDir() + QStringLiteral("/p.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(photo));
    const SceneModel scene({.id = 3, .name = QStringLiteral("S")});
    const QVariantList colors{QColor(Qt::red), QColor(Qt::blue)};
    // Each case gives the arguments and whether any were passed, the message expected (empty when
    // parsing succeeds), and whether a scene puts the page in edit mode.
    const struct {
        const char* what;
        QVariantMap arguments;
        bool present;
        QString error;
        bool edit;
    } cases[] = {
        {"no arguments", {}, false, QStringLiteral("缺少必要参数"), false},
        {"no photo", {{"colors", colors}}, true, QStringLiteral("缺少图片或颜色数据"), false},
        {"colours of the wrong type", {{"imageFile", photo}, {"colors", "red"}}, true, QStringLiteral("缺少图片或颜色数据"), false},
        {"missing file", {{"imageFile", photo + "x"}, {"colors", colors}}, true, QStringLiteral("图片文件不存在"), false},
        {"no colours", {{"imageFile", photo}, {"colors", QVariantList{}}}, true, QStringLiteral("没有提取到颜色数据"), false},
        {"create", {{"imageFile", photo}, {"colors", colors}, {"colorTemperature", "warm"}}, true, {}, false},
        {"edit without colours", {{"scene", QVariant::fromValue(scene)}}, true, {}, true},
    };
    for (const auto& c : cases) {
        const SceneCreationBinding::Parsed parsed = SceneCreationBinding::parseArguments(c.arguments, c.present);
        EXPECT_EQ(parsed.error, c.error) << c.what;
        EXPECT_EQ(parsed.arguments.has_value(), c.error.isEmpty()) << c.what;
        // Every case that parses reports 4000 K, whether the temperature is missing or given as
        // "warm".
        if (parsed.arguments) {
            EXPECT_EQ(parsed.arguments->scene.has_value(), c.edit) << c.what;
            EXPECT_EQ(parsed.arguments->colorTemperature, 4000) << c.what << ": not an integer → 4000";
        }
    }
    test::useLocale(QStringLiteral("en_US"));
    // The same missing-arguments case now gives its English text.
    EXPECT_EQ(SceneCreationBinding::parseArguments({}, false).error, QStringLiteral("Required information is missing"));

    // Through the route: the message, then back one route 500 ms later.
    ManualClock clock;
    test::LogCapture logs;
    auto navigator = std::make_shared<AppNavigator>(
        QList<RoutePage>{{QStringLiteral("/"), {}, nullptr},
                         {QStringLiteral("/finish-create-scene"), {}, &SceneCreationBinding::dependencies}},
        std::vector<NavigatorObserver*>{});
    ServiceRegistry::instance().put<AppNavigator>(navigator);
    navigator->pushNamed(QStringLiteral("/"));
    // Colours without a photo fail to parse, so no controller is registered for the route.
    navigator->pushNamed(QStringLiteral("/finish-create-scene"), {{"colors", colors}});
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<SceneCreationController>());
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/finish-create-scene"));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));

    // A scene alone is valid edit-mode input, so the route registers a controller, and popping the
    // route removes it.
    navigator->pushNamed(QStringLiteral("/finish-create-scene"), {{"scene", QVariant::fromValue(scene)}});
    EXPECT_TRUE(ServiceRegistry::instance().isRegistered<SceneCreationController>()) << "edit mode";
    navigator->pop();
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<SceneCreationController>()) << "gone with the route";
    // Pending deletions are delivered before the registry is cleared.
    test::deliverPostedEvents({.rounds = 5, .deferredDeletes = true});
    ServiceRegistry::instance().reset();
}

namespace {

QString flatViews(const QTemporaryDir& dir)
{
    // Returns the folder inside `dir` from which the tests load `FinishCreateScenePage.qml` by
    // file path.
    return test::flatQmlViews(dir, {QUORVEL_WIDGET_VIEWS, QUORVEL_CREATE_SCENE_VIEWS});
}

// One engine for the program: the texts' singleton serves one engine.
QQmlEngine& pageEngine()
{
    // The lambda runs once, on first use. It registers translations and the QML types before the
    // engine is created, and ties the engine's deletion to the application.
    static QQmlEngine* engine = [] {
        initializeTranslations();
        L10nQml::registerQmlTypes();
        registerWidgetQmlTypes();
        registerCreateSceneQmlTypes();
        return test::deletedWithApplication(new QQmlEngine);
    }();
    return *engine;
}

} // namespace

TEST_F(CreationOnSimulatedLights, ThePageShowsSpeedAndAutoPlayOnlyForFiveColoursAndATileForEachLight)
{
    QTemporaryDir viewDir;
    const QString views = flatViews(viewDir);
    pageEngine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
    // Builds the page once for each palette size from 1 to 5. The settings rows must be visible
    // only at five colours, and there must be one tile per light, 3 each time.
    for (int count = 1; count <= 5; ++count) {
        std::shared_ptr<SceneCreationController> controller =
            open({.imageFile = photoFile, .colors = five.mid(0, count)});
        ServiceRegistry::instance().put<SceneCreationController>(controller);
        QQmlComponent component(&pageEngine(), QUrl::fromLocalFile(views + QStringLiteral("/FinishCreateScenePage.qml")));
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        QQuickWindow window;
        window.resize(420, 780);
        page->setParentItem(window.contentItem());
        page->setSize({420, 780});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        EXPECT_EQ(test::findItem(page.get(), "sceneSettings")->isVisible(), count == 5) << count;
        EXPECT_EQ(test::findItem(page.get(), "createSceneTitle")->property("text").toString(),
                  quorvel::tr(QStringLiteral("createScene")));
        EXPECT_EQ(test::findItem(page.get(), "sceneLights")->property("count").toInt(), 3);
        // The page is destroyed before its controller is removed from the registry.
        page.reset();
        ServiceRegistry::instance().remove<SceneCreationController>();
        settle();
    }
}

namespace {

// The page of `controller` in a window of the application's size.
struct CreationPage {
    // Registers the controller before the component is created, then shows the page in a 420×780
    // window and waits until it is exposed and at rest. It uses EXPECT, not ASSERT, because fatal
    // assertions cannot be used in a constructor.
    CreationPage(std::shared_ptr<SceneCreationController> controller, const QString& views)
    {
        ServiceRegistry::instance().put<SceneCreationController>(std::move(controller));
        QQmlComponent component(&pageEngine(), QUrl::fromLocalFile(views + QStringLiteral("/FinishCreateScenePage.qml")));
        page.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        window.resize(420, 780);
        page->setParentItem(window.contentItem());
        page->setSize({420, 780});
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(test::waitForRest(window));
    }
    // The page goes before its controller leaves the registry, and its deferred deletions are
    // delivered before the next test.
    ~CreationPage()
    {
        page.reset();
        ServiceRegistry::instance().remove<SceneCreationController>();
        test::deliverPostedEvents({.rounds = 5, .deferredDeletes = true});
    }
    // Popups draw in the window's overlay, outside the page.
    QQuickItem* item(const char* name) const { return test::findItem(window.contentItem(), QString::fromLatin1(name)); }
    // `item` searches from the window's content item, so it finds a popup's contents too, while
    // popup objects themselves are found as children of the page.
    QObject* popup(const char* name) const { return page->findChild<QObject*>(QString::fromLatin1(name)); }
    void tap(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        // Clicks the centre of the item in window coordinates, then waits for any transition to
        // end.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        ASSERT_TRUE(test::waitForRest(window)); // the popup's enter or exit transition
    }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;
};

} // namespace

TEST_F(CreationOnSimulatedLights, TheNameDialogTakesATrimmedNameAndTheSpeedPickerSetsTheSpeed)
{
    QTemporaryDir viewDir;
    const QString views = flatViews(viewDir);
    pageEngine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
    std::shared_ptr<SceneCreationController> controller = open({.imageFile = photoFile, .colors = five});
    CreationPage view(controller, views);
    // `QPointer` turns null if the dialog is destroyed, so the later asserts catch that instead of
    // touching a deleted object.
    const QPointer<QObject> dialog = view.popup("sceneNameDialog");
    ASSERT_TRUE(dialog);

    // Confirm trims; an empty name or a cancel keeps the name; both close.
    const QString initial = controller->sceneName();
    const struct {
        const char* what;
        QString typed;
        const char* button;
        QString name;
    } edits[] = {
        {"cancel", QStringLiteral("Other"), "sceneNameCancel", initial},
        {"confirm", QStringLiteral("  Dusk  "), "sceneNameConfirm", QStringLiteral("Dusk")},
        {"confirm empty", QStringLiteral("   "), "sceneNameConfirm", QStringLiteral("Dusk")},
    };
    // Each pass opens the dialog, checks the field starts from the current name, types, and
    // presses the button. Cancel keeps the initial name and confirm trims. An all-space entry
    // keeps "Dusk" from the pass before, and every pass must close the dialog.
    for (const auto& edit : edits) {
        view.tap("sceneNameEdit");
        ASSERT_TRUE(dialog && dialog->property("opened").toBool()) << edit.what;
        QQuickItem* field = view.item("sceneNameField");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->property("text").toString(), controller->sceneName()) << edit.what << ": starts from the name";
        field->setProperty("text", edit.typed);
        view.tap(edit.button);
        ASSERT_TRUE(dialog) << edit.what;
        EXPECT_FALSE(dialog->property("visible").toBool()) << edit.what;
        EXPECT_EQ(controller->sceneName(), edit.name) << edit.what;
        EXPECT_EQ(view.item("sceneNameText")->property("text").toString(), edit.name) << edit.what;
    }

    // The picker starts at the current speed; each item sets its speed.
    const QPointer<QObject> sheet = view.popup("speedSheet");
    ASSERT_TRUE(sheet);
    view.tap("speedRow");
    ASSERT_TRUE(sheet && sheet->property("opened").toBool());
    QQuickItem* tumbler = view.item("speedTumbler");
    ASSERT_TRUE(tumbler);
    // Index is speed minus one, so index 8 is speed 9.
    EXPECT_EQ(tumbler->property("currentIndex").toInt(), 8) << "speed 9";
    const struct {
        int index;
        int speed;
        QString subtitle;
    } picks[] = {
        {3, 4, "4 - " + quorvel::tr("Medium")},
        {0, 1, "1 - " + quorvel::tr("Slow")},
        {11, 12, "12 - " + quorvel::tr("Fast")},
        {5, 6, "6 - " + quorvel::tr("Fast")},
    };
    // Each index sets speed index + 1 and its subtitle. By this table 1 reads Slow, 4 reads
    // Medium, and 6 and 12 read Fast.
    for (const auto& pick : picks) {
        tumbler->setProperty("currentIndex", pick.index);
        EXPECT_EQ(controller->playbackSpeed(), pick.speed);
        EXPECT_EQ(view.item("speedSubtitle")->property("text").toString(), pick.subtitle);
    }

    // A click on a shown speed picks it ("11" two rows below "9" once did nothing).
    const QPointer<QQuickItem> wheel = tumbler;
    // The wheel is set back to speed 9. The clicks below are only valid once the "9" row sits
    // within 1 px of the wheel's vertical centre.
    wheel->setProperty("currentIndex", 8);
    // Its items live in the wheel's view, below it in the item tree only.
    const std::function<bool(QQuickItem*)> nineInTheMiddle = [&](QQuickItem* at) {
        for (QQuickItem* row : at->childItems()) {
            if (row->isVisible() && row->property("text").toString() == QStringLiteral("9")
                && std::abs(row->mapToItem(wheel, QPointF(0, row->height() / 2)).y() - wheel->height() / 2) < 1)
                return true;
            if (nineInTheMiddle(row))
                return true;
        }
        return false;
    };
    ASSERT_EVENTUALLY(wheel && nineInTheMiddle(wheel), 3000);
    // Row height is the wheel's height over its visible item count. A click two rows below the
    // centre picks 9 + 2 = 11.
    const qreal row = wheel->height() / wheel->property("visibleItemCount").toInt();
    QTest::mouseClick(&view.window, Qt::LeftButton, {},
                      wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2 + 2 * row)).toPoint());
    EXPECT_EQ(controller->playbackSpeed(), 11);
    EXPECT_EQ(view.item("speedSubtitle")->property("text").toString(), "11 - " + quorvel::tr("Fast"));
}

TEST_F(CreationOnSimulatedLights, TheEditModePageShowsTheScenesNameAndSaveChanges)
{
    QTemporaryDir viewDir;
    const QString views = flatViews(viewDir);
    pageEngine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
    auto creating = test::runTask(saveService.createScene({.name = QStringLiteral("Harbour lights"), .colors = five}));
    finish(creating);
    std::shared_ptr<SceneCreationController> controller = open({.scene = scenes.scenes().first()});
    CreationPage view(controller, views);
    EXPECT_EQ(view.item("createSceneTitle")->property("text").toString(), quorvel::tr(QStringLiteral("editScene")));
    EXPECT_EQ(view.item("sceneNameText")->property("text").toString(), QStringLiteral("Harbour lights"));
    EXPECT_TRUE(view.item("sceneSettings")->isVisible());
    // The picture is saved only when the environment names a folder.
    const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(test::waitForRest(view.window));
        view.window.grabWindow().save(folder + QStringLiteral("/create_scene_edit.png"));
    }
}

// Right to left, the scene's name and the settings rows start on the right:
// a Latin name once stayed on the left by the edit button, and each row's
// title on the left of its subtitle.
TEST_F(CreationOnSimulatedLights, RightToLeftTheNameAndTheSettingsStartOnTheRight)
{
    // The guard restores English when the test ends. It is declared first, so the inner block's
    // page is destroyed before the locale changes back.
    const test::LocaleGuard restoreEnglish;
    QTemporaryDir viewDir;
    const QString views = flatViews(viewDir);
    pageEngine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), navigator.get());
    auto creating = test::runTask(saveService.createScene({.name = QStringLiteral("Harbour lights"), .colors = five}));
    finish(creating);
    // The locale changes after the scene is stored and before the controller and page are made.
    Translator::instance().setLocale(LocaleId::fromName(u"ar_AE"));
    std::shared_ptr<SceneCreationController> controller = open({.scene = scenes.scenes().first()});
    {
        CreationPage view(controller, views);
        // Returns an item's right edge in window coordinates. Each settings text must end 16 px
        // inside the settings' right edge, within 0.5 px.
        const auto right = [](QQuickItem* it) { return it->mapToScene(QPointF(it->width(), 0)).x(); };
        QQuickItem* name = view.item("sceneNameText");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight));
        QQuickItem* settings = view.item("sceneSettings");
        ASSERT_TRUE(settings && settings->isVisible());
        for (const char* text : {"speedTitle", "speedSubtitle", "autoPlayTitle", "autoPlaySubtitle"}) {
            QQuickItem* found = view.item(text);
            ASSERT_TRUE(found) << text;
            EXPECT_EQ(found->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignRight)) << text;
            EXPECT_NEAR(right(found), right(settings) - 16, 0.5) << text;
        }
        const QString folder = qEnvironmentVariable("QUORVEL_GRAB_DIR");
        if (!folder.isEmpty()) {
            ASSERT_TRUE(test::waitForRest(view.window));
            view.window.grabWindow().save(folder + QStringLiteral("/create_scene_edit_rtl.png"));
        }
    }
}
