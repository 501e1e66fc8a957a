/*
 * Builds the shared base for scan tests: a simulated BLE central inside a reactive adapter that is
 * installed as the adapter factory's test adapter, a device manager loaded from a DAO over a
 * database file in temporary app folders, and a manual clock that the test moves forward in fixed
 * steps, draining the event loop after each step. The constructor runs in a fixed order:
 * translations, then the adapter, then the database and the device manager, whose initialization
 * task must finish before the test body starts. The destructor undoes this in reverse. It clears
 * the registry, releases each device's link and runs three seconds so the disconnects complete,
 * then drops the manager, the test adapter and the adapter, settling events after each step.
 */
#pragma once

#include "core/ble/ble_device.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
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
#include <functional>
#include <memory>

namespace quorvel::test {

// Delivers everything queued on the event loop without letting time pass,
// including what was left for deletion.
inline void settle()
{
    deliverPostedEvents({.deferredDeletes = true});
}

// A light link of simulated lights on a manual clock, English texts, and a
// device registry over a fresh database file.
class ScanFixture : public ::testing::Test {
protected:
    // The manual clock moves by this step each time, with a settle after every step, so runFor(3
    // s) takes 60 steps.
    static constexpr std::chrono::milliseconds kStep{50};

    ScanFixture()
    {
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));

        // Kept as a raw pointer only so addLight can reach the central; after adapter.reset() in
        // the destructor it must not be used.
        central = new SimulatedBleCentral(0);
        adapter = std::make_unique<ReactiveBleAdapter>(central);
        // The factory holds only this raw pointer, so the destructor clears it before the adapter
        // is destroyed.
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());

        // The file lives in dirs' app-data folder; dirs is declared first, so it exists before the
        // database and is destroyed after it.
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + QStringLiteral("/quorvel_app.db"), {}});
        dao = std::make_shared<DriftDeviceDao>(*database);
        // runTask starts the initialization and settle delivers its posted work. EXPECT is used
        // because gtest's fatal assertions cannot be used inside a constructor.
        auto loading = runTask(DeviceManager::instance().initialize(std::make_shared<DriftDeviceRepository>(dao)));
        settle();
        EXPECT_TRUE(loading->done && !loading->error);
    }

    ~ScanFixture() override
    {
        ServiceRegistry::instance().reset();
        settle();
        // Links are released the way the application releases them.
        for (BleDevice* device : DeviceManager::instance().devices())
            runTask(device->disconnectLight());
        // At kStep this is 60 manual-clock steps, each followed by a settle, which gives the
        // disconnect tasks started above time to finish.
        runFor(std::chrono::seconds(3));
        // The manager is reset while the test adapter is still installed and alive.
        DeviceManager::resetForTesting();
        settle();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        // This also ends the central, so the central pointer is dangling from here on.
        adapter.reset();
        settle();
    }

    // Only the rssi of the index's profile is overridden, with -60 as the default.
    SimulatedLight* addLight(int index, int rssi = -60)
    {
        SimulatedLightProfile profile = SimulatedLightProfile::forIndex(index);
        profile.rssi = rssi;
        return central->addLight(profile);
    }

    DrivenTime drivenTime() { return {clock, [] { settle(); }, kStep}; }
    void runFor(std::chrono::milliseconds total) { drivenTime().runFor(total); }

    // Returns whether done held within limit of manual time, not wall time; the default of 60 s
    // allows up to 1200 steps.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return drivenTime().runUntil(done, limit);
    }

    // Reads every stored row on each call, so it also sees writes made by code that shares the
    // database; an empty table gives false.
    bool storedDevice(const QString& id) const
    {
        for (const DeviceRecord& record : dao->fetchAllDevices()) {
            if (record.id == id)
                return true;
        }
        return false;
    }

    TempAppDirs dirs;
    ManualClock clock;
    LogCapture logs;
    // Declared const and built before the constructor body runs, so these settings stay in place
    // through set-up and teardown.
    const ScopedAuthSettings authSettings{"0x2F6A91C3", "5"};
    SimulatedBleCentral* central = nullptr; // owned by the adapter
    std::unique_ptr<ReactiveBleAdapter> adapter;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DriftDeviceDao> dao;
};

} // namespace quorvel::test
