// Budgets: one slot change of a light (its nine rows written in one
// transaction, the Program tab's entries rebuilt over 50 lights × 9
// programs, and the page's groups read again) takes at most 3 ms on a quiet
// disk; resolveNextProgramOccurrence takes at most 5 µs.

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_factory.h"
#include "core/database/app_database.h"
#include "core/database/database_records.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/database/program_schedule_dao.h"
#include "core/database/program_schedule_repository.h"
#include "core/devices/device_manager.h"
#include "core/utils/service_registry.h"
#include "features/program/program_binding.h"
#include "features/program/program_cache_repository.h"
#include "features/program/program_next_occurrence.h"
#include "features/program/program_tab_controller.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

using namespace quorvel;

namespace {

// Four passes of event processing let queued work from the calls before it run, including work
// that posts further work.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

void BM_ResolveNextProgramOccurrence(benchmark::State& state)
{
    int minute = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolveNextProgramOccurrence(QTime(21, minute)));
        // The minute steps by 7 modulo 60: 0, 7, …, 56, 3, 10, …. Since 7 and 60 share no factor,
        // every minute of 21:xx comes up before the cycle repeats.
        minute = (minute + 7) % 60;
    }
}
BENCHMARK(BM_ResolveNextProgramOccurrence);

ProgramScheduleData program(int slot, int variant)
{
    ProgramScheduleData data;
    data.slotIndex = slot;
    // The base stamp gets an hour per slot plus the variant, so each new variant makes a slot
    // differ from its stored row.
    data.timestamp = 1767600000 + slot * 3600 + variant;
    // Odd slots are sleep and even slots are wake.
    data.wakeOrSleep = slot % 2 ? WakeOrSleep::sleep : WakeOrSleep::wake;
    // The enabled flag flips with the variant's parity.
    data.enabled = variant % 2 == 0;
    return data;
}

void BM_SlotChangeOverFiftyLights(benchmark::State& state)
{
    QTemporaryDir dir;
    AppDatabase database(AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}});
    auto scheduleDao = std::make_shared<DriftProgramScheduleDao>(database);
    // The program cache reads and writes through this benchmark's own database.
    ProgramCacheRepository::resetForTesting(std::make_shared<DriftProgramScheduleRepository>(scheduleDao));
    {
        // The load task is kept in scope while settle runs, and is dropped at the closing brace.
        auto loading = DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database)));
        settle();
    }
    for (int n = 0; n < 50; ++n) {
        DeviceRecord record;
        // The id's last byte is n in two-digit hex, so n = 25 gives "AA:BB:CC:00:00:19".
        record.id = QStringLiteral("AA:BB:CC:00:00:%1").arg(n, 2, 16, QLatin1Char('0'));
        record.name = QStringLiteral("Light %1").arg(n);
        record.deviceIcon = 1;
        // release() hands the raw light to the manager.
        auto adding = DeviceManager::instance().addDevice(BleDeviceFactory::fromDbDevice(record).release());
        settle();
    }
    // Every light gets all nine slots before the binding is built, so the tab starts with 50 × 9 =
    // 450 entries.
    for (BleDevice* device : DeviceManager::instance().devices()) {
        QMap<int, ProgramScheduleData> slotMap;
        for (int slot = 0; slot < 9; ++slot)
            slotMap.insert(slot, program(slot, 0));
        device->setTimerWakeSleepSlots(slotMap);
    }
    ProgramBinding::dependencies();
    auto tab = ServiceRegistry::instance().find<ProgramTabController>();
    settle();
    // The light at index 25 is the one whose slot changes in every iteration.
    BleDevice* changing = DeviceManager::instance().devices().at(25);
    int variant = 0;
    for (auto _ : state) {
        QMap<int, ProgramScheduleData> slotMap = changing->timerWakeSleepSlots();
        // Only slot 4 changes, with a fresh variant each time, so every iteration is a real
        // change.
        slotMap.insert(4, program(4, ++variant));
        // The tab's watcher writes the nine rows and rebuilds the entries.
        changing->setTimerWakeSleepSlots(slotMap);
        // Reading the groups is part of the timed step, as the page does after a change.
        benchmark::DoNotOptimize(tab->groups());
    }
    // 450 entries means 50 lights × 9 slots are still listed, and nine rows must be in the table
    // for the changed light.
    if (tab->entries().size() != 450 || scheduleDao->fetchByDeviceId(changing->id()).size() != 9)
        state.SkipWithError("the change did not reach the list and the table");
    // Teardown order: the tab is released before the registry resets, and events are settled
    // before the device manager and the cache are reset.
    tab.reset();
    ServiceRegistry::instance().reset();
    settle();
    DeviceManager::resetForTesting();
    ProgramCacheRepository::resetForTesting();
    settle();
}
BENCHMARK(BM_SlotChangeOverFiftyLights)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // TZ is set and tzset is called before the application exists, so anything computed in local
    // time comes out the same on every machine.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    AppLog::setConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
