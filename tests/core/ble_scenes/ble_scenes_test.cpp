/*
 * Checks how BleDeviceScenes ties a SceneViewModel to a light: binding writes a preset or gradient
 * command through the FakeBleAdapter, playback resends the bound scene, manual modes drop it, play
 * state and speed are read from it while bound, and what is drawn for a light follows its mode.
 * Each test gets a fresh LightScenes fixture, with scene operations installed and a light that is
 * authorised and switched off. Writes and scene changes may be queued, so tests call
 * test::deliverQueued before checking the adapter's writes or the binding.
 */
#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/ble/fake_ble_adapter.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/color/hue_temperature_mapper.h"
#include "core/registries/scene_view_model.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "log/app_log.h"

#include <gtest/gtest.h>

using namespace quorvel;
using test::FakeBleAdapter;
using test::frameBytes;

namespace {

// Distinct colours, each with its own display colour.
XyyColorData colorAt(int i)
{
    // Colour i has x = 0.20 + 0.05i, y = 0.30 + 0.02i and display colour 0xFF000000 + 0x111111(i +
    // 1); for example, i = 2 gives (0.30, 0.34) and 0xFF333333, so every index up to 4 can be told
    // apart in a written command.
    return XyyColorData(0.20 + 0.05 * i, 0.30 + 0.02 * i, 0xFF000000 + 0x111111 * (i + 1), 0, 0);
}

// Builds a gradient scene from colours colorAt(0) through colorAt(colors - 1) at brightness 0.7.
// When an order is given, it lists colour indices in display order: {4, 3, 2, 1, 0} makes the
// light receive the colours reversed.
SceneModel gradient(int id, int colors, int speed = 7, bool autoPlay = true,
                    std::optional<QList<int>> order = std::nullopt)
{
    QList<XyyColorData> list;
    for (int i = 0; i < colors; ++i)
        list.append(colorAt(i));
    return SceneModel({.id = id, .name = QStringLiteral("Gradient %1").arg(id), .colorDataList = list,
                       .brightness = 0.7, .speed = speed, .autoPlay = autoPlay, .colorOrder = order,
                       .type = SceneType::gradient});
}

// A one-colour preset scene at brightness 0.6 and speed 3; a missing presetId is the case in which
// binding writes nothing.
SceneModel preset(int id, std::optional<int> presetId)
{
    return SceneModel({.id = id, .name = QStringLiteral("Preset %1").arg(id), .colorDataList = {colorAt(0)},
                       .brightness = 0.6, .speed = 3, .type = SceneType::preset, .presetID = presetId});
}

// Keeps only x and y, because the expected scene commands carry chromaticity without luminance.
BleXyColor wire(const XyyColorData& color)
{
    return {color.x(), color.y()};
}

class LightScenes : public test::FakeAdapterLightTest {
protected:
    LightScenes() : FakeAdapterLightTest(QStringLiteral("AA:00:00:00:03:01"))
    {
        // Registers the scene operations; the service-registry test at the end depends on this to
        // find SceneDeviceOperations.
        BleDeviceScenes::install();
        // Only an authorised light draws anything, as the last case of the drawing test shows.
        device._updateState(BleDeviceState::authored);
        // Starting switched off lets the first test see that binding turns the light on.
        device.setPowerOnOff(false);
    }
};

} // namespace

TEST_F(LightScenes, BindingAPresetSceneWritesItsPresetAndBrightnessAtOnce)
{
    SceneViewModel viewModel(preset(11, 3));
    // In hang mode the write never completes, so the checks below show state that binding sets
    // before any acknowledgement arrives.
    adapter.writeMode = FakeBleAdapter::WriteMode::hang;
    BleDeviceScenes::bindScene(device, &viewModel);
    test::deliverQueued();

    EXPECT_EQ(device.sceneViewModel(), &viewModel);
    EXPECT_TRUE(viewModel.isBound(device.id()));
    EXPECT_EQ(device.lightMode(), LightMode::preScene);
    EXPECT_DOUBLE_EQ(device.brightness(), 0.6) << "before the write completes";
    EXPECT_EQ(device.devicePlaySpeed(), 3);
    EXPECT_TRUE(device.powerOnOff());
    // Exactly one frame: the preset id and the scene's brightness.
    EXPECT_EQ(written(), std::vector<QByteArray>{frameBytes(PresetSceneCommand(3, 0.6))});

    // Without a preset id nothing is written, but the binding stands.
    adapter.writes.clear();
    SceneViewModel bare(preset(12, std::nullopt));
    BleDeviceScenes::bindScene(device, &bare);
    test::deliverQueued();
    EXPECT_TRUE(adapter.writes.empty());
    EXPECT_EQ(device.sceneViewModel(), &bare);
    // A light holds one scene, so binding `bare` releases the earlier view model.
    EXPECT_FALSE(viewModel.isBound(device.id())) << "binding leaves the previous scene";
}

TEST_F(LightScenes, GradientScenesAreWrittenAsAtLeastFiveColours)
{
    struct Case {
        const char* name;
        SceneModel scene;
        std::vector<BleXyColor> sent; // empty: nothing is written
    };
    const BleXyColor first = wire(colorAt(0));
    // Scenes with fewer than five colours are padded with the first colour, not cycled: three
    // colours still send colorAt(0) five times. A scene with no colours sends nothing. The
    // trailing 1 in the command is the play flag, because these scenes auto-play.
    const Case cases[] = {
        {"one colour", gradient(21, 1), std::vector<BleXyColor>(5, first)},
        {"three colours: the first, five times", gradient(22, 3), std::vector<BleXyColor>(5, first)},
        {"five in display order", gradient(23, 5, 7, true, QList<int>{4, 3, 2, 1, 0}),
         {wire(colorAt(4)), wire(colorAt(3)), wire(colorAt(2)), wire(colorAt(1)), wire(colorAt(0))}},
        {"no colours", gradient(24, 0), {}},
    };
    for (const Case& c : cases) {
        adapter.writes.clear();
        SceneViewModel viewModel(c.scene);
        BleDeviceScenes::bindScene(device, &viewModel);
        test::deliverQueued();
        if (c.sent.empty()) {
            EXPECT_TRUE(adapter.writes.empty()) << c.name;
        } else {
            EXPECT_EQ(written(), std::vector<QByteArray>{frameBytes(CustomSceneCommand(c.sent, 0.7, 7, 1))}) << c.name;
        }
        // Playable scenes follow autoPlay once written; the others stay as they are.
        EXPECT_EQ(viewModel.isPlaying(), !c.sent.empty() && viewModel.isPlayable()) << c.name;
        EXPECT_EQ(device.sceneViewModel(), &viewModel) << c.name;
        // Unbinding between cases means each case starts from a light with no scene.
        BleDeviceScenes::bindScene(device, nullptr);
    }
}

TEST_F(LightScenes, RebindingTheSameSceneWritesItAgainAndUnbindingWritesNothing)
{
    SceneViewModel viewModel(gradient(31, 5));
    BleDeviceScenes::bindScene(device, &viewModel);
    // A second bind of the same view model is not skipped; it writes the command again, which
    // gives two writes.
    BleDeviceScenes::bindScene(device, &viewModel);
    test::deliverQueued();
    EXPECT_EQ(adapter.writes.size(), 2u);
    EXPECT_TRUE(viewModel.isBound(device.id()));

    // Setting the light's own playing flag first makes it visible that unbinding clears it.
    BleDeviceAbilities::setDevicePlayingState(device, true);
    BleDeviceScenes::bindScene(device, nullptr);
    // The second unbind finds no scene and adds no write.
    BleDeviceScenes::bindScene(device, nullptr); // an unbound light: only logged
    test::deliverQueued();
    EXPECT_EQ(adapter.writes.size(), 2u);
    EXPECT_EQ(device.sceneViewModel(), nullptr);
    EXPECT_FALSE(viewModel.isBound(device.id()));
    EXPECT_FALSE(device.devicePlaying());
}

TEST_F(LightScenes, ManualTemperatureEffectsAndColourModeLeaveTheScene)
{
    struct Case {
        const char* name;
        std::function<void(BleDevice&)> operation;
        bool leaves;
    };
    const XYYColor color = XYYColor::fromXyyColorData(colorAt(1));
    // Temperature, an effect and colour mode with leaving requested each drop the scene; colour
    // mode called with false keeps it bound.
    const Case cases[] = {
        {"temperature", [](BleDevice& d) { BleDeviceAbilities::applyManualTemperature(d, 3000); }, true},
        {"effect", [&](BleDevice& d) { BleDeviceAbilities::setEffect(d, EffectData{EffectType::space, 90, 3, true, color}); },
         true},
        {"colour mode, leaving the scene", [](BleDevice& d) { BleDeviceAbilities::enterManualColorMode(d, true); }, true},
        {"colour mode, keeping the scene", [](BleDevice& d) { BleDeviceAbilities::enterManualColorMode(d, false); }, false},
    };
    for (const Case& c : cases) {
        SceneViewModel viewModel(gradient(41, 5));
        BleDeviceScenes::bindScene(device, &viewModel);
        c.operation(device);
        EXPECT_EQ(device.sceneViewModel() == nullptr, c.leaves) << c.name;
        EXPECT_EQ(viewModel.isBound(device.id()), !c.leaves) << c.name;
        BleDeviceScenes::bindScene(device, nullptr);
    }
}

TEST_F(LightScenes, PlaybackResendsTheBoundSceneWithItsPlayFlag)
{
    // Three colours at speed 5 with autoPlay off, so the bind write carries play flag 0 and
    // startPlay has a visible effect.
    SceneViewModel viewModel(gradient(51, 3, 5, false));
    BleDeviceScenes::bindScene(device, &viewModel);
    test::deliverQueued();
    // Clears the bind write so that only the play and stop frames remain to compare.
    adapter.writes.clear();

    const std::vector<BleXyColor> three{wire(colorAt(0)), wire(colorAt(1)), wire(colorAt(2))};
    auto start = test::start(BleDeviceScenes::startPlay(device));
    EXPECT_FALSE(start->error);
    EXPECT_TRUE(viewModel.isPlaying());
    auto stop = test::start(BleDeviceScenes::stopPlay(device));
    EXPECT_FALSE(stop->error);
    EXPECT_FALSE(viewModel.isPlaying());
    // Both frames send the scene's three colours, and only the play flag changes from 1 to 0.
    EXPECT_EQ(written(), (std::vector<QByteArray>{frameBytes(CustomSceneCommand(three, 0.7, 5, 1)),
                                                  frameBytes(CustomSceneCommand(three, 0.7, 5, 0))}))
        << "no filling to five here";

    // A failed write makes startPlay report an error and leaves the view model paused.
    adapter.writeMode = FakeBleAdapter::WriteMode::fail;
    auto failed = test::start(BleDeviceScenes::startPlay(device));
    EXPECT_TRUE(failed->error);
    EXPECT_FALSE(viewModel.isPlaying()) << "the view model follows only a written command";

    BleDeviceScenes::bindScene(device, nullptr);
    adapter.writes.clear();
    // stopPlay with no bound scene completes without an error and without a write.
    auto unbound = test::start(BleDeviceScenes::stopPlay(device));
    EXPECT_TRUE(unbound->done && !unbound->error);
    EXPECT_TRUE(adapter.writes.empty());
}

TEST_F(LightScenes, PlayStateAndSpeedAreTheBoundScenesElseTheLightsOwn)
{
    // With no scene bound, isPlaying and playSpeed report the light's own flag and speed.
    BleDeviceAbilities::setDevicePlayingState(device, true);
    BleDeviceAbilities::setDevicePlaySpeed(device, 4);
    EXPECT_TRUE(device.isPlaying());
    EXPECT_EQ(device.playSpeed(), 4);

    int playingNotes = 0;
    int speedNotes = 0;
    QObject::connect(&device, &BleDevice::isPlayingChanged, [&] { ++playingNotes; });
    QObject::connect(&device, &BleDevice::playSpeedChanged, [&] { ++speedNotes; });
    SceneViewModel viewModel(gradient(61, 3, 10, false));
    BleDeviceScenes::bindScene(device, &viewModel);
    test::deliverQueued();
    // Once a scene is bound, the device reports the scene's paused state and speed 10, and emits
    // change signals for both.
    EXPECT_FALSE(device.isPlaying()) << "a paused scene, though the light's own flag is set";
    EXPECT_EQ(device.playSpeed(), 10);
    EXPECT_GE(playingNotes, 1);
    EXPECT_GE(speedNotes, 1);

    playingNotes = speedNotes = 0;
    // The view model's own changes are forwarded: one playing notification and one speed
    // notification each.
    viewModel.setPlayingState(true);
    EXPECT_TRUE(device.isPlaying());
    EXPECT_EQ(playingNotes, 1) << "the scene's own change reaches the light's watchers";
    viewModel.setScene(gradient(61, 3, 2, false));
    EXPECT_EQ(device.playSpeed(), 2);
    EXPECT_EQ(speedNotes, 1);

    BleDeviceScenes::bindScene(device, nullptr);
    test::deliverQueued();
    // Changing the view model after unbinding must not affect the light, which reports its own
    // values again.
    viewModel.setPlayingState(false);
    EXPECT_EQ(device.playSpeed(), device.devicePlaySpeed()) << "the light's own values once the scene is left";
    EXPECT_EQ(device.isPlaying(), device.devicePlaying());
    const int notesAfterUnbinding = playingNotes;
    viewModel.setPlayingState(true);
    // No further notifications show that the signal connections to the old scene were removed.
    EXPECT_EQ(playingNotes, notesAfterUnbinding) << "a scene left behind is no longer followed";
}

TEST_F(LightScenes, WhatIsDrawnForALightFollowsItsMode)
{
    const QColor warm = HueTemperatureMapper::temperatureToDisplayColor(4000);
    const QColor cool = HueTemperatureMapper::temperatureToDisplayColor(6000);
    const XYYColor one = XYYColor::fromXyyColorData(colorAt(2));
    SceneViewModel viewModel(gradient(61, 3));

    struct Case {
        const char* name;
        std::function<void(BleDevice&)> setUp;
        QList<QColor> drawn;
    };
    // Temperature mode draws two copies of its temperature's colour, or of 4000 when none is
    // stored. Colour and effect modes draw the single colour twice. Sleep mode, colour mode
    // without colours and an unauthorised light draw nothing. With no mode set, stored colours win
    // over a stored temperature.
    const Case cases[] = {
        {"temperature without a value", [](BleDevice& d) { d.setLightMode(LightMode::temperature); }, {warm, warm}},
        {"temperature", [](BleDevice& d) { d.setLightMode(LightMode::temperature); d.storeTemperature(6000); }, {cool, cool}},
        {"one colour", [&](BleDevice& d) { d.setLightMode(LightMode::color); d.storeXyYColors(QList{one}); },
         {one.rgbColor(), one.rgbColor()}},
        {"colour mode without colours", [](BleDevice& d) { d.setLightMode(LightMode::color); }, {}},
        {"effect", [&](BleDevice& d) {
             d.setLightMode(LightMode::effect);
             d.setEffectData(EffectData{EffectType::candle, 100, 3, true, one});
         },
         {one.rgbColor(), one.rgbColor()}},
        {"sleep", [](BleDevice& d) { d.setLightMode(LightMode::sleep); d.storeTemperature(6000); }, {}},
        {"scene", [&](BleDevice& d) { BleDeviceScenes::bindScene(d, &viewModel); }, viewModel.scene().colors()},
        {"no mode: colours first", [&](BleDevice& d) { d.storeXyYColors(QList{one, one, one}); d.storeTemperature(6000); },
         {one.rgbColor(), one.rgbColor(), one.rgbColor()}},
        {"no mode: then temperature", [](BleDevice& d) { d.storeTemperature(6000); }, {cool, cool}},
        {"not authorised", [](BleDevice& d) {
             d._updateState(BleDeviceState::connected);
             d.setLightMode(LightMode::temperature);
         },
         {}},
    };
    for (const Case& c : cases) {
        // Each case builds its own light and adapter, so modes and stored values from one case
        // cannot leak into the next.
        FakeBleAdapter lightAdapter;
        BleDevice light(1, QStringLiteral("AA:00:00:00:03:02"), QStringLiteral("Lamp"));
        light.setAdapter(&lightAdapter);
        light._updateState(BleDeviceState::authored);
        c.setUp(light);
        EXPECT_EQ(BleDeviceScenes::getGradientColors(light), c.drawn) << c.name;
        // The light's displayColors must agree with getGradientColors after every setup.
        EXPECT_EQ(light.displayColors(), c.drawn) << c.name << ": the light keeps what it draws current";
        // Releases the shared view model before the light is destroyed.
        BleDeviceScenes::bindScene(light, nullptr);
    }
}

TEST_F(LightScenes, TheSceneServiceFindsTheLightsSceneOperations)
{
    // Found only because the fixture ran BleDeviceScenes::install.
    const auto operations = ServiceRegistry::instance().find<SceneDeviceOperations>();
    ASSERT_TRUE(operations);
    SceneViewModel viewModel(preset(71, 2));
    operations->bindScene(device, &viewModel);
    test::deliverQueued();
    EXPECT_EQ(device.sceneViewModel(), &viewModel);
    EXPECT_EQ(written(), std::vector<QByteArray>{frameBytes(PresetSceneCommand(2, 0.6))});
}
