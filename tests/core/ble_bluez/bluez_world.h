#pragma once

// One double with its lights and the real adapter over the BlueZ backend,
// with a device registry over a fresh database and a scan controller, on a
// clock the test drives.

#include "bluez_bus.h"

#include "core/ble/ble_device.h"
#include "core/ble_adapter/ble_backend_config.h"
#include "core/ble_adapter/qt_ble_central.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/threaded_ble_central.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/scan/scan_controller.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "support/async_test_support.h"
#include "support/light_protocol_support.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quorvel::test {

using namespace std::chrono_literals;

// Counts what the event loop delivers, so that waiting can tell a quiet bus
// from one still talking.
class ActivityCounter : public QObject {
public:
    ActivityCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~ActivityCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    quint64 count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            ++count;
        return false;
    }
};

constexpr auto kAdvertisingInterval = 200ms;

// One double with its lights, the real adapter over QtBleCentral, a device
// registry over a fresh database and a scan controller, on a clock the test
// drives. Time on our clock moves only while the bus is quiet, so time-outs
// never race the double's answers.
class BluezWorld : public ::testing::Test {
public:
    // With `threaded`, the central is the one the program makes (Qt
    // Bluetooth on its own thread); otherwise Qt Bluetooth on this thread.
    explicit BluezWorld(bool threaded = false)
    {
        Translator& translator = Translator::instance();
        translator.addTranslations(ExtendedAppTranslations::keys());
        translator.setFallbackLocale(LocaleId::fromName(u"en_US"));
        translator.setLocale(LocaleId::fromName(u"en_US"));

        bluez = std::make_unique<BluezDoubleProcess>(kAdvertisingInterval);
        control = std::make_unique<BluezControl>();
        central = threaded ? createBleCentral(BleBackendConfig{}).release() : new QtBleCentral;
        if (threaded) {
            bluetoothProbe.reset(new QObject);
            bluetoothProbe->moveToThread(ThreadedBleCentral::bluetoothThread());
        }
        adapter = std::make_unique<ReactiveBleAdapter>(central);
        BleAdapterFactory::instance().setAdapterForTesting(adapter.get());

        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + QStringLiteral("/quorvel_app.db"), {}});
        dao = std::make_shared<DriftDeviceDao>(*database);
        auto loading = runTask(DeviceManager::instance().initialize(std::make_shared<DriftDeviceRepository>(dao)));
        pump();
        EXPECT_TRUE(loading->done && !loading->error);
    }

    ~BluezWorld() override
    {
        if (HasFailure()) {
            // What the light link said is the best account of a failed scenario.
            const QStringList tail = logs.lines.mid(std::max<qsizetype>(0, logs.lines.size() - 150));
            std::fprintf(stderr, "--- last log lines ---\n%s\n", qPrintable(tail.join(QLatin1Char('\n'))));
        }
        controller.reset();
        ServiceRegistry::instance().reset();
        for (BleDevice* device : DeviceManager::instance().devices())
            runTask(device->disconnectLight());
        runFor(3s);
        DeviceManager::resetForTesting();
        pump();
        BleAdapterFactory::instance().setAdapterForTesting(nullptr);
        adapter.reset();
        pump();
    }

    void SetUp() override
    {
        ASSERT_TRUE(bluez->isRunning()) << bluez->error().toStdString();
        ASSERT_TRUE(control->isConnected());
    }

    // Delivers what arrives until the bus has been quiet for a moment. The
    // Bluetooth thread's work shows here only once it answers: it is waited
    // for first, so that a busy machine's slow thread is no quiet one.
    void pump()
    {
        const QDeadlineTimer cap(2s);
        for (;;) {
            waitForBluetoothThread(cap);
            const quint64 before = activity.count;
            deliverPostedEvents({.rounds = 4, .deferredDeletes = true});
            // Sleeps between events: spinning would take the processor from the double.
            QDeadlineTimer quiet(15ms);
            QTimer wake;
            wake.start(5ms);
            while (!quiet.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (activity.count == before || cap.hasExpired())
                return;
        }
    }

    // Returns once the Bluetooth thread has done what was handed to it before.
    void waitForBluetoothThread(const QDeadlineTimer& cap)
    {
        if (!bluetoothProbe)
            return;
        const auto done = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(bluetoothProbe.get(), [done] { *done = true; }, Qt::QueuedConnection);
        while (!*done && !cap.hasExpired())
            QThread::msleep(1);
    }

    // Returns once what the double sent before now has been handled here. A
    // quiet moment is no proof on a busy machine; a call is answered after
    // the signals the double sent before it on the same connection, so one
    // goes on the connection Qt Bluetooth listens on and one on the test's.
    // The second round covers answers the double queued while it handled
    // the first.
    void drain()
    {
        for (int round = 0; round < 2; ++round) {
            const QDBusMessage ping = QDBusMessage::createMethodCall(
                QStringLiteral("org.bluez"), QStringLiteral("/org/quorvel/double"),
                QStringLiteral("org.quorvel.BluezDouble1"), QStringLiteral("Ping"));
            QDBusConnection::systemBus().call(ping, QDBus::Block, 5000);
            control->ping();
        }
        pump();
    }

    // Lets `total` pass on our clock in steps, each taken once the bus is quiet.
    void runFor(std::chrono::milliseconds total, std::chrono::milliseconds step = 100ms)
    {
        for (auto passed = 0ms; passed < total; passed += step) {
            pump();
            clock.advance(step);
        }
        pump();
    }

    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s,
                  std::chrono::milliseconds step = 100ms)
    {
        const QDeadlineTimer realLimit(20s);
        for (auto passed = 0ms; passed <= limit && !realLimit.hasExpired(); passed += step) {
            pump();
            if (done())
                return true;
            clock.advance(step);
        }
        return done();
    }

    void openScanPage()
    {
        controller = ServiceRegistry::instance().put(std::make_shared<ScanController>());
        controller->onInit();
        pump();
    }

    void closeScanPage()
    {
        runTask(controller->stopScan());
        pump();
        ServiceRegistry::instance().reset();
        controller.reset();
        pump();
    }

    bool lightState(const QString& id, const char* key) { return control->lightState(id).value(QLatin1String(key)).toBool(); }

    QStringList resultIds() const
    {
        QStringList ids;
        for (const ScanResultItem& item : controller->scanResults())
            ids << item.id();
        return ids;
    }

    bool storedDevice(const QString& id) const
    {
        for (const DeviceRecord& record : dao->fetchAllDevices()) {
            if (record.id == id)
                return true;
        }
        return false;
    }

    // Pairs the lights with the given indexes through the scan page and
    // leaves the page closed.
    QStringList pairLights(std::initializer_list<int> indexes)
    {
        QStringList ids;
        for (int index : indexes)
            ids << control->addLight(index, -50 - index);
        openScanPage();
        auto scan = runTask(controller->startScan(true));
        const bool paired = runUntil([&] {
            for (const QString& id : ids) {
                BleDevice* device = DeviceManager::instance().getDevice(id);
                if (!device || device->accessPhase() != BleAccessPhase::authorized || !storedDevice(id))
                    return false;
            }
            return true;
        });
        EXPECT_TRUE(paired);
        closeScanPage();
        return ids;
    }

    ActivityCounter activity;
    TempAppDirs dirs;
    ManualClock clock;
    LogCapture logs;
    // The double reads the authentication constants from its environment at start.
    const ScopedAuthSettings authSettings{"0x2F6A91C3", "5"};
    std::unique_ptr<BluezDoubleProcess> bluez;
    std::unique_ptr<BluezControl> control;
    BleCentral* central = nullptr; // owned by the adapter
    std::unique_ptr<ReactiveBleAdapter> adapter;
    // On the Bluetooth thread, when the central uses it.
    std::unique_ptr<QObject, DeleteLater> bluetoothProbe;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<DriftDeviceDao> dao;
    std::shared_ptr<ScanController> controller;
};

} // namespace quorvel::test
