/*
 * Exercises the scene view model: the speed-to-timing table, colour-stepping animation driven by a
 * manual clock, which scenes may play, and how lights bind and unbind as they switch off, change
 * scene or are destroyed. It also checks the factory that shares one view model per scene id. It
 * covers the link to the home screen's current scene as well, which the fixture supplies as a fake
 * registered in the service registry. The ManualClock member lets tests move time by exact
 * amounts, so step progress can be checked as exact fractions.
 */
#include "registries_test_support.h"

#include "core/registries/scene_speed_resolver.h"
#include "core/registries/scene_view_model.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Builds a scene with the given number of colours, spaced along x, plus whatever type, speed and
// auto-play flag a test needs.
SceneModel scene(int id, int colors, SceneType type = SceneType::gradient, int speed = 0, bool autoPlay = false)
{
    QList<XyyColorData> list;
    for (int i = 0; i < colors; ++i)
        list.append(XyyColorData(0.2 + 0.05 * i, 0.3, 0xFF000000 + i, 0, 0));
    return SceneModel({.id = id, .name = QStringLiteral("Scene %1").arg(id), .colorDataList = list, .brightness = 1.0,
                       .sortOrder = 1, .speed = speed, .autoPlay = autoPlay, .type = type});
}

// Binds as the light link does: the light points at the view model first.
void bind(BleDevice& device, SceneViewModel& viewModel)
{
    device.setSceneViewModel(&viewModel);
    viewModel.bindDevice(&device);
}

class ViewModelTest : public ::testing::Test {
protected:
    ViewModelTest() { ServiceRegistry::instance().put<HomeSceneControl>(home); }
    ~ViewModelTest() override { ServiceRegistry::instance().remove<HomeSceneControl>({}, true); }

    LogCapture logs;
    ManualClock clock;
    std::shared_ptr<FakeHome> home = std::make_shared<FakeHome>();
};

} // namespace

TEST(SceneSpeedResolver, SpeedsBecomeCycleAndStepTimes)
{
    // Speeds 1 to 12 map to cycle times that shrink as speed rises. The values 0, 13 and -1 fall
    // outside that range and get 3600 ms, the same as speed 9.
    const std::pair<int, double> cycles[] = {{1, 21000}, {2, 17200}, {6, 7000}, {9, 3600}, {12, 2000},
                                             {0, 3600},  {13, 3600}, {-1, 3600}};
    for (const auto& [speed, ms] : cycles)
        EXPECT_EQ(SceneSpeedResolver::getCycleTimeMs(speed), ms) << speed;
    // A step is the cycle split over the colours: 3600 / 5 = 720 and 2000 / 4 = 500. With no
    // colours the whole cycle of 2000 is returned instead of dividing by zero.
    EXPECT_EQ(SceneSpeedResolver::getStepIntervalMs(0, 5), 720);
    EXPECT_EQ(SceneSpeedResolver::getStepIntervalMs(12, 4), 500);
    EXPECT_EQ(SceneSpeedResolver::getStepIntervalMs(12, 0), 2000);
}

TEST_F(ViewModelTest, AnimationStepsThroughTheColours)
{
    SceneViewModel viewModel(scene(300, 5, SceneType::gradient, 13)); // plays at speed 9: 720 ms a step
    EXPECT_FALSE(viewModel.updateAnimation()) << "stopped";
    viewModel.startPlaying();
    viewModel.resetAnimationState();
    ASSERT_TRUE(viewModel.isPlaying());
    EXPECT_TRUE(viewModel.updateAnimation()) << "the first frame only starts the step";
    ASSERT_TRUE(viewModel.stepStartedAt().has_value());
    // Half of the 720 ms step has passed, so progress reads 0.5 while the index stays at 0.
    clock.advance(360ms);
    viewModel.updateAnimation();
    EXPECT_DOUBLE_EQ(viewModel.stepProgress(), 0.5);
    EXPECT_EQ(viewModel.currentColorIndex(), 0);
    // At the full 720 ms the step completes: the index moves to 1 and progress restarts at 0.
    clock.advance(360ms);
    viewModel.updateAnimation();
    EXPECT_EQ(viewModel.currentColorIndex(), 1);
    EXPECT_EQ(viewModel.stepProgress(), 0.0);
    // Four more whole steps from index 1 visit 2, 3 and 4, then wrap to 0 with five colours.
    for (int i = 0; i < 4; ++i) {
        clock.advance(720ms);
        viewModel.updateAnimation();
    }
    EXPECT_EQ(viewModel.currentColorIndex(), 0) << "wraps after the last colour";

    // Clearing the playing flag also drops the step start, so a later update reports nothing to
    // draw.
    viewModel.setPlayingState(false);
    EXPECT_FALSE(viewModel.isPlaying());
    EXPECT_FALSE(viewModel.stepStartedAt().has_value());
    EXPECT_FALSE(viewModel.updateAnimation());
}

TEST_F(ViewModelTest, ScenesThatCannotPlayNeverStart)
{
    // A one-colour preset, a one-colour gradient and a five-colour preset are all unplayable.
    // Neither setting the flag nor starting makes them play.
    for (const SceneModel& model : {scene(301, 1, SceneType::preset), scene(302, 1), scene(303, 5, SceneType::preset)}) {
        SceneViewModel viewModel(model);
        EXPECT_FALSE(viewModel.isPlayable());
        viewModel.setPlayingState(true);
        viewModel.startPlaying();
        EXPECT_FALSE(viewModel.isPlaying()) << model.id();
        EXPECT_FALSE(viewModel.updateAnimation());
    }
}

TEST_F(ViewModelTest, SwitchingOffTheOnlyActiveLightStopsTheScene)
{
    auto light = makeLight(QStringLiteral("vm-1"));
    auto viewModel = SceneViewModelFactory::instance().getOrCreate(scene(310, 5));
    bind(*light, *viewModel);
    viewModel->startPlaying();
    // The home screen shows this scene, so stopping the scene should clear that choice.
    home->current = 310;

    // Switching off the only bound light and reporting it to the factory leaves no active light.
    // That stops the scene, unbinds it and clears the home selection.
    light->setPowerOnOff(false);
    SceneViewModelFactory::instance().onDeviceStateChanged(*light);
    EXPECT_FALSE(viewModel->isPlaying());
    EXPECT_EQ(viewModel->boundDeviceCount(), 0);
    EXPECT_FALSE(home->current.has_value()) << "the home screen forgets the scene";
    EXPECT_TRUE(logs.contains(" - 没有活跃设备，自动停止播放"));
    // Removed by hand because the factory is shared across tests.
    SceneViewModelFactory::instance().remove(310);
}

TEST_F(ViewModelTest, BindingAnActiveLightStartsAutoPlayScenesOnly)
{
    struct Case {
        bool autoPlay;
        bool controllable;
        bool on;
        bool playing;
    };
    // Only the first case has auto-play, a controllable light and power on, so only it starts
    // playing. In every case the light is still bound.
    const Case cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false},
                          {true, true, false, false}};
    for (const Case& c : cases) {
        auto light = makeLight(QStringLiteral("vm-auto"), c.controllable, c.on);
        SceneViewModel viewModel(scene(320, 5, SceneType::gradient, 3, c.autoPlay));
        bind(*light, viewModel);
        EXPECT_EQ(viewModel.isPlaying(), c.playing) << c.autoPlay << c.controllable << c.on;
        EXPECT_EQ(viewModel.getDevicesUsingScene(), QList<BleDevice*>{light.get()});
    }
}

TEST_F(ViewModelTest, LightsLeaveWhenTheyShowAnotherSceneOrGo)
{
    auto first = makeLight(QStringLiteral("vm-a"));
    auto second = makeLight(QStringLiteral("vm-b"));
    SceneViewModel viewModel(scene(330, 5));
    SceneViewModel other(scene(331, 5));
    bind(*first, viewModel);
    bind(*second, viewModel);
    bind(*first, viewModel); // a second bind is ignored
    EXPECT_EQ(viewModel.boundDeviceCount(), 2);

    // Binding the first light to another scene removes it from this one straight away.
    bind(*first, other);
    EXPECT_FALSE(viewModel.isBound(first->id())) << "switching scene unbinds at once";
    // Destroying the second light drops it from both the list and the count.
    second.reset();
    EXPECT_TRUE(viewModel.getDevicesUsingScene().isEmpty()) << "a light that is gone is dropped";
    EXPECT_EQ(viewModel.boundDeviceCount(), 0);
}

TEST_F(ViewModelTest, StoppingUnbindsAndClearsTheHomeSelection)
{
    auto light = makeLight(QStringLiteral("vm-stop"));
    SceneViewModel viewModel(scene(340, 3));
    bind(*light, viewModel);
    viewModel.startPlaying();
    home->current = 999; // another scene: left alone
    // Stopping unbinds the light but leaves the home selection alone, since it names another
    // scene.
    viewModel.stopPlayingScene();
    EXPECT_EQ(viewModel.boundDeviceCount(), 0);
    EXPECT_EQ(home->current, 999);
    home->current = 340;
    // With the home screen on this scene, unbinding everything also clears it.
    viewModel.unbindAllDevices();
    EXPECT_FALSE(home->current.has_value());
}

TEST_F(ViewModelTest, FactorySharesOneViewModelPerScene)
{
    auto& factory = SceneViewModelFactory::instance();
    // A second request for id 350 returns the same object, updated in place with the newer name
    // and three colours.
    const auto first = factory.getOrCreate(scene(350, 2));
    SceneModelFields newer = scene(350, 3).fields();
    newer.name = QStringLiteral("Renamed");
    const auto second = factory.getOrCreate(SceneModel(newer));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->scene().name(), "Renamed");
    EXPECT_EQ(first->scene().colorDataList().size(), 3);

    const SceneModel preview = *SceneModel::createTempSceneForPreview(
        {XYYColor::fromComponents({0.3, 0.3}, {0, 0}, Qt::white)}, 1, 1.0);
    // Preview scenes get a fresh view model on every call and are never stored, so a lookup by the
    // preview id finds nothing.
    EXPECT_NE(factory.getOrCreate(preview), factory.getOrCreate(preview));
    EXPECT_EQ(factory.find(SceneModel::kPreviewId), nullptr);

    // The list keeps the input order and reuses the stored view model for 350.
    const auto list = factory.getOrCreateList({scene(351, 2), scene(350, 2)});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1], first);

    auto light = makeLight(QStringLiteral("vm-f"));
    bind(*light, *first);
    first->startPlaying();
    list[0]->startPlaying();
    // Every playing view model except the one passed in is stopped.
    factory.stopAllPlaying(first.get());
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(list[0]->isPlaying());
    // Cleans the shared factory for later tests.
    factory.remove(350);
    factory.remove(351);
    EXPECT_EQ(factory.find(350), nullptr);
}

TEST_F(ViewModelTest, LightsDoNotOutliveTheirViewModel)
{
    auto light = makeLight(QStringLiteral("vm-gone"));
    {
        SceneViewModel viewModel(scene(360, 2));
        bind(*light, viewModel);
        ASSERT_EQ(light->sceneViewModel(), &viewModel);
    }
    // Destroying the view model clears the light's pointer back to it, so the light is not left
    // pointing at a destroyed object.
    EXPECT_EQ(light->sceneViewModel(), nullptr);
}
