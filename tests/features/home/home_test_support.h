/*
 * Builds the home tab's controllers over the real device and scene registries on a per-test
 * database, with a manual clock and, where asked, simulated lights. HomeFixture's constructor
 * prepares the device manager and scene manager, and openHome then creates the controllers and
 * registers them in the ServiceRegistry; tests call openHome before touching sceneRow or home.
 * closeHome tears things down in a set order: controllers, then the registry, then the device
 * manager, settling posted events between steps. HomeWithLights adds three five-point lights in
 * the ready phase and a flush that advances the clock.
 */
#pragma once

// The home tab's controllers over the real device and scene registries on a
// database file of the test's own, with simulated lights through the real
// adapter where a test asks for them. Time runs on a manual clock.
#include "core/registries/registries_test_support.h"

#include "core/ble/ble_device.h"
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "core/registries/scene_service.h"
#include "core/registries/scene_view_model_factory.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/scene_save_service.h"
#include "features/home/home_controller.h"
#include "features/home/home_scene_controller.h"
#include "features/home/scene_global_controller.h"
#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "route/route_visibility_observer.h"
#include "support/async_test_support.h"
#include "support/simulated_light_set.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace quorvel::test {

inline void settle()
{
    // Delivers up to ten rounds of posted events, together with deferred deletes, so controllers
    // released through deleteLater are actually destroyed.
    deliverPostedEvents({.rounds = 10, .deferredDeletes = true});
}

// Gives a controller a shared_ptr whose deleter calls onClose when T has one (checked at compile
// time) and then deleteLater. The object therefore dies at the next settle rather than at once.
template <typename T>
std::shared_ptr<T> closingController(T* controller)
{
    return std::shared_ptr<T>(controller, [](T* c) {
        if constexpr (requires { c->onClose(); })
            c->onClose();
        c->deleteLater();
    });
}

// Bluetooth start-up that answers after 10 ms of the manual clock.
struct FakeBleStartup {
    int checks = 0;
    int readies = 0;
    bool canScan = true;
    // The number of permission checks that throw before checks start to answer.
    int failuresLeft = 0;

    HomeController::BleStartup startup()
    {
        return {
            [this]() -> QCoro::Task<ScanPermissionStatus> {
                ++checks;
                auto waiting = delay(std::chrono::milliseconds(10));
                co_await waiting;
                if (failuresLeft > 0) {
                    --failuresLeft;
                    throw std::runtime_error("adapter vanished");
                }
                co_return ScanPermissionStatus{.canScan = canScan, .hasDenied = !canScan};
            },
            [this]() -> QCoro::Task<bool> {
                ++readies;
                auto waiting = delay(std::chrono::milliseconds(10));
                co_await waiting;
                co_return false;
            },
        };
    }
};

class HomeFixture : public ::testing::Test {
protected:
    // Members are built before this body runs, so the database already exists here. The device
    // manager and the scene manager both sit on it.
    HomeFixture()
    {
        BleDeviceScenes::install();
        DeviceManager::resetForTesting();
        run(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database.db()))));
        scenes.initialize(database.db());
        ServiceRegistry::instance().put<RouteVisibilityObserver>(observer);
    }
    // HomeWithLights calls closeHome first. A second run finds the fixture's pointers already
    // empty.
    ~HomeFixture() override { closeHome(); }

    // The controllers, the registry and the lights go, in that order.
    void closeHome()
    {
        header.reset();
        home.reset();
        sceneRow.reset();
        editGrid.reset();
        grid.reset();
        ServiceRegistry::instance().reset();
        settle();
        DeviceManager::resetForTesting();
        settle();
    }

    template <typename T>
    static void run(QCoro::Task<T> task)
    {
        // Drives the task, settles, then requires it to have finished without an error.
        auto outcome = runTask(std::move(task));
        settle();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }

    // The tab's controllers as its binding registers them, over this test's registries.
    void openHome()
    {
        ServiceRegistry& registry = ServiceRegistry::instance();
        grid = closingController(new PairedDeviceGridController);
        registry.put<PairedDeviceGridController>(grid);
        editGrid = closingController(new EditableDeviceGridController);
        registry.put<EditableDeviceGridController>(editGrid);
        sceneRow = closingController(new HomeSceneController(service, scenes, saver));
        registry.put<HomeSceneController>(sceneRow);
        // The same object is registered under both interfaces, so a lookup by either one reaches
        // this controller.
        registry.put<HomeSceneControl>(std::static_pointer_cast<HomeSceneControl>(sceneRow));
        registry.put<HomeSceneSelection>(std::static_pointer_cast<HomeSceneSelection>(sceneRow));
        home = closingController(new HomeController(ble.startup()));
        home->onInit();
        registry.put<HomeController>(home);
        header = closingController(new SceneGlobalController);
        header->onInit();
        registry.put<SceneGlobalController>(header);
        settle();
    }

    // A mock light ("mock-" id: nothing reaches a radio).
    BleDevice* addMockLight(const QString& id, bool controllable = true)
    {
        auto* device = new BleDevice(1, id, id);
        run(DeviceManager::instance().addDevice(device));
        // A light that is not controllable is left in the connecting phase.
        setPhase(device, controllable ? DeviceConnectionPhase::ready : DeviceConnectionPhase::connecting);
        return device;
    }

    void setPhase(BleDevice* device, DeviceConnectionPhase phase)
    {
        // Stamps the model with the manual clock's current time; the remaining fields are empty.
        DeviceConnectionStore::instance().updateModel(
            device, DeviceConnectionModel{device->id(), phase, std::nullopt, clock.now(), std::nullopt});
    }

    SceneModel addScene(int id, const QString& name, QList<QColor> colors)
    {
        // The colours are converted to xyY data. One colour makes a preset scene and more make a
        // gradient; brightness and speed are fixed.
        SceneModel scene({.id = id,
                          .name = name,
                          .colorDataList = ColorListExtension::toXyyColorDataList(colors),
                          .brightness = 0.8,
                          .speed = 6,
                          .type = colors.size() > 1 ? SceneType::gradient : SceneType::preset});
        scenes.addScene(scene);
        return scene;
    }

    QStringList storedDeviceIds()
    {
        QStringList ids;
        // Reads the rows straight from the DAO, bypassing the device manager.
        for (const DeviceRecord& record : DriftDeviceDao(database.db()).fetchAllDevices())
            ids << record.id;
        return ids;
    }

    TempAppDirs dirs;
    ManualClock clock;
    LogCapture logs;
    TestDatabase database{dirs};
    // service and saver are built from scenes, so it must stay declared above them. Likewise dirs
    // must stay above database.
    SceneManager scenes;
    SceneService service{scenes, SceneViewModelFactory::instance(), DeviceConnectionReader::instance()};
    SceneSaveService saver{scenes};
    std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
    FakeBleStartup ble;
    std::shared_ptr<PairedDeviceGridController> grid;
    std::shared_ptr<EditableDeviceGridController> editGrid;
    std::shared_ptr<HomeSceneController> sceneRow;
    std::shared_ptr<HomeController> home;
    std::shared_ptr<SceneGlobalController> header;
};

// Three simulated lights (strips of five colour points) registered, connected
// and authorised, on top of the home fixture.
class HomeWithLights : public HomeFixture {
protected:
    static std::vector<SimulatedLightProfile> profiles()
    {
        std::vector<SimulatedLightProfile> list;
        for (int index : {1, 4, 7})
            list.push_back(SimulatedLightProfile::forIndex(index));
        return list;
    }

    // The base constructor has already initialised the device manager when the lights are added
    // here.
    HomeWithLights() : lights(profiles())
    {
        for (std::size_t i = 0; i < 3; ++i) {
            BleDevice* device = lights.take(i);
            // Five colour points let the lights show five-colour gradients.
            device->setDeviceInfo(DeviceInfo{.colorPoints = 5});
            run(DeviceManager::instance().addDevice(device));
            setPhase(device, DeviceConnectionPhase::ready);
            devices[i] = device;
        }
    }
    // The lights go before the radio they talk over.
    ~HomeWithLights() override { closeHome(); }

    // Lets every throttle send and every reply come back.
    void flush()
    {
        settle();
        // 500 ms of the manual clock, then a second settle to deliver what the advance released.
        clock.advance(std::chrono::milliseconds(500));
        settle();
    }
    // The state of the i-th simulated light, indexed in the same order as devices.
    const SimulatedLight::State& shown(int i) const { return lights.lights[std::size_t(i)]->state(); }

    SimulatedLightSet lights;
    std::array<BleDevice*, 3> devices{};
};

} // namespace quorvel::test
