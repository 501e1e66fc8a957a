/*
 * Test fixture for the program feature: simulated lights behind a reactive BLE adapter, a device
 * registry and a program cache, all over one database file in a temporary app directory. The
 * constructor loads English texts, installs the adapter in the factory, opens the database and
 * starts the registries; the destructor stops them and uninstalls the adapter. Time only moves
 * through `DrivenTime` on the manual clock, in 50 ms steps that each deliver posted events.
 * Helpers read back the slots a simulated light holds and the rows `program_schedules` holds, both
 * keyed by slot, so tests can compare them directly. The members are built before the constructor
 * body runs, in the order they are declared, and destroyed after the destructor body.
 */
#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_factory.h"
#include "core/ble_adapter/ble_adapter.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/ble_adapter/simulated_light.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/database/program_schedule_dao.h"
#include "core/database/program_schedule_repository.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/program/program_cache_repository.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "support/async_test_support.h"
#include "support/driven_time.h"
#include "support/light_protocol_support.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

namespace quorvel::test {

// The process's local time zone for as long as it lives.
class ScopedTimeZone {
public:
    // Keeps both the old value and whether `TZ` was set at all, so the destructor can tell "unset"
    // from "set to empty".
    explicit ScopedTimeZone(const char* zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // `tzset` makes the C library reread `TZ`; without it, local-time conversions keep the
        // previous zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Copying is deleted because each copy would restore `TZ` again when it is destroyed.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_previous;
    bool m_had;
};

// Delivers posted events, deferred deletes included, so objects queued with `deleteLater` are gone
// before a test looks.
inline void settle()
{
    deliverPostedEvents({.deferredDeletes = true});
}

// Simulated lights on a manual clock in Berlin time, English texts, a device
// registry and the program cache over one database file that outlives a
// restart of both.
class ProgramFixture : public ::testing::Test {
protected:
    // Each driven step advances the clock by 50 ms and then settles; `runFor(2s)` is therefore 40
    // steps.
    static constexpr std::chrono::milliseconds kStep{50};

    ProgramFixture()
    {
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));

        central = new SimulatedBleCentral(0);
        adapter = std::make_unique<ReactiveBleAdapter>(central);
        // The adapter is installed before the registries start, so that devices created from then
        // on reach this central.
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + QStringLiteral("/quorvel_app.db"), {}});
        scheduleDao = std::make_shared<DriftProgramScheduleDao>(*database);
        startRegistries();
    }

    // Registries stop while the adapter is still installed, so the lights can disconnect through
    // it; the factory is cleared before the adapter is freed.
    ~ProgramFixture() override
    {
        stopRegistries();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        adapter.reset();
        settle();
    }

    void startRegistries()
    {
        // The program cache gets a fresh repository over the shared DAO before the device registry
        // loads its devices.
        ProgramCacheRepository::resetForTesting(std::make_shared<DriftProgramScheduleRepository>(scheduleDao));
        ProgramCacheRepository::registerDeviceCleanup();
        auto loading = runTask(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(*database))));
        settle();
        // `ASSERT_TRUE` in a void helper only returns from this helper; the failure is recorded
        // but the constructor goes on.
        ASSERT_TRUE(loading->done && !loading->error);
    }

    void stopRegistries()
    {
        // Services are dropped first, then every light is disconnected and 3 s (60 steps) run
        // before both registries are reset.
        ServiceRegistry::instance().reset();
        settle();
        for (BleDevice* device : DeviceManager::instance().devices())
            runTask(device->disconnectLight());
        runFor(std::chrono::seconds(3));
        DeviceManager::resetForTesting();
        ProgramCacheRepository::resetForTesting();
        settle();
    }

    // The registries start again over the same database, their lights offline.
    void restartRegistries()
    {
        stopRegistries();
        startRegistries();
    }

    // A paired light, registered and connected until it can be controlled.
    SimulatedLight* addConnectedLight(int index)
    {
        // The profile for `index` supplies the id, name and product kind stored in the device
        // record.
        SimulatedLight* light = central->addLight(SimulatedLightProfile::forIndex(index));
        DeviceRecord record;
        record.id = light->id();
        record.name = light->profile().name;
        record.deviceIcon = light->profile().productKind;
        auto adding = runTask(DeviceManager::instance().addDevice(BleDeviceFactory::fromDbDevice(record).release()));
        settle();
        // `EXPECT` rather than `ASSERT`, so the light is still connected and returned after a
        // failed add.
        EXPECT_TRUE(adding->done && !adding->error);
        connect(light->id());
        return light;
    }

    void connect(const QString& id)
    {
        BleDevice* device = DeviceManager::instance().getDevice(id);
        auto connecting = runTask(device->_connectDeviceImpl());
        // Waits up to 60 s of driven time for the connect task to finish and for control to be
        // allowed.
        EXPECT_TRUE(runUntil([&] { return connecting->done && canControl(id); })) << id.toStdString();
        // The light's own start-up queries settle before a test looks.
        runFor(std::chrono::seconds(2));
    }

    BleDevice* device(const QString& id) const { return DeviceManager::instance().getDevice(id); }
    bool canControl(const QString& id) const
    {
        BleDevice* light = device(id);
        return light && DeviceConnectionReader::instance().canControl(light);
    }

    DrivenTime drivenTime() { return {clock, [] { settle(); }, kStep}; }
    void runFor(std::chrono::milliseconds total) { drivenTime().runFor(total); }

    // Returns false if `done` never held within `limit`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return drivenTime().runUntil(done, limit);
    }

    // The records the simulated light holds, by slot.
    static QMap<int, ProgramScheduleData> lightSlots(const SimulatedLight& light)
    {
        QMap<int, ProgramScheduleData> found;
        // Empty slots are left out of the map, so two maps compare equal only when the same slots
        // are filled.
        for (int index = 0; index < SimulatedLight::kTimerSlots; ++index) {
            if (const auto& record = light.state().timerSlots[std::size_t(index)])
                found.insert(index, ProgramScheduleData::fromPacketValue(*record));
        }
        return found;
    }

    // What `program_schedules` holds for the light, by slot.
    QMap<int, ProgramScheduleData> storedSlots(const QString& id) const
    {
        QMap<int, ProgramScheduleData> found;
        // `QMap::insert` replaces an existing key, so if two rows share a slot, the later one
        // wins.
        for (const ProgramScheduleRecord& record : scheduleDao->fetchByDeviceId(id))
            found.insert(int(record.slotIndex), ProgramCacheRepository::fromRecord(record));
        return found;
    }

    // Declared first: the zone is set before the clock is built and restored only after every
    // other member is gone.
    const ScopedTimeZone timeZone{"Europe/Berlin"};
    TempAppDirs dirs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0))};
    LogCapture logs;
    const ScopedAuthSettings authSettings{"0x2F6A91C3", "5"};
    SimulatedBleCentral* central = nullptr; // owned by the adapter
    std::unique_ptr<ReactiveBleAdapter> adapter;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DriftProgramScheduleDao> scheduleDao;
};

} // namespace quorvel::test
