// Budgets, with 10 lights: one drag update on the UI thread (constrain, queue
// the save, submit the preview) at most 2 ms; one save of the layout at most
// 3 ms; one preview delivery at most 0.5 ms.
#include "core/database/app_database.h"
#include "core/database/desktop_rhythm_layout_dao.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/utils/app_log.h"
#include "core/utils/manual_clock.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/entertainment_space/services/layout_preview_output.h"
#include "features/entertainment_space/services/layout_save_queue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QCoroTask>

using namespace quorvel;

namespace {

// Ten controllable simulated-id lights ("mock-" lights change state and
// write nothing) in a registry over a temporary database, and a room of
// them stored once.
struct Room {
    ManualClock clock;
    QTemporaryDir dir;
    AppDatabase database{AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}}};
    std::shared_ptr<DriftDesktopRhythmLayoutDao> dao = std::make_shared<DriftDesktopRhythmLayoutDao>(database);
    std::shared_ptr<const DesktopRhythmLayoutRepository> repository = std::make_shared<DesktopRhythmLayoutRepository>(
        [dao = dao] { return std::make_shared<DriftDesktopRhythmLayoutPersistenceRepository>(dao); });
    std::unique_ptr<EntertainmentSpaceController> controller;

    Room()
    {
        QCoro::waitFor(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
        for (int i = 0; i < 10; ++i) {
            auto* device = new BleDevice(i % 2 ? 1 : 2, QStringLiteral("mock-%1").arg(i), QStringLiteral("Light %1").arg(i));
            device->capabilities()->updateDeviceProfile(5, std::nullopt);
            device->capabilities()->updateRhythmSegmentCount(3);
            QCoro::waitFor(DeviceManager::instance().addDevice(device));
            DeviceConnectionStore::instance().updateModel(
                device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                              std::nullopt});
        }
        controller = std::make_unique<EntertainmentSpaceController>(std::nullopt, EntertainmentSpaceType::tv, repository);
        QCoro::waitFor(controller->loadInitialRoom());
        settle();
    }
    ~Room()
    {
        settle();
        controller.reset();
        DeviceManager::resetForTesting();
    }

    // Lets queued deliveries run and waits for the saves on their thread.
    void settle()
    {
        do {
            QCoreApplication::processEvents();
        } while (!controller->saveQueue().isIdle());
        QCoreApplication::processEvents();
    }
};

void BM_DragUpdate(benchmark::State& state)
{
    Room room;
    room.controller->selectNode(QStringLiteral("mock-3"));
    room.settle();
    double direction = 1;
    for (auto _ : state) {
        room.controller->updatePositionPlanarDelta(4 * direction, 2 * direction, 420, 300);
        state.PauseTiming();
        direction = -direction;
        room.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DragUpdate)->Unit(benchmark::kMicrosecond);

void BM_SaveLayout(benchmark::State& state)
{
    Room room;
    const DesktopRhythmLayout layout = room.controller->layoutFromNodes();
    qint64 at = 1;
    for (auto _ : state)
        room.repository->save(layout, ++at);
}
BENCHMARK(BM_SaveLayout)->Unit(benchmark::kMicrosecond);

void BM_PreviewDelivery(benchmark::State& state)
{
    Room room;
    LayoutPreviewColorIntent intent;
    for (const IsometricLightNode& node : room.controller->nodes()) {
        intent.pointColors.insert(node.id(), {0xFF087DC0, 0xFF7A7098, 0xFFEB636F});
        intent.colors.insert(node.id(), 0xFF7A7098);
    }
    LayoutPreviewOutput output;
    for (auto _ : state) {
        state.PauseTiming();
        output.submit(intent);
        state.ResumeTiming();
        // The one queued delivery, and nothing else of the loop.
        QCoreApplication::sendPostedEvents(&output, QEvent::MetaCall);
    }
}
BENCHMARK(BM_PreviewDelivery)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
