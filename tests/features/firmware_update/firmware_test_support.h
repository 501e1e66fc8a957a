/*
 * Shared fixtures and helpers for the firmware-update tests: builders for the service's JSON
 * answers, small file helpers, and two fixture layers. FirmwareFixture points the service base URL
 * at a loopback HTTP server through an environment variable, resets URL and repository state, and
 * restores the variable on teardown. FirmwareDevicesFixture adds a simulated BLE central behind a
 * reactive adapter installed in the adapter factory, and a device registry over a database in the
 * per-test data folder. Teardown runs in reverse: registry closed, adapter unhooked and destroyed,
 * then posted events flushed so deferred deletions finish before the next test.
 */
#pragma once

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_responses.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_ble_central.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/services/url_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/firmware_update/services/firmware_repository.h"
#include "support/async_test_support.h"
#include "support/light_protocol_support.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace quorvel::test {

using namespace std::chrono_literals;

// Runs posted events for up to 12 rounds, including deferred deletes, so work queued by one round
// (a resumed coroutine that posts again) is still delivered; tests call it after each step before
// they check state.
inline void settle()
{
    deliverPostedEvents({.rounds = 12, .deferredDeletes = true});
}

// One firmware entry of the service's answer.
inline QJsonObject entry(const QString& model, int version, int type = 1, int minFW = 0, int maxFW = 999999)
{
    // applicable_version carries the range as a two-element array [minFW, maxFW]; sha512 and url
    // are built from model and version, so entry("00S2", 11) gets sha512 "ab11" and a url ending
    // in 00S2-11.zip, which keeps every entry distinct.
    return QJsonObject{{"model", model},
                       {"version", version},
                       {"type", type},
                       {"applicable_version", QJsonArray{minFW, maxFW}},
                       {"file_size", 1024},
                       {"sha512", QStringLiteral("ab%1").arg(version)},
                       {"url", QStringLiteral("https://files.example/%1-%2.zip").arg(model).arg(version)}};
}

inline QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// {"data": {"firmware_list": [...]}}
inline QByteArray singleAnswer(const QJsonArray& list)
{
    // Wraps the list with code 0 as the outer status field beside the data object.
    return json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"firmware_list", list}}}});
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array rather than a failure, so callers cannot
    // tell absence from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created first, so a path deep inside the temporary data folder can be
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE in a void helper returns from the helper only; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Temporary folders, a manual clock, a web service on 127.0.0.1 set as the
// production base, a log capture and a fresh repository per test.
class FirmwareFixture : public ::testing::Test {
protected:
    // The server member is already built when this body runs, so its base URL can be exported; the
    // old value is kept, and the resets follow the variable change so no state from an earlier
    // test carries over.
    FirmwareFixture()
    {
        m_savedUrl = qgetenv("QUORVEL_SERVICE_URL");
        qputenv("QUORVEL_SERVICE_URL", server.baseUrl().toString().toUtf8());
        UrlManager::resetState();
        FirmwareRepository::resetForTesting();
    }

    // The repository is reset and events flushed while the server member still exists, since
    // members are destroyed after this body. A null saved value means the variable was unset
    // before, so it is removed rather than set to empty.
    ~FirmwareFixture() override
    {
        FirmwareRepository::resetForTesting();
        settle();
        if (m_savedUrl.isNull())
            qunsetenv("QUORVEL_SERVICE_URL");
        else
            qputenv("QUORVEL_SERVICE_URL", m_savedUrl);
    }

    // Runs the task to its end, serving the sockets meanwhile.
    template <typename T>
    auto finish(QCoro::Task<T> task)
    {
        // The task starts at once; a failed wait is recorded by EXPECT_TRUE, yet the outcome is
        // still returned so the test can inspect it.
        auto outcome = runTask(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
        return outcome;
    }

    QString appFile(const char* name) const { return dirs.appDataDir() + QLatin1Char('/') + QLatin1String(name); }

    // No file with a temporary name is left in the data folder.
    QStringList leftoverTemporaries() const
    {
        // Only files directly in the data folder that match *.tmp; subfolders are not searched.
        return QDir(dirs.appDataDir()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    }

    // Declaration order is construction order: folders, clock and log capture exist before the
    // server, and are destroyed after it.
    TempAppDirs dirs;
    ManualClock clock;
    LogCapture logs;
    LoopbackHttpServer server;

private:
    // The variable's value from before the test; null when it was unset.
    QByteArray m_savedUrl;
};

// The fixture with a device registry over a fresh database and the simulated
// radio as the light link's adapter.
class FirmwareDevicesFixture : public FirmwareFixture {
protected:
    // Response handlers are installed before the adapter exists. The central goes to the adapter,
    // while the factory gets only a raw pointer, so the destructor must clear the factory before
    // the adapter is reset.
    FirmwareDevicesFixture()
    {
        BleDeviceResponses::installHandlers();
        central = new SimulatedBleCentral(0);
        adapter = std::make_unique<ReactiveBleAdapter>(central);
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());
        openRegistry();
    }

    ~FirmwareDevicesFixture() override
    {
        // Order matters: the registry closes while the adapter can still carry the disconnects,
        // then the factory forgets the adapter before it is destroyed.
        closeRegistry();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        adapter.reset();
        settle();
    }

    void openRegistry()
    {
        // The database file lives in the per-test data folder, so each test starts with an empty
        // registry; openRegistry may run again after closeRegistry.
        database = std::make_unique<AppDatabase>(
            AppDatabaseFiles{dirs.appDataDir() + QStringLiteral("/quorvel_app.db"), {}});
        dao = std::make_shared<DriftDeviceDao>(*database);
        // initialize is started and one settle run; the check expects it finished without error by
        // then, with no further waiting.
        auto loading = runTask(DeviceManager::instance().initialize(std::make_shared<DriftDeviceRepository>(dao)));
        settle();
        EXPECT_TRUE(loading->done && !loading->error);
    }

    // What the application does at exit: links released, registry gone.
    void closeRegistry()
    {
        // The service registry is emptied first, as at exit, before any light is disconnected.
        ServiceRegistry::instance().reset();
        settle();
        // Each disconnect task is started and not awaited; runFor then advances the manual clock
        // so timers inside the disconnects can fire.
        for (BleDevice* device : DeviceManager::instance().devices())
            runTask(device->disconnectLight());
        runFor(3s);
        DeviceManager::resetForTesting();
        settle();
        // The dao is released before the database it was built over.
        dao.reset();
        database.reset();
    }

    // A registered light that has answered its version queries.
    BleDevice* addKnownLight(const QString& id, const QString& model, int version,
                             FirmwareType type = FirmwareType::matter, std::optional<int> bootVersion = std::nullopt)
    {
        // Version info is set before adding, so the light looks as if it already answered its
        // version queries; a boot version adds a second info of type boot for the same model. The
        // raw pointer is returned for the test to inspect.
        auto* device = new BleDevice(1, id, QStringLiteral("Light ") + id);
        device->setDeviceInfo(DeviceInfo{5, 1, 1, version, 1, model, type});
        if (bootVersion)
            device->setBootInfo(DeviceInfo{5, 1, 1, *bootVersion, 1, model, FirmwareType::boot});
        auto adding = runTask(DeviceManager::instance().addDevice(device));
        settle();
        EXPECT_TRUE(adding->done && !adding->error);
        return device;
    }

    void runFor(std::chrono::milliseconds total, std::chrono::milliseconds step = 50ms)
    {
        // Settle before each advance, so work queued by the last step runs at its time: total 3 s
        // with step 50 ms gives 60 settle-and-advance pairs, then a final settle.
        for (auto passed = 0ms; passed < total; passed += step) {
            settle();
            clock.advance(step);
        }
        settle();
    }

    const ScopedAuthSettings authSettings{"0x2F6A91C3", "5"};
    SimulatedBleCentral* central = nullptr; // owned by the adapter
    std::unique_ptr<ReactiveBleAdapter> adapter;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DriftDeviceDao> dao;
};

} // namespace quorvel::test
