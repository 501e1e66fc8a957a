/*
 * Checks how SceneService picks target lights and drives the scene device operations, using a fake
 * device directory and a fake operations object that records each call as a string such as "bind
 * svc-1 S400". The fixture registers both fakes in the service registry before the service is
 * built and removes them afterwards. The view model factory is a process-wide singleton, so every
 * scene id a test creates (400 to 402) is removed in teardown to keep the tests independent. The
 * third light is made with false as makeLight's second argument, and it never appears among the
 * targets.
 */
#include "registries_test_support.h"

#include "core/device_connection/device_connection_reader.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_service.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/service_registry.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Builds a five-colour gradient scene named S<id>. The optional list of light ids becomes the
// scene's saved active lights, and brightness lets a test change the content while keeping the
// same id.
SceneModel gradientScene(int id, double brightness = 0.8, std::optional<QStringList> lights = std::nullopt)
{
    QList<XyyColorData> colours;
    for (int i = 0; i < 5; ++i)
        colours.append(XyyColorData(0.2 + 0.05 * i, 0.3, 0xFF000000 + i, 0, 0));
    return SceneModel({.id = id, .name = QStringLiteral("S%1").arg(id), .colorDataList = colours,
                       .brightness = brightness, .sortOrder = 1, .speed = 4, .type = SceneType::gradient,
                       .activeDeviceIds = std::move(lights)});
}

class SceneServiceTest : public ::testing::Test {
protected:
    SceneServiceTest()
    {
        // Registered before any test body runs. A test that removes the directory later sees the
        // service react at once, which shows the service looks it up on each call.
        ServiceRegistry::instance().put<DeviceDirectory>(directory);
        ServiceRegistry::instance().put<SceneDeviceOperations>(operations);
        for (auto* light : {online1.get(), online2.get(), offline.get()})
            directory->list.append(light);
    }
    ~SceneServiceTest() override
    {
        // The factory outlives each test, so view models left under these ids would reach the next
        // test with their bindings and playing state.
        for (int id : {400, 401, 402})
            factory.remove(id);
        ServiceRegistry::instance().remove<DeviceDirectory>({}, true);
        ServiceRegistry::instance().remove<SceneDeviceOperations>({}, true);
    }

    LogCapture logs;
    std::unique_ptr<BleDevice> online1 = makeLight(QStringLiteral("svc-1"));
    std::unique_ptr<BleDevice> online2 = makeLight(QStringLiteral("svc-2"));
    std::unique_ptr<BleDevice> offline = makeLight(QStringLiteral("svc-3"), false);
    std::shared_ptr<FakeDeviceDirectory> directory = std::make_shared<FakeDeviceDirectory>();
    std::shared_ptr<FakeSceneOperations> operations = std::make_shared<FakeSceneOperations>();
    SceneManager manager;
    SceneViewModelFactory& factory = SceneViewModelFactory::instance();
    // Declared last so the manager and the factory it takes by reference already exist when it is
    // built.
    SceneService service{manager, factory, DeviceConnectionReader::instance()};
};

} // namespace

TEST_F(SceneServiceTest, ConnectedLightsComeFromTheRegistryInOrder)
{
    // Only the two connected lights come back, in the directory's insertion order; the third light
    // is left out.
    EXPECT_EQ(service.getConnectedDevices(), (QList<BleDevice*>{online1.get(), online2.get()}));
    ServiceRegistry::instance().remove<DeviceDirectory>({}, true);
    EXPECT_TRUE(service.getConnectedDevices().isEmpty()) << "no registry, no lights";
}

TEST_F(SceneServiceTest, SelectingBindsControllableTargetsOnce)
{
    // Both eligible lights receive one bind each, in directory order.
    auto viewModel = factory.getOrCreate(gradientScene(400));
    service.selectScene(*viewModel);
    EXPECT_EQ(operations->calls, (QStringList{"bind svc-1 S400", "bind svc-2 S400"}));

    operations->calls.clear();
    // Selecting the same view model again with unchanged content sends nothing and logs that the
    // step was skipped.
    service.selectScene(*viewModel);
    EXPECT_TRUE(operations->calls.isEmpty()) << "the same content is not sent again";
    EXPECT_TRUE(logs.contains("所有目标设备已使用相同内容的场景，跳过重复设置"));

    // The factory hands back the shared view model for id 400, now with brightness 0.3, so the
    // content differs and both lights are bound again.
    auto brighter = factory.getOrCreate(gradientScene(400, 0.3));
    service.selectScene(*brighter);
    EXPECT_EQ(operations->calls, (QStringList{"bind svc-1 S400", "bind svc-2 S400"}));
}

TEST_F(SceneServiceTest, SavedLightsLimitTheTargets)
{
    // The saved list names only the light that is never a target, so nothing is bound.
    auto onlyOffline = factory.getOrCreate(gradientScene(401, 0.8, QStringList{"svc-3"}));
    service.selectScene(*onlyOffline);
    EXPECT_TRUE(operations->calls.isEmpty());

    // Of the two saved lights only svc-2 is a target, so the saved list narrows the targets rather
    // than adding to them.
    auto one = factory.getOrCreate(gradientScene(402, 0.8, QStringList{"svc-2", "svc-3"}));
    service.selectScene(*one);
    EXPECT_EQ(operations->calls, QStringList{"bind svc-2 S402"});
}

TEST_F(SceneServiceTest, LightsWithoutColourPointsSkipGradients)
{
    DeviceInfo info = online1->effectiveDeviceInfo();
    // With zero colour points neither online light supports a gradient, so selection binds nothing
    // and logs the unsupported scene.
    info.colorPoints = 0;
    online1->setDeviceInfo(info);
    online2->setDeviceInfo(info);
    service.selectScene(*factory.getOrCreate(gradientScene(400)));
    EXPECT_TRUE(operations->calls.isEmpty());
    EXPECT_TRUE(logs.contains("[SceneService] 当前目标设备均不支持场景: S400"));
}

TEST_F(SceneServiceTest, StartingOneSceneStopsTheOther)
{
    auto a = factory.getOrCreate(gradientScene(400));
    auto b = factory.getOrCreate(gradientScene(401));
    // Binding through the fake records calls, so the list is cleared after the first start and
    // only the later calls are compared.
    operations->bindScene(*online1, a.get());
    operations->bindScene(*online2, b.get());
    await(service.startScenePlayback(a));
    ASSERT_TRUE(a->isPlaying());
    operations->calls.clear();

    // Starting b stops a and unbinds a's light; only b's own light, svc-2, gets a start call.
    await(service.startScenePlayback(b));
    EXPECT_FALSE(a->isPlaying());
    EXPECT_EQ(a->boundDeviceCount(), 0) << "the stopped scene forgets its lights";
    EXPECT_TRUE(b->isPlaying());
    EXPECT_EQ(operations->calls, QStringList{"start svc-2"});

    operations->calls.clear();
    // Stopping sends stop only to the light bound to b.
    await(service.stopScenePlayback(b));
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(operations->calls, QStringList{"stop svc-2"});
}
