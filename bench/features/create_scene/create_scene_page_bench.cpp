// "/finish-create-scene" from the route's work (the lights' grid and the
// page controller, as its binding makes them) to the page's first frame, with
// five colours from a photo and three paired lights.
#include "core/ble/ble_device.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/scene_creation_controller.h"
#include "features/create_scene/scene_save_service.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "support/page_bench.h"
#include "support/quick_test_support.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quorvel;

namespace {

// The five colours passed to the controller as the palette taken from the photo; they are built
// once and reused by every iteration.
const QList<QColor> kFive{QColor(255, 0, 0), QColor(255, 140, 0), QColor(0, 200, 80), QColor(0, 80, 255),
                          QColor(160, 0, 255)};

// Budget: at most 100 ms to the first frame (software renderer, offscreen).
void BM_FinishCreateSceneFirstFrame(benchmark::State& state)
{
    // This folder holds both the database file and the photo, and it lives for the whole
    // benchmark, so both last through every iteration.
    QTemporaryDir dir;
    AppDatabase database(AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}});
    // waitFor blocks until the device manager has finished initializing over this database, so the
    // lights below are added to a ready registry.
    QCoro::waitFor(DeviceManager::instance().initialize(
        std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
    // Three lights, B1 to B3. Each one is marked ready in the connection store before it is added
    // to the device manager, so the grid sees three paired lights.
    for (int i = 1; i <= 3; ++i) {
        auto* light = new BleDevice(3, QStringLiteral("B%1").arg(i), QStringLiteral("Strip %1").arg(i));
        DeviceConnectionModel model = DeviceConnectionStore::createInitialModel(light->id());
        model.phase = DeviceConnectionPhase::ready;
        DeviceConnectionStore::instance().updateModel(light, model);
        QCoro::waitFor(DeviceManager::instance().addDevice(light));
    }
    // The scene registry and the save service are built once, outside the timed loop. Every
    // iteration's controller is handed the same save service.
    SceneManager scenes;
    scenes.initialize(database);
    SceneSaveService saveService(scenes);
    const QString photo = dir.path() + QStringLiteral("/photo.png");
    // A 360 by 360 single-colour picture is written as a PNG (QImage::save picks the format from
    // the suffix), so the controller gets a real image file.
    QImage picture(360, 360, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 20));
    picture.save(photo);

    QTemporaryDir viewDir;
    // The widget views and the create-scene views are gathered under viewDir, and the page is
    // loaded from the folder this returns.
    const QString views = test::flatQmlViews(viewDir, {QUORVEL_WIDGET_VIEWS, QUORVEL_CREATE_SCENE_VIEWS});
    QQmlEngine engine;
    // The views compiled once, as the program's cache would hold them.
    QQmlComponent component(&engine, QUrl::fromLocalFile(views + QStringLiteral("/FinishCreateScenePage.qml")));
    // Each iteration times building the grid and controller, registering the controller and
    // showing the page up to its first frame. The teardown after SetIterationTime is not counted.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        PairedDeviceGridController grid;
        auto controller = std::make_shared<SceneCreationController>(
            grid, saveService, SceneCreationArguments{.imageFile = photo, .colors = kFive});
        // The controller is put into the service registry before the page is shown, because the
        // page is created against what the registry holds at that point.
        ServiceRegistry::instance().put<SceneCreationController>(controller);
        bench::PageWindow shown;
        // A false result ends the loop early, and the remaining iterations do not run.
        if (!shown.showFirstFrame(component, state))
            break;
        // Manual time is given in seconds: for example, 42,000,000 ns divided by 1e9 is 0.042 s,
        // which is compared against the 100 ms budget.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Teardown runs in this order: the page, then the registry entry, then closing and
        // releasing the controller. The grid is destroyed last, when the iteration's scope ends.
        shown.page.reset();
        ServiceRegistry::instance().remove<SceneCreationController>();
        controller->onClose();
        controller.reset();
        // Objects queued with deleteLater are destroyed now, so leftovers from one page do not
        // pile up into the next iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
// With UseManualTime, the reported time is the SetIterationTime values rather than the loop's wall
// clock; the count is fixed at 20 iterations.
BENCHMARK(BM_FinishCreateSceneFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
