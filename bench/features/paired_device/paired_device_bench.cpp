// Budget: recording and restoring 50 controllable lights at most 1 ms (the
// commands handed to the lights' throttles).
#include "core/ble_scenes/ble_device_scenes.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QCoroTask>

using namespace quorvel;

namespace {

void BM_RecordAndRestoreFiftyLights(benchmark::State& state)
{
    ManualClock clock;
    // Installed before the database and the lights exist, and before the grid is built.
    BleDeviceScenes::install();
    QTemporaryDir dir;
    AppDatabase database(AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}});
    QCoro::waitFor(DeviceManager::instance().initialize(
        std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
    for (int i = 0; i < 50; ++i) {
        // The "mock-" ids give simulated lights: their state changes, but nothing is sent.
        auto* device = new BleDevice(1, QStringLiteral("mock-%1").arg(i), QStringLiteral("Light %1").arg(i));
        QCoro::waitFor(DeviceManager::instance().addDevice(device));
        // Each light gets its own colour, with green running from 40 to 89, so the recorded states
        // differ from light to light.
        device->setXyYColors(QList<XYYColor>{XYYColor::fromDisplayRgb(QColor(200, 40 + i, 90))});
        // Each light is marked ready and stamped with the manual clock's time, so all 50 take part
        // in the record and the restore.
        DeviceConnectionStore::instance().updateModel(
            device, DeviceConnectionModel{device->id(), DeviceConnectionPhase::ready, std::nullopt, clock.now(),
                                          std::nullopt});
    }
    PairedDeviceGridController grid;
    double preview = 0.2;
    for (auto _ : state) {
        const PairedDeviceGridController::DeviceStateRecord record = grid.recordCurrentDeviceStates();
        state.PauseTiming();
        // Alternates between 0.7 and 0.2, starting at 0.7, so every preview moves each light away
        // from what the last restore put back. It runs outside the timed part.
        preview = preview > 0.5 ? 0.2 : 0.7; // a preview changed every light
        grid.setBrightnessToAllDevices(preview);
        state.ResumeTiming();
        // Only the record and the restore are timed: the pair the budget counts.
        grid.restoreDeviceStates(record);
    }
    // Clears the singleton, so the 50 lights do not outlive this benchmark.
    DeviceManager::resetForTesting();
}
BENCHMARK(BM_RecordAndRestoreFiftyLights)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
