#pragma once

#include "core/ble/ble_device.h"
#include "core/ble_adapter/light_auth_transform.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/utils/app_log.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "support/temp_app_dirs.h"

#include <QCoreApplication>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorvel::test {

// Delivers everything queued on the event loop without letting time pass.
inline void settle()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The outcome of a task started with runTask.
struct TaskOutcome {
    bool done = false;
    std::exception_ptr error;
};

inline QCoro::Task<> captureTask(QCoro::Task<> task, std::shared_ptr<TaskOutcome> out)
{
    try {
        co_await task;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline std::shared_ptr<TaskOutcome> runTask(QCoro::Task<> task)
{
    auto out = std::make_shared<TaskOutcome>();
    captureTask(std::move(task), out);
    return out;
}

template <typename E>
std::optional<E> errorAs(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

class LogCapture {
public:
    LogCapture() { m_handle = AppLog::addSink([this](const QString& line) { lines << line; }); }
    ~LogCapture() { AppLog::removeSink(m_handle); }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    QStringList lines;

private:
    int m_handle = 0;
};

// A light link of simulated lights on a manual clock, English texts, and a
// device registry over a fresh database file.
class ScanFixture : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kStep{50};

    ScanFixture()
    {
        qputenv("QUORVEL_AUTH_ADDEND", "0x2F6A91C3");
        qputenv("QUORVEL_AUTH_SHIFT", "5");
        LightAuthTransform::reload();
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));

        central = new SimulatedBleCentral(0);
        adapter = std::make_unique<ReactiveBleAdapter>(central);
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());

        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + QStringLiteral("/quorvel_app.db"), {}});
        dao = std::make_shared<DriftDeviceDao>(*database);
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
        runFor(std::chrono::seconds(3));
        DeviceManager::resetForTesting();
        settle();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        adapter.reset();
        settle();
        qunsetenv("QUORVEL_AUTH_ADDEND");
        qunsetenv("QUORVEL_AUTH_SHIFT");
        LightAuthTransform::reload();
    }

    SimulatedLight* addLight(int index, int rssi = -60)
    {
        SimulatedLightProfile profile = SimulatedLightProfile::forIndex(index);
        profile.rssi = rssi;
        return central->addLight(profile);
    }

    // Lets `total` pass in small steps, delivering what each step brings.
    void runFor(std::chrono::milliseconds total)
    {
        for (auto passed = std::chrono::milliseconds(0); passed < total; passed += kStep) {
            settle();
            clock.advance(kStep);
        }
        settle();
    }

    // Runs until `done` holds or `limit` has passed; true when it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        for (auto passed = std::chrono::milliseconds(0); passed <= limit; passed += kStep) {
            settle();
            if (done())
                return true;
            clock.advance(kStep);
        }
        return done();
    }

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
    SimulatedBleCentral* central = nullptr; // owned by the adapter
    std::unique_ptr<ReactiveBleAdapter> adapter;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DriftDeviceDao> dao;
};

} // namespace quorvel::test
