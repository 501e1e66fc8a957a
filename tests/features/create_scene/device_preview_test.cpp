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
#include "core/registries/scene_view_model.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/device_preview_service.h"
#include "features/create_scene/scene_save_service.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/simulated_light_set.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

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

Wire wire(const QColor& color)
{
    return XYYColor::fromDisplayRgb(color).toBluetoothBytes();
}

Wire wire(const XYYColor& color)
{
    return color.toBluetoothBytes();
}

class PreviewOnSimulatedLights : public ::testing::Test {
protected:
    PreviewOnSimulatedLights() : lights(profiles())
    {
        BleDeviceScenes::install();
        DeviceManager::resetForTesting();
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
        run(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(*database))));
        for (std::size_t i = 0; i < 3; ++i) {
            BleDevice* device = lights.take(i);
            device->setDeviceInfo(DeviceInfo{.colorPoints = 5});
            run(DeviceManager::instance().addDevice(device));
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
            devices[i] = device;
        }
    }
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
        auto outcome = test::runTask(std::move(task));
        settle();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }
    // Lets every throttle send and every reply come back.
    void flush()
    {
        settle();
        clock.advance(500ms);
        settle();
    }

    const SimulatedLight::State& shown(int i) const { return lights.lights[std::size_t(i)]->state(); }
    QString id(int i) const { return devices[std::size_t(i)]->id(); }

    // What the lights show before any preview: colours on the first, a
    // stored scene on the second (switched off), a white on the third.
    void startingStates()
    {
        BleDeviceAbilities::applyManualColors(*devices[0], {XYYColor::fromDisplayRgb(QColor(255, 40, 0)),
                                                            XYYColor::fromDisplayRgb(QColor(0, 200, 80))});
        devices[0]->setBrightness(0.6);
        BleDeviceScenes::bindScene(*devices[1], stored.get());
        run(BleDeviceAbilities::switchPowerOnOff(*devices[1], false));
        BleDeviceAbilities::applyManualTemperature(*devices[2], 2700);
        devices[2]->setBrightness(0.8);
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
    const QList<QColor> palette{QColor(255, 0, 0), QColor(0, 0, 255)};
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
    const auto before = std::array{shown(0), shown(1), shown(2)};
    // The light's reply came back through the codec: this is what it shows.
    std::array<Wire, 5> recordedColours{};
    const QList<XYYColor> recorded = devices[0]->xyYColors().value_or(QList<XYYColor>{});
    ASSERT_EQ(recorded.size(), 5);
    for (std::size_t k = 0; k < 5; ++k)
        recordedColours[k] = wire(recorded[qsizetype(k)]);
    PairedDeviceGridController grid;
    DevicePreviewService preview(grid);
    preview.saveDeviceStates();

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
        for (std::size_t k = 1; k < 5; ++k)
            EXPECT_EQ(shown(i).colors[k], wire(palette[1])) << k;
        EXPECT_EQ(devices[std::size_t(i)]->sceneViewModel()->scene().id(), SceneModel::kPreviewId);
    }
    preview.setBrightness(0.3);
    flush();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(shown(i).brightness, 0.3, 0.01) << i;

    preview.restoreDeviceStates();
    flush();
    // Colours and brightness come back on the first light, in colour mode.
    EXPECT_EQ(shown(0).mode, 2);
    EXPECT_FALSE(shown(0).scenePlaying);
    EXPECT_EQ(shown(0).colors, recordedColours);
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

TEST_F(PreviewOnSimulatedLights, SelectionSwitchesLightsOffAndBackToThePreview)
{
    startingStates();
    PairedDeviceGridController grid;
    DevicePreviewService preview(grid);
    preview.saveDeviceStates();

    preview.configureScenePreview(palette, {id(0), id(2)}, 5, 0.7);
    flush();
    EXPECT_FALSE(shown(1).power) << "not selected: switched off";
    EXPECT_TRUE(shown(0).scenePlaying && shown(2).scenePlaying);

    preview.turnOffDevice(id(2));
    flush();
    EXPECT_FALSE(shown(2).power);

    const QList<QColor> changed{QColor(0, 255, 0)};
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
    std::array<int, 3> frames{};
    for (int i = 0; i < 3; ++i)
        QObject::connect(lights.lights[std::size_t(i)], &SimulatedLight::frameReceived, lights.lights[std::size_t(i)],
                         [&frames, i] { ++frames[std::size_t(i)]; });

    preview.configureScenePreview({}, {id(0), id(1), id(2)}, 5, 0.7);
    preview.applySceneToDevice({}, id(0), 5, 0.7);
    preview.applySceneToDevice(palette, QStringLiteral("02:51:5F:00:FF:FF"), 5, 0.7);
    preview.turnOffDevice(QStringLiteral("02:51:5F:00:FF:FF"));
    preview.restoreUnselectedDevices({id(0), id(1), id(2)});
    flush();
    EXPECT_EQ(frames, (std::array<int, 3>{})) << "no frame reached any light";
    EXPECT_TRUE(logs.contains(QStringLiteral("DevicePreviewService: 颜色数据为空，无法配置预览")));

    // A light out of reach is neither previewed nor switched off.
    DeviceConnectionStore::instance().updateModel(
        devices[0], DeviceConnectionModel{id(0), DeviceConnectionPhase::connecting, std::nullopt, clock.now(),
                                          std::nullopt});
    preview.configureScenePreview(palette, {id(1)}, 5, 0.7);
    preview.turnOffDevice(id(0));
    flush();
    EXPECT_EQ(frames[0], 0);
    EXPECT_GT(frames[1], 0);
    EXPECT_GT(frames[2], 0);
}
