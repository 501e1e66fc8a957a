// The picker page's controller: which panel shows for which light and how it
// follows the light, saving the front wheel as a scene, the effects panel's
// operations on a simulated light, and the route's binding.
#include "picker_test_support.h"

#include "core/registries/registries_test_support.h"

#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/effects/effect_preset_library.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/color_picker/page/color_picker_binding.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "features/create_scene/scene_save_service.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "main/app_route_table.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "support/simulated_light_set.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;
using Mode = ColorPickerPageMode;

namespace {

// The fixture has a real scene manager, a scene save service and a seeded preset repository over
// one test database. open() rebuilds the coordinator and the controller for a given light, so one
// test can switch lights.
class PickerControllerTest : public ::testing::Test {
protected:
    // Scenes are initialised so the save service can write. The repository is awaited so effect
    // presets exist before a controller reads them.
    PickerControllerTest()
    {
        useEnglish();
        scenes.initialize(database.db());
        repository = EffectPresetRepository::create(database.db());
        await(repository->initialize());
    }
    ~PickerControllerTest() override
    {
        controller.reset();
        ServiceRegistry::instance().reset();
        settle();
    }

    ColorPickerController& open(BleDevice* light, SceneSaveService* saving = nullptr)
    {
        // The old controller must go before the coordinator it points to is replaced on the next
        // line.
        controller.reset();
        coordinator = std::make_unique<ColorPickerCoordinatorController>(light);
        // When no service is passed, the fixture's service is used, which writes into the
        // initialised scene manager.
        controller = std::make_unique<ColorPickerController>(coordinator.get(), repository, saving ? *saving : service);
        controller->onInit();
        // The controller's own mode is reselected with the second argument true, so pageModeSource
        // is user straight after open().
        controller->selectPageMode(controller->pageMode(), true);
        return *controller;
    }

    // The standard wheel of the page, laid out and loaded from the light.
    std::shared_ptr<ColorWheelViewController> standardWheel()
    {
        // The wheel is laid out at 400×500 and loaded by onInit, and settle lets the loading
        // finish. It is registered under kStandardWheelTag, the same tag the route registration
        // uses.
        auto wheel = std::make_shared<ColorWheelViewController>(coordinator.get(), PalettePresentationMode::standard,
                                                                coordinator->standardSession());
        wheel->updateSize(QSizeF(400, 500));
        wheel->onInit();
        settle();
        ServiceRegistry::instance().put<ColorWheelViewController>(wheel, ColorPickerController::kStandardWheelTag);
        return wheel;
    }

    void bind(BleDevice& light, const SceneModel& scene)
    {
        // The fixture owns the view models, so the pointer handed to the light stays valid for the
        // whole test.
        views.push_back(std::make_unique<SceneViewModel>(scene));
        light.setSceneViewModel(views.back().get());
    }

    LogCapture logs;
    TempAppDirs dirs;
    TestDatabase database{dirs};
    SceneManager scenes;
    SceneSaveService service{scenes};
    std::shared_ptr<EffectPresetRepository> repository;
    std::vector<std::unique_ptr<SceneViewModel>> views;
    std::unique_ptr<ColorPickerCoordinatorController> coordinator;
    std::unique_ptr<ColorPickerController> controller;
};

} // namespace

TEST_F(PickerControllerTest, ThePanelFitsTheLightsModeAndScene)
{
    struct Case {
        const char* name;
        int points;
        std::optional<LightMode> mode;
        std::optional<int> presetScene; // -1: a gradient scene
        Mode expected;
        QList<Mode> available;
    };
    const QList<Mode> all{Mode::temperature, Mode::standardPage, Mode::effect};
    const QList<Mode> withSpecial{Mode::temperature, Mode::standardPage, Mode::specialPage, Mode::effect};
    // For pre-scene presets, 3 gives temperature and the other numbers tried give the standard
    // page. A gradient scene gives the special page and adds specialPage to the available modes. A
    // light with 0 points only offers temperature.
    const Case cases[] = {
        {"pre-scene preset 3", 5, LightMode::preScene, 3, Mode::temperature, all},
        {"pre-scene preset 5", 5, LightMode::preScene, 5, Mode::standardPage, all},
        {"pre-scene preset 6", 5, LightMode::preScene, 6, Mode::standardPage, all},
        {"pre-scene preset 0", 5, LightMode::preScene, 0, Mode::standardPage, all},
        {"pre-scene preset 10", 5, LightMode::preScene, 10, Mode::standardPage, all},
        {"pre-scene preset 5 without wheel", 0, LightMode::preScene, 5, Mode::temperature, {Mode::temperature}},
        {"pre-scene gradient", 5, LightMode::preScene, -1, Mode::specialPage, withSpecial},
        {"colour with gradient", 1, LightMode::color, -1, Mode::specialPage, withSpecial},
        {"effect with 0 points", 0, LightMode::effect, std::nullopt, Mode::temperature, {Mode::temperature}},
        {"effect with 5 points", 5, LightMode::effect, std::nullopt, Mode::effect, all},
        {"temperature", 5, LightMode::temperature, std::nullopt, Mode::temperature, all},
        {"colour", 1, LightMode::color, std::nullopt, Mode::standardPage, all},
        {"no mode reported", 5, std::nullopt, std::nullopt, Mode::standardPage, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto light = mockLight(QStringLiteral("mock-case"), c.points, c.mode);
        if (c.presetScene) {
            bind(*light, *c.presetScene < 0 ? pickerScene(1, QStringLiteral("Dusk"))
                                            : pickerScene(2, QStringLiteral("Preset"), *c.presetScene));
        }
        ColorPickerController& page = open(light.get());
        EXPECT_EQ(page.pageMode(), c.expected);
        EXPECT_EQ(page.pageModeSource(), ColorPickerPageModeSource::user) << "the binding's forced first sync";
        EXPECT_EQ(page.availablePageModes(), c.available);
        // The controller goes first, because this iteration's light is destroyed at the end of the
        // loop body.
        controller.reset();
        light->setSceneViewModel(nullptr);
    }
}

// A user choice of the standard page survives a trip through pre-scene back to colour. A switch to
// temperature replaces it as an automatic choice.
TEST_F(PickerControllerTest, TheUsersPalettePageSurvivesAColourChangeButNotTemperature)
{
    auto light = mockLight(QStringLiteral("mock-desk"), 5, LightMode::color);
    bind(*light, pickerScene(1, QStringLiteral("Dusk")));
    ColorPickerController& page = open(light.get());
    ASSERT_EQ(page.pageMode(), Mode::specialPage);

    page.selectPageMode(Mode::standardPage);
    light->setLightMode(LightMode::preScene);
    light->setLightMode(LightMode::color);
    EXPECT_EQ(page.pageMode(), Mode::standardPage);
    EXPECT_EQ(page.pageModeSource(), ColorPickerPageModeSource::user);

    light->setLightMode(LightMode::temperature);
    EXPECT_EQ(page.pageMode(), Mode::temperature);
    EXPECT_EQ(page.pageModeSource(), ColorPickerPageModeSource::automatic);

    // Back to colour: the automatic choice follows the bound gradient again.
    light->setLightMode(LightMode::color);
    EXPECT_EQ(page.pageMode(), Mode::specialPage);
    light->setLightMode(LightMode::effect);
    EXPECT_EQ(page.pageMode(), Mode::effect);
}

// A light with points but no gradient that asks for the special page gets the standard one. A
// 0-point light falls back to temperature for both the special page and effect.
TEST_F(PickerControllerTest, TheSpecialPageWithoutASpecialPickerGivesTheStandardOne)
{
    auto light = mockLight(QStringLiteral("mock-desk"), 5, LightMode::color);
    ColorPickerController& page = open(light.get());
    page.selectPageMode(Mode::temperature);
    page.selectPageMode(Mode::specialPage);
    EXPECT_EQ(page.pageMode(), Mode::standardPage);

    auto white = mockLight(QStringLiteral("mock-white"), 0, LightMode::color);
    ColorPickerController& whitePage = open(white.get());
    whitePage.selectPageMode(Mode::specialPage);
    EXPECT_EQ(whitePage.pageMode(), Mode::temperature);
    whitePage.selectPageMode(Mode::effect);
    EXPECT_EQ(whitePage.pageMode(), Mode::temperature);
}

TEST_F(PickerControllerTest, UnbindingTheGradientKeepsTheSpecialPageUntilTheLightChanges)
{
    auto desk = mockLight(QStringLiteral("mock-desk"), 5, LightMode::color);
    auto shelf = mockLight(QStringLiteral("mock-shelf"), 5, LightMode::color);
    bind(*desk, pickerScene(1, QStringLiteral("Dusk")));
    ColorPickerController& page = open(desk.get());
    ASSERT_EQ(page.pageMode(), Mode::specialPage);
    // With the Dusk gradient bound, there is a session key with this prefix and five anchors.
    const QString key = page.specialPaletteKey();
    EXPECT_TRUE(key.startsWith(QLatin1String("special-session:v1:")));
    EXPECT_EQ(page.specialPaletteAnchors().size(), 5);

    // A drag on the wheel unbinds the scene: the page and its save target stay.
    desk->setSceneViewModel(nullptr);
    EXPECT_EQ(page.pageMode(), Mode::specialPage);
    EXPECT_TRUE(page.hasSpecialPicker());
    EXPECT_EQ(page.specialPaletteKey(), key);
    ASSERT_TRUE(page.sceneForSave());
    EXPECT_EQ(page.sceneForSave()->name(), QStringLiteral("Dusk"));
    EXPECT_TRUE(page.specialPaletteAnchors().isEmpty());

    // Switching lights drops the kept palette, the save target and the special mode. The shelf
    // light has no gradient, so the standard page shows.
    page.selectDevice(shelf.get());
    EXPECT_EQ(page.device(), shelf.get());
    EXPECT_FALSE(page.hasSpecialPicker());
    EXPECT_TRUE(page.specialPaletteKey().isEmpty());
    EXPECT_EQ(page.pageMode(), Mode::standardPage);
    EXPECT_FALSE(page.sceneForSave());
    EXPECT_FALSE(page.availablePageModes().contains(Mode::specialPage));
}

// The range is 0 to 1, so 1.7 clamps to 1 and -0.5 clamps to 0.
TEST_F(PickerControllerTest, BrightnessIsTheLightsClampedToItsRange)
{
    auto light = mockLight(QStringLiteral("mock-desk"), 5, LightMode::color);
    ColorPickerController& page = open(light.get());
    page.setBrightness(1.7);
    EXPECT_DOUBLE_EQ(light->brightness(), 1.0);
    page.setBrightness(-0.5);
    EXPECT_DOUBLE_EQ(light->brightness(), 0.0);
    page.setBrightness(0.42);
    EXPECT_DOUBLE_EQ(page.brightness(), 0.42);
}

TEST_F(PickerControllerTest, SavingTheWheelMakesUpdatesOrCopiesAScene)
{
    auto light = mockLight(QStringLiteral("mock-bulb"), 1, LightMode::color);
    // The light holds 0.004, yet the created scene records 0.01.
    light->storeBrightness(0.004);
    ColorPickerController& page = open(light.get());
    auto wheel = standardWheel();
    ASSERT_EQ(page.pageMode(), Mode::standardPage);

    // One point: five equal colours; a blank name: the translated "新场景".
    await(page.saveCurrentPaletteScene(true, QStringLiteral("   ")));
    ASSERT_EQ(scenes.scenes().size(), 1);
    const SceneModel created = scenes.scenes().first();
    EXPECT_EQ(created.name(), QStringLiteral("New scene"));
    ASSERT_EQ(created.colorDataList().size(), 5);
    for (const XyyColorData& color : created.colorDataList())
        EXPECT_EQ(color.rgb(), created.colorDataList().first().rgb());
    EXPECT_DOUBLE_EQ(created.brightness(), 0.01);
    EXPECT_EQ(created.speed(), 9);
    EXPECT_EQ(created.colorTemperature(), 4000);
    ASSERT_TRUE(page.sceneForSave());
    EXPECT_EQ(page.sceneForSave()->id(), created.id());
    EXPECT_TRUE(logs.contains(QStringLiteral("Scene saved: New scene")));

    // The kept scene is updated in place, then copied under a typed name.
    await(page.saveCurrentPaletteScene(false));
    EXPECT_EQ(scenes.scenes().size(), 1);
    EXPECT_EQ(scenes.scenes().first().type(), SceneType::gradient);
    EXPECT_TRUE(logs.contains(QStringLiteral("Scene updated: New scene")));
    // Passing true with a name creates a second scene, trimmed to "Reading", and it becomes the
    // new save target.
    await(page.saveCurrentPaletteScene(true, QStringLiteral("  Reading  ")));
    ASSERT_EQ(scenes.scenes().size(), 2);
    EXPECT_EQ(page.sceneForSave()->name(), QStringLiteral("Reading"));

    // The temperature page has no wheel in front: nothing is saved.
    page.selectPageMode(Mode::temperature);
    await(page.saveCurrentPaletteScene(true, QStringLiteral("Ignored")));
    EXPECT_EQ(scenes.scenes().size(), 2);
}

TEST_F(PickerControllerTest, ARefusedSaveIsLoggedAndShownNotThrown)
{
    SceneManager closed; // never initialised: every write is refused
    SceneSaveService refusing{closed};
    auto light = mockLight(QStringLiteral("mock-bulb"), 5, LightMode::color);
    ColorPickerController& page = open(light.get(), &refusing);
    auto wheel = standardWheel();
    // The refused write is caught. The save finishes without throwing, logs the manager's "not
    // initialized" message, clears the saving flag and sets no save target.
    EXPECT_NO_THROW(await(page.saveCurrentPaletteScene(true, QStringLiteral("Kept"))));
    EXPECT_TRUE(logs.contains(QStringLiteral("[ColorPickerController] save failed")));
    EXPECT_TRUE(logs.contains(QStringLiteral("not initialized")));
    EXPECT_FALSE(page.isSaving());
    EXPECT_FALSE(page.sceneForSave());
}

// Fireplace lists leave out fireplace-custom even though it is stored. Glow has no shipped preset,
// so asking for its fallback throws logic_error. The built-in and custom checks take only an id.
TEST_F(PickerControllerTest, EffectRowsHideTheCustomEntryAndNewPresetsAreNumbered)
{
    auto light = mockLight(QStringLiteral("mock-desk"), 5, LightMode::color);
    ColorPickerController& page = open(light.get());
    QStringList fireplace;
    for (const EffectPresetDefinition& preset : page.effectPresetsForType(EffectType::fireplace))
        fireplace << preset.id;
    EXPECT_EQ(fireplace, (QStringList{"fireplace-default", "fireplace-purple", "fireplace-green"}));
    EXPECT_EQ(page.effectPresetsForType(EffectType::candle).size(), 3);
    EXPECT_EQ(page.fallbackPresetForType(EffectType::fireplace).id, QStringLiteral("fireplace-default"));
    EXPECT_THROW(page.fallbackPresetForType(EffectType::glow), std::logic_error);
    EXPECT_TRUE(ColorPickerController::isBuiltInPreset(QStringLiteral("fireplace-custom")));
    EXPECT_TRUE(ColorPickerController::isCustomPreset(QStringLiteral("candle-runtime-1")));

    std::optional<EffectPresetDefinition> opened;
    QObject::connect(&page, &ColorPickerController::effectPresetPageRequested,
                     [&](const EffectPresetDefinition& preset) { opened = preset; });
    // This only builds a definition and emits the page request. With three candle presets listed,
    // the new one is titled "Custom Scene 4".
    page.addEffectPreset(int(EffectType::candle));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->title, QStringLiteral("Custom Scene 4"));
    EXPECT_TRUE(opened->id.startsWith(QLatin1String("candle-runtime-")));
    EXPECT_EQ(opened->effectType, EffectType::candle);
    EXPECT_FALSE(opened->temperature);
    EXPECT_EQ(repository->cache().size(), 7) << "nothing is stored before the preset page";
    EXPECT_FALSE(light->effectData()) << "nothing is sent before the preset page";

    // Saved, it is listed and selected; deleted, the row goes.
    const int revision = page.effectPresetRevision();
    // Saving lists the preset last, selects it and raises the revision by one.
    await(page.saveEffectPreset(*opened));
    EXPECT_EQ(page.effectPresetsForType(EffectType::candle).last().id, opened->id);
    EXPECT_EQ(page.selectedEffectPresetId(), opened->id);
    EXPECT_EQ(page.effectPresetRevision(), revision + 1);
    await(page.deleteEffectPreset(opened->id));
    EXPECT_EQ(page.effectPresetsForType(EffectType::candle).size(), 3);
}

TEST_F(PickerControllerTest, ATappedPresetPlaysOnASimulatedLight)
{
    ManualClock clock;
    SimulatedLightProfile profile = SimulatedLightProfile::forIndex(1);
    SimulatedLightSet set({profile});
    std::unique_ptr<BleDevice> light(set.take(0));
    // Five colour points and colour mode let this light take an effect.
    light->setDeviceInfo(DeviceInfo{.colorPoints = 5});
    light->setLightMode(LightMode::color);
    ColorPickerController& page = open(light.get());

    const EffectPresetDefinition purple = *EffectPresetLibrary::find(QStringLiteral("fireplace-purple"));
    await(page.selectEffectPreset(purple));
    // Advancing the clock and settling lets timed work run before the simulated light's state is
    // read.
    clock.advance(150ms);
    settle();
    EXPECT_EQ(page.selectedEffectPresetId(), QStringLiteral("fireplace-purple"));
    EXPECT_EQ(page.pageMode(), Mode::effect);
    EXPECT_EQ(page.pageModeSource(), ColorPickerPageModeSource::user);
    const SimulatedLight::State& state = set.lights[0]->state();
    // As checked here, effect byte 0 is the type, byte 1 the brightness (214) and byte 2 the speed
    // (12). The xy colour bytes start at byte 4.
    EXPECT_EQ(state.mode, 3);
    EXPECT_EQ(state.effect[0], 2) << "fireplace";
    EXPECT_EQ(state.effect[1], 214);
    EXPECT_EQ(state.effect[2], 12);
    const std::array<std::uint8_t, 4> xy = purple.resolvedColor().toBluetoothBytes();
    EXPECT_TRUE(std::equal(xy.begin(), xy.end(), state.effect.begin() + 4));

    // A light without the wheel takes no effect.
    auto white = mockLight(QStringLiteral("mock-white"), 0, LightMode::temperature);
    ColorPickerController& whitePage = open(white.get());
    // On a 0-point light, applyEffectPreset sends nothing and selects nothing.
    await(whitePage.applyEffectPreset(purple));
    EXPECT_FALSE(white->effectData());
    EXPECT_TRUE(whitePage.selectedEffectPresetId().isEmpty());
    // The controller reaches the light through its coordinator, so it is released before the
    // light, which was taken from the set and is owned here.
    controller.reset();
    light.reset();
}

// The route end to end: the binding over the device registry, a refused
// push, and the page leaving when its light is deleted.
class PickerRouteTest : public PickerControllerTest {
protected:
    // This installs scene support, resets the device manager singleton and initialises it over
    // this test's database. It then registers the repository and a navigator at "/" so the
    // color-picker route can be built.
    PickerRouteTest()
    {
        BleDeviceScenes::install();
        DeviceManager::resetForTesting();
        await(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database.db()))));
        ServiceRegistry::instance().put<EffectPresetRepository>(repository, {}, true);
        ServiceRegistry::instance().put<AppNavigator>(navigator, {}, true);
        navigator->pushNamed(QStringLiteral("/"));
    }
    // Routes are popped while the device manager still exists, and the manager is then reset for
    // the next test.
    ~PickerRouteTest() override
    {
        while (navigator->pop()) {
        }
        settle();
        DeviceManager::resetForTesting();
        settle();
    }

    std::shared_ptr<AppNavigator> navigator =
        std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{});
};

TEST_F(PickerRouteTest, TheBindingRegistersThePageForAKnownLightOnly)
{
    // An unknown id and missing arguments are both refused. Each is logged once, giving the count
    // of 2, and neither registers a controller.
    EXPECT_FALSE(navigator->pushNamed(QStringLiteral("/color-picker"), {{"deviceId", "mock-nowhere"}}));
    EXPECT_FALSE(navigator->pushNamed(QStringLiteral("/color-picker")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
    EXPECT_EQ(logs.count(QStringLiteral("[ColorPickerBinding] No light")), 2);
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ColorPickerController>());

    auto* light = mockLight(QStringLiteral("mock-desk"), 5, LightMode::temperature).release();
    await(DeviceManager::instance().addDevice(light));
    // The push registers the page controller, the temperature controller, the paired device grid
    // and both wheels. Each wheel is tied to its own coordinator session.
    ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/color-picker"), ColorPickerBinding::arguments(*light)));
    auto page = ServiceRegistry::instance().find<ColorPickerController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->device(), light);
    EXPECT_EQ(page->pageMode(), Mode::temperature);
    EXPECT_TRUE(ServiceRegistry::instance().find<ColorTemperatureController>());
    EXPECT_TRUE(ServiceRegistry::instance().find<PairedDeviceGridController>());
    auto standard = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    auto special = ServiceRegistry::instance().find<ColorWheelViewController>(ColorPickerController::kSpecialWheelTag);
    ASSERT_TRUE(standard && special);
    EXPECT_EQ(standard->paletteSession(), page->coordinator()->standardSession());
    EXPECT_EQ(special->paletteSession(), page->coordinator()->specialSession());
    // The two sections are the seeded candle and fireplace ones.
    EXPECT_EQ(page->effectSections().size(), 2);

    // Popping the route unregisters the page's services once the queued work has settled.
    navigator->pop();
    settle();
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ColorPickerController>());
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ColorWheelViewController>(ColorPickerController::kStandardWheelTag));
}

TEST_F(PickerRouteTest, DeletingThePagesLightReturnsHome)
{
    auto* desk = mockLight(QStringLiteral("mock-desk"), 5, LightMode::color).release();
    auto* shelf = mockLight(QStringLiteral("mock-shelf"), 5, LightMode::color).release();
    await(DeviceManager::instance().addDevice(desk));
    await(DeviceManager::instance().addDevice(shelf));
    ASSERT_TRUE(navigator->pushNamed(QStringLiteral("/color-picker"), ColorPickerBinding::arguments(*desk)));
    // A second page sits on top, so deleting the page's light must unwind more than the top route.
    navigator->pushNamed(QStringLiteral("/web-view"));

    // Removing a different light leaves the routes as they are.
    await(DeviceManager::instance().removeDevice(shelf));
    settle();
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/web-view"));
    await(DeviceManager::instance().removeDevice(desk));
    settle();
    EXPECT_TRUE(logs.contains(QStringLiteral("[ColorPickerController] 设备已被删除，自动退回首页")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/"));
}
