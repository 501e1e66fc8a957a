// The real Bluetooth backend end to end: Qt Bluetooth in this process talks
// over a private system bus to the BlueZ double, whose lights answer with the
// simulated light's side of the protocol. Each scenario is one the simulated
// backend already passes, run through QtBleCentral and the real adapter.
#include "bluez_world.h"

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_notifications.h"
#include "core/ble_adapter/qt_ble_central.h"
#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_adapter/simulated_light.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/scan/scan_controller.h"
#include "features/scan/scan_page_state.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "support/async_test_support.h"
#include "support/light_protocol_support.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// ---- the scenarios ----

void scanFindsLightsWithTheirProductByteAndSignal(BluezWorld& w)
{
    // The index passed to addLight comes back as the light's one-byte service data (1 for the
    // strip, 2 for the bulb, checked below), and the second argument as the signal strength each
    // report carries.
    const QString strip = w.control->addLight(1, -52);
    const QString bulb = w.control->addLight(2, -71);
    ScanStream* scan = w.adapter->startScan();
    QMap<QString, AdapterScanResult> seen;
    QMap<QString, int> reports;
    // Context object for the connections below: the lambdas capture locals by reference, and
    // destroying `scope` at the function's end disconnects them, so no signal delivered later
    // writes into a finished stack frame.
    const QObject scope;
    QObject::connect(scan, &ScanStream::result, &scope, [&](const AdapterScanResult& result) {
        seen.insert(result.id, result);
        ++reports[result.id];
    });
    // At least two reports per light shows that every repeated advertisement produces a new
    // report, not just the first sighting of a device.
    ASSERT_TRUE(w.runUntil([&] { return seen.size() == 2 && reports.value(strip) >= 2 && reports.value(bulb) >= 2; }));

    // One advertisement, one report, counted once the bus has delivered it.
    w.control->setAdvertising(0ms);
    // Lets reports already in flight from the periodic advertising arrive before the counts are
    // cleared, so only the manual advertisement below is counted.
    w.drain();
    reports.clear();
    // A single advertisement from the double must give exactly one report per light: a count of 2
    // would mean the backend duplicates reports, and 0 would mean it drops them.
    w.control->advertise();
    w.drain();
    EXPECT_EQ(reports.value(strip), 1);
    EXPECT_EQ(reports.value(bulb), 1);

    // The service data is keyed by the simulated light's own key, so the comparisons below read
    // the byte under the same key the double advertises with.
    const QString key = SimulatedLight::serviceDataKey();
    EXPECT_EQ(seen.value(strip).serviceData.value(key), QByteArray(1, 1));
    EXPECT_EQ(seen.value(bulb).serviceData.value(key), QByteArray(1, 2));
    EXPECT_EQ(seen.value(strip).rssi, -52);
    EXPECT_EQ(seen.value(bulb).rssi, -71);
    EXPECT_EQ(seen.value(strip).name, QStringLiteral("Simulated light 1"));

    // stopScan is asynchronous; the task handle's `done` flag shows it has finished once the event
    // loop has been pumped.
    auto stopping = runTask(w.adapter->stopScan());
    w.pump();
    EXPECT_TRUE(stopping->done);
    reports.clear();
    // An advertisement after the stop must produce nothing for a whole second; `reports` is
    // cleared first so earlier counts cannot hide a late one.
    w.control->advertise();
    w.runFor(1s);
    EXPECT_TRUE(reports.isEmpty()) << "nothing is reported after the scan stopped";
}

// As on every central, a scan ends with an error when Bluetooth goes off, and
// a new one finds the lights once it is back.
void aScanEndsWhenBluetoothGoesOff(BluezWorld& w)
{
    const QString id = w.control->addLight(1, -52);
    ScanStream* scan = w.adapter->startScan();
    int found = 0;
    std::optional<AdapterException> failure;
    const QObject scope;
    QObject::connect(scan, &ScanStream::result, &scope, [&](const AdapterScanResult& result) { found += result.id == id; });
    QObject::connect(scan, &ScanStream::error, &scope, [&](const AdapterException& error) { failure = error; });
    ASSERT_TRUE(w.runUntil([&] { return found > 0; }, 5s));

    // Turning the adapter off must end the running stream with an error, not leave it open and
    // silent; the wait gives up after 5 seconds.
    w.control->setPowered(false);
    ASSERT_TRUE(w.runUntil([&] { return failure.has_value(); }, 5s));
    EXPECT_EQ(failure->type(), AdapterErrorType::scanFailed);
    EXPECT_TRUE(failure->message().contains(QLatin1String("Bluetooth is turned off"))) << failure->message().toStdString();

    w.control->setPowered(true);
    w.pump();
    // The failed stream cannot be restarted, so the count is reset and a new stream is opened;
    // results are counted only from `again`.
    found = 0;
    ScanStream* again = w.adapter->startScan();
    QObject::connect(again, &ScanStream::result, &scope, [&](const AdapterScanResult& result) { found += result.id == id; });
    EXPECT_TRUE(w.runUntil([&] { return found > 0; }, 5s));
    runTask(w.adapter->stopScan());
    w.pump();
}

// Qt counts discovery users per adapter for the whole process: a central
// that goes away while scanning must not leave the adapter counted as
// discovering, or no later scan would start it.
void aCentralGoneWhileScanningLeavesDiscoveryUsable(BluezWorld& w)
{
    const QString id = w.control->addLight(1, -52);
    // A second adapter with its own central, scanning alongside the world's own, so that
    // destroying it below happens in the middle of discovery.
    auto other = std::make_unique<ReactiveBleAdapter>(new QtBleCentral);
    ScanStream* first = other->startScan();
    int found = 0;
    const QObject scope;
    QObject::connect(first, &ScanStream::result, &scope, [&](const AdapterScanResult& result) { found += result.id == id; });
    ASSERT_TRUE(w.runUntil([&] { return found > 0; }, 5s));
    // Destroys the other central while its scan is still running.
    other.reset();
    w.pump();
    // The adapter stops discovering behind Qt's back, as when BlueZ restarts.
    w.control->setPowered(false);
    w.pump();
    // After the power cycle the world's central must report ready again before it is asked to
    // scan; otherwise the scan below could fail for a reason unrelated to the discovery count.
    w.control->setPowered(true);
    ASSERT_TRUE(w.runUntil([&] { return w.central->status() == BleCentralStatus::ready; }, 5s));

    found = 0;
    // Passes only if the destroyed central's discovery was not left counted against the adapter.
    ScanStream* scan = w.adapter->startScan();
    QObject::connect(scan, &ScanStream::result, &scope, [&](const AdapterScanResult& result) { found += result.id == id; });
    EXPECT_TRUE(w.runUntil([&] { return found > 0; }, 5s));
    runTask(w.adapter->stopScan());
    w.pump();
}

void aNewLightIsPairedAuthenticatedAndStored(BluezWorld& w)
{
    const QString id = w.control->addLight(1, -52);
    w.openScanPage();
    QList<PairingSessionPhase> phases;
    const QObject scope;
    QObject::connect(w.controller.get(), &ScanController::pairingStateChanged, &scope, [&] {
        const auto& state = w.controller->pairingState();
        // Appends only when the phase differs from the last one recorded, so repeated
        // notifications in the same phase collapse into one entry and the exact order can be
        // compared below.
        if (state && (phases.isEmpty() || phases.last() != state->phase))
            phases << state->phase;
    });
    // The task handle is held in a local for the whole scenario, not dropped.
    auto scan = runTask(w.controller->startScan(true));
    ASSERT_TRUE(w.runUntil([&] { return phases.contains(PairingSessionPhase::success); }))
        << w.logs.lines.join(QLatin1Char('\n')).toStdString();

    // The exact sequence, from preparing to success: a skipped, repeated or reordered phase fails
    // the comparison.
    EXPECT_EQ(phases, (QList<PairingSessionPhase>{PairingSessionPhase::preparing, PairingSessionPhase::physicalConnecting,
                                                  PairingSessionPhase::protocolSettingUp,
                                                  PairingSessionPhase::pairingCommand,
                                                  PairingSessionPhase::authenticating, PairingSessionPhase::persisting,
                                                  PairingSessionPhase::success}));
    BleDevice* device = DeviceManager::instance().getDevice(id);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->accessPhase(), BleAccessPhase::authorized);
    EXPECT_EQ(device->rssi(), -52);
    EXPECT_TRUE(w.storedDevice(id));
    EXPECT_TRUE(w.lightState(id, "authenticated"));
    EXPECT_TRUE(w.lightState(id, "notifying"));
    // Only the paired light remains in the scan results.
    EXPECT_EQ(w.resultIds(), QStringList{id});
    EXPECT_TRUE(w.controller->isScanning()) << "the scan comes back after pairing";
}

void pairingFailsAtTheStageTheLightBreaks(BluezWorld& w)
{
    // One row per way a light can break during pairing: the light's setting, whether the link
    // drops mid-authentication, and the stage and opening of the reason the failure must report.
    struct Case {
        const char* name;
        const char* setting;
        bool dropsWhileAuthenticating;
        PairingFailureStage stage;
        const char* reasonStart;
    };
    const Case cases[] = {
        {"rejects authentication", "rejectAuthentication", false, PairingFailureStage::authentication,
         "Authentication rejected by device"},
        {"stays silent", "silent", false, PairingFailureStage::authentication, "Authentication response timeout"},
        {"drops while authenticating", "silent", true, PairingFailureStage::authentication,
         "Device disconnected during authentication"},
    };
    // Each case adds a new light with the next index (1, 2, 3), so one case's light never answers
    // for another's.
    int index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = w.control->addLight(index++, -60);
        w.control->configure(id, QString::fromLatin1(c.setting));
        w.openScanPage();
        // Cleared per case so the log counts below cover only this light's attempt.
        w.logs.lines.clear();
        std::optional<PairingSessionState> failed;
        bool dropped = false;
        const QObject scope;
        // Dropped once the light has the challenge, while its answer is awaited.
        QObject::connect(w.control.get(), &BluezControl::frameReceived, &scope, [&](const QString& light, int type) {
            // Fires at most once, only for this case's light and only on its authentication frame;
            // combined with the "silent" setting the light receives the challenge, never answers,
            // and then loses its link.
            if (c.dropsWhileAuthenticating && !dropped && light == id && type == int(CommandType::auth)) {
                dropped = true;
                w.control->configure(id, QStringLiteral("drop"));
            }
        });
        QObject::connect(w.controller.get(), &ScanController::pairingStateChanged, &scope, [&] {
            const auto& state = w.controller->pairingState();
            // Only the first failure is kept, so later state changes cannot overwrite the stage
            // and reason being checked.
            if (!failed && state && state->phase == PairingSessionPhase::failure) {
                failed = *state;
                // Otherwise it would be paired again at its next advertisement.
                w.control->configure(id, QStringLiteral("reachable"), false);
            }
        });
        auto scan = runTask(w.controller->startScan(true));
        ASSERT_TRUE(w.runUntil([&] { return failed.has_value(); }, 60s));
        ASSERT_TRUE(failed->failureStage.has_value());
        EXPECT_EQ(*failed->failureStage, c.stage);
        EXPECT_TRUE(failed->reason && failed->reason->startsWith(QLatin1String(c.reasonStart)))
            << failed->reason.value_or(QString()).toStdString();
        // The log names the same ending; only a refusal is called one.
        EXPECT_GE(w.logs.count(QString::fromLatin1(c.reasonStart)), 1);
        // Only the rejecting light counts as a refusal; the silent and dropped cases must log no
        // rejection.
        const bool refused = QLatin1String(c.setting) == QLatin1String("rejectAuthentication");
        // The search text omits the first letter so it matches both "Authentication rejected" and
        // "authentication rejected".
        EXPECT_EQ(w.logs.count(QStringLiteral("uthentication rejected")) > 0, refused)
            << w.logs.lines.join(QLatin1Char('\n')).toStdString();
        // Gives the release half a second before checking that the device is gone, the link closed
        // without a missing disconnect confirmation, and the scan still running.
        w.runFor(500ms);
        EXPECT_FALSE(DeviceManager::instance().hasDevice(id));
        EXPECT_FALSE(w.lightState(id, "linked")) << "the link was released";
        EXPECT_EQ(w.logs.count(QStringLiteral("did not confirm the disconnect")), 0);
        EXPECT_TRUE(w.controller->isScanning());
        // Closed per case so the next one opens the scan page afresh.
        w.closeScanPage();
    }
}

void commandsReachTheLightAndRepliesComeBack(BluezWorld& w)
{
    // value(0) gives an empty id if pairing returned nothing; the device lookup then yields null
    // and the assertion below stops the scenario.
    const QString id = w.pairLights({1}).value(0);
    BleDevice* device = DeviceManager::instance().getDevice(id);
    ASSERT_NE(device, nullptr);
    // The queries after authentication are answered before the window below
    // opens: a late answer would be counted as the command's.
    ASSERT_TRUE(w.runUntil([&] { return w.logs.contains(QStringLiteral("[BleInit] completed id=") + id); }, 5s));
    // Both recordings are cleared only after pending traffic is drained, so frames and writes from
    // initialisation stay out of the checks.
    w.drain();
    w.control->writes.clear();
    w.control->frames.clear();

    // The light answers a brightness command with its new brightness.
    const QString received = QStringLiteral("[BleDevice] <<<< Received RAW data: ");
    w.logs.lines.clear();
    auto sending = runTask(device->sendBrightnessProtocol(0.5));
    // Waits both for the send task to finish and for at least one reply to be logged, up to 5
    // seconds.
    ASSERT_TRUE(w.runUntil([&] { return sending->done && w.logs.count(received) > 0; }, 5s));
    EXPECT_FALSE(sending->error) << sending->errorText().toStdString();
    w.drain(); // a second answer would be here by now
    const QStringList replies = w.logs.lines.filter(received);
    // Exactly one received line: a single command must not bring two answers.
    ASSERT_EQ(replies.size(), 1);
    // Compares the hex text after the log prefix with the expected opening of a brightness reply.
    EXPECT_TRUE(replies.first().mid(received.size()).startsWith(QStringLiteral("AE 00 02"), Qt::CaseInsensitive))
        << replies.first().toStdString();

    ASSERT_FALSE(w.control->frames.isEmpty());
    // The first frame the light decoded is the brightness command itself, confirming that nothing
    // from earlier was still queued.
    EXPECT_EQ(w.control->frames.first().commandType, int(CommandType::brightness));

    // Each write type reaches BlueZ as the one asked for.
    w.drain();
    w.control->writes.clear();
    // Both writes target the light's write characteristic with the same brightness query,
    // differing only in write type.
    const AdapterQualifiedCharacteristic write{id, GattIds::lightService, GattIds::writeCharacteristic};
    const QByteArray query = frameBytes(CommandType::brightness);
    auto withResponse = runTask(w.adapter->writeCharacteristicWithResponse(write, query));
    auto withoutResponse = runTask(w.adapter->writeCharacteristicWithoutResponse(write, query));
    ASSERT_TRUE(w.runUntil([&] { return withResponse->done && withoutResponse->done && w.control->writes.size() == 2; }, 5s));
    EXPECT_FALSE(withResponse->error);
    EXPECT_FALSE(withoutResponse->error);
    // The order of `writes` follows the order the calls were issued: with response first, seen as
    // "request", then without response, seen as "command".
    EXPECT_EQ(w.control->writes[0].type, QStringLiteral("request"));
    EXPECT_EQ(w.control->writes[1].type, QStringLiteral("command"));
    EXPECT_EQ(w.control->writes[1].value, query);
}

void aDropIsADisconnectAndTheLightComesBack(BluezWorld& w)
{
    const QString id = w.pairLights({1}).value(0);
    BleDevice* device = DeviceManager::instance().getDevice(id);
    ASSERT_NE(device, nullptr);
    // The light is expected to be authenticated and settled a second after the first frame is
    // reported.
    DeviceManager::instance().notifyFirstFrameDisplayed();
    w.runFor(1s);
    ASSERT_EQ(device->state(), BleDeviceState::authored);

    QList<BleDeviceState> states;
    const QObject scope; // the recording ends with the scenario, not with the light
    QObject::connect(device, &BleDevice::stateChanged, &scope, [&] { states << device->state(); });
    w.control->configure(id, QStringLiteral("drop"));
    // Offline is looked for in the recorded history, not the current state, because reconnecting
    // can move the device past offline before the check runs.
    ASSERT_TRUE(w.runUntil([&] { return states.contains(BleDeviceState::offline); }, 5s));
    // Reconnecting, including authenticating again, is given up to 30 seconds.
    ASSERT_TRUE(w.runUntil([&] { return device->state() == BleDeviceState::authored; }, 30s));
    EXPECT_TRUE(w.lightState(id, "authenticated")) << "authenticated again on the new link";
    EXPECT_GE(w.logs.count(QStringLiteral("[ReconnectScheduler] reconnect succeeded ")), 1);
}

void aLightOutOfRangeIsRetriedUntilItReturns(BluezWorld& w)
{
    const QString id = w.pairLights({1}).value(0);
    BleDevice* device = DeviceManager::instance().getDevice(id);
    ASSERT_NE(device, nullptr);
    DeviceManager::instance().notifyFirstFrameDisplayed();
    w.runFor(1s);

    QList<BleDeviceState> states;
    const QObject scope;
    QObject::connect(device, &BleDevice::stateChanged, &scope, [&] { states << device->state(); });
    // The light stops being reachable while staying configured, so each reconnect attempt fails
    // instead of the device being removed.
    w.control->configure(id, QStringLiteral("reachable"), false);
    ASSERT_TRUE(w.runUntil([&] { return states.contains(BleDeviceState::offline); }, 5s));
    // At least one failed attempt must be logged before the light is made reachable again;
    // otherwise the return below would only show a first attempt that happened to succeed.
    ASSERT_TRUE(w.runUntil([&] { return w.logs.count(QStringLiteral("[ReconnectScheduler] reconnect failed ")) >= 1; },
                           60s, 250ms));
    EXPECT_EQ(device->state(), BleDeviceState::offline);
    // After a failed attempt the device stays offline and remains marked for reconnection.
    EXPECT_TRUE(device->needsReconnect());

    w.control->configure(id, QStringLiteral("reachable"), true);
    ASSERT_TRUE(w.runUntil([&] { return device->state() == BleDeviceState::authored; }, 60s, 250ms));
    EXPECT_TRUE(w.lightState(id, "authenticated"));
}

void bluetoothOffShowsItsViewAndOnAgainResumesTheScan(BluezWorld& w)
{
    const QString id = w.pairLights({1}).value(0);
    BleDevice* device = DeviceManager::instance().getDevice(id);
    ASSERT_NE(device, nullptr);
    DeviceManager::instance().notifyFirstFrameDisplayed();
    w.runFor(1s);
    ASSERT_EQ(device->state(), BleDeviceState::authored);

    w.openScanPage();
    // Constructed after the scan page is open; its view and text key are read below.
    ScanPageState page;
    auto scan = runTask(w.controller->startScan(true));
    ASSERT_TRUE(w.runUntil([&] { return w.controller->isScanning(); }, 5s));

    w.control->setPowered(false);
    ASSERT_TRUE(w.runUntil([&] { return w.controller->bluetoothState() == AdapterBluetoothState::off; }, 5s));
    EXPECT_EQ(page.view(), QStringLiteral("bluetoothOff"));
    EXPECT_FALSE(w.controller->isScanning());
    ASSERT_TRUE(w.runUntil([&] { return device->state() == BleDeviceState::offline; }, 5s));
    EXPECT_TRUE(device->needsReconnect());
    // Ten quiet seconds with Bluetooth off: the device must stay offline, showing that no
    // reconnection is attempted while the adapter is down.
    w.runFor(10s, 500ms);
    EXPECT_EQ(device->state(), BleDeviceState::offline) << "no attempt while Bluetooth is off";

    w.control->setPowered(true);
    ASSERT_TRUE(w.runUntil([&] { return w.controller->bluetoothState() == AdapterBluetoothState::on; }, 5s));
    // Once Bluetooth is on the scan must resume without a new startScan call from the scenario.
    ASSERT_TRUE(w.runUntil([&] { return w.controller->isScanning(); }, 10s));
    EXPECT_NE(page.view(), QStringLiteral("bluetoothOff"));
    // The stored light is reconnected with no action from the scenario once the adapter is back.
    ASSERT_TRUE(w.runUntil([&] { return device->state() == BleDeviceState::authored; }, 30s, 250ms))
        << "the stored light is reconnected";
    EXPECT_TRUE(w.lightState(id, "authenticated"));
}

void aRemovedAdapterIsUnavailable(BluezWorld& w)
{
    w.openScanPage();
    ScanPageState page;
    auto scan = runTask(w.controller->startScan(true));
    ASSERT_TRUE(w.runUntil([&] { return w.controller->isScanning(); }, 5s));

    w.control->setAdapterPresent(false);
    ASSERT_TRUE(w.runUntil([&] { return w.controller->bluetoothState() == AdapterBluetoothState::unavailable; }, 5s));
    EXPECT_EQ(page.view(), QStringLiteral("bluetoothOff"));
    // Removing the adapter shows the same view as powering it off, but with the not-available
    // text, which is what tells the two cases apart.
    EXPECT_EQ(page.bluetoothOffTextKey(), QStringLiteral("bluetoothNotAvailable"));
    EXPECT_FALSE(w.controller->isScanning());

    // Bringing the adapter back must restore the on state and scanning without the page being
    // reopened.
    w.control->setAdapterPresent(true);
    ASSERT_TRUE(w.runUntil([&] { return w.controller->bluetoothState() == AdapterBluetoothState::on; }, 5s));
    ASSERT_TRUE(w.runUntil([&] { return w.controller->isScanning(); }, 10s));
}

// A named scenario: the name becomes the test's name and its printed parameter, and `run` is
// called with the test's world.
struct Scenario {
    const char* name;
    void (*run)(BluezWorld&);
};

// gtest uses this overload to print the parameter in failure messages, instead of dumping the
// struct's bytes.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

// gtest builds a new fixture for each parameter, so each scenario runs on a fresh BluezWorld.
class BluezScenario : public BluezWorld, public ::testing::WithParamInterface<Scenario> {};

TEST_P(BluezScenario, PassesThroughTheRealBackend)
{
    GetParam().run(*this);
}

// The name generator turns each scenario's name into the test name, such as
// RealBackend/BluezScenario.PassesThroughTheRealBackend/ScanFindsLights; gtest requires these to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    RealBackend, BluezScenario,
    ::testing::Values(Scenario{"ScanFindsLights", &scanFindsLightsWithTheirProductByteAndSignal},
                      Scenario{"ScanEndsWhenBluetoothGoesOff", &aScanEndsWhenBluetoothGoesOff},
                      Scenario{"CentralGoneWhileScanning", &aCentralGoneWhileScanningLeavesDiscoveryUsable},
                      Scenario{"PairsANewLight", &aNewLightIsPairedAuthenticatedAndStored},
                      Scenario{"PairingFailures", &pairingFailsAtTheStageTheLightBreaks},
                      Scenario{"CommandsAndReplies", &commandsReachTheLightAndRepliesComeBack},
                      Scenario{"DropAndReconnect", &aDropIsADisconnectAndTheLightComesBack},
                      Scenario{"OutOfRangeAndBack", &aLightOutOfRangeIsRetriedUntilItReturns},
                      Scenario{"BluetoothOffAndOn", &bluetoothOffShowsItsViewAndOnAgainResumesTheScan},
                      Scenario{"AdapterRemoved", &aRemovedAdapterIsUnavailable}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    // Qt Bluetooth looks for BlueZ once, on the bus it first finds: the
    // private bus comes before anything else.
    bool listing = false;
    // Listing the tests runs none, so no private bus is started for it.
    for (int i = 1; i < argc; ++i)
        listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    // Declared before the application, so the bus outlives it and stays up through every test.
    std::unique_ptr<PrivateSystemBus> bus;
    if (!listing) {
        bus = startPrivateBluetoothBus();
        if (!bus->isRunning()) {
            std::fprintf(stderr, "no private system bus: %s\n", qPrintable(bus->error()));
            return 1;
        }
    }
    quorvel::test::isolateProcessFolders();
    // Offscreen only when no platform has been chosen; a value already set by the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The application and organisation names are set before any test runs, since Qt derives its
    // standard storage locations from them.
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("quorvel"));
    ::testing::InitGoogleTest(&argc, argv);
    // The result is kept so the application and the bus are destroyed, in reverse order of
    // creation, before the process exits with it.
    const int result = RUN_ALL_TESTS();
    return result;
}
