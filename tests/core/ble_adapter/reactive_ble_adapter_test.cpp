/*
 * Exercises ReactiveBleAdapter over a FakeBleCentral. The fake records every scan, connect,
 * subscription, write and cancellation, and lets a test push values, failures or an end into each
 * central stream. Each test drives the adapter's public calls, then checks two things: what
 * reached the central, and what the adapter's stream objects emitted, as caught by QSignalSpy.
 * Many checks come only after settle(), because the adapter defers cleanup such as ending streams
 * and cancelling central work. The tests cover scanning, per-device connection streams, service
 * discovery with its fallback, notification replacement, writes, adapter-state mapping, and the
 * release on quit with its tally.
 */
#include "adapter_test_support.h"
#include "fake_ble_central.h"

#include "core/ble_adapter/reactive_ble_adapter.h"
#include "core/ble_protocol/ble_command.h"
#include "core/ble_protocol/gatt_ids.h"
#include "core/utils/manual_clock.h"
#include "log/app_log.h"
#include "support/log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh fake central and an adapter built over it. The fixture keeps the raw
// central pointer so it can inspect what the adapter asked of it.
class ReactiveBleAdapterTest : public ::testing::Test {
protected:
    ReactiveBleAdapterTest() : central(new FakeBleCentral), adapter(central) {}

    // Both characteristics name device AA:01 and the light service, so a subscription to notify
    // and a write to write land on the same device.
    const AdapterQualifiedCharacteristic notify{QStringLiteral("AA:01"), GattIds::lightService,
                                                GattIds::notifyCharacteristic};
    const AdapterQualifiedCharacteristic write{QStringLiteral("AA:01"), GattIds::lightService,
                                               GattIds::writeCharacteristic};
    // central must stay declared before adapter. Members are initialised in declaration order, so
    // if the order were swapped the adapter's constructor would receive the pointer before it had
    // been set.
    FakeBleCentral* central;
    ReactiveBleAdapter adapter;
};

// ---- scanning ----

TEST_F(ReactiveBleAdapterTest, ScanAsksForEverythingAndConvertsAdvertisements)
{
    // The capture is taken before startScan so that it catches the "Starting scan" line.
    LogCapture logs;
    ScanStream* stream = adapter.startScan();
    QSignalSpy results(stream, &ScanStream::result);

    // A single startScan makes one central scan with an empty service filter and low-latency mode.
    // The empty list is what the log prints as "[]".
    ASSERT_EQ(central->scans.size(), 1);
    EXPECT_TRUE(central->scans[0].services.isEmpty());
    EXPECT_EQ(central->scans[0].mode, CentralScanMode::lowLatency);
    EXPECT_TRUE(logs.contains(QStringLiteral("[ReactiveBleAdapter] Starting scan with services: []")));

    // The pushed advertisement carries a two-byte manufacturer blob and one service-data entry.
    // Both must appear in the converted AdapterScanResult.
    central->scans[0].stream->push({QStringLiteral("AA:01"), QStringLiteral("Strip"), -61, QByteArray("\x01\x02", 2),
                                    {{QStringLiteral("0000DDCC-0000-1000-8000-00805F9B34FB"), QByteArray(1, 3)}}});
    central->scans[0].stream->push({QStringLiteral("AA:02"), QStringLiteral("Bulb"), -70, {}, {}});

    // No settle() is needed here, because pushing into the central stream reaches the adapter
    // stream's result signal straight away.
    ASSERT_EQ(results.size(), 2);
    const auto first = results[0][0].value<AdapterScanResult>();
    EXPECT_EQ(first.id, QStringLiteral("AA:01"));
    EXPECT_EQ(first.rssi, -61);
    EXPECT_EQ(first.localName, QStringLiteral("Strip"));
    // The one advertised name fills both localName and advertisedName.
    EXPECT_EQ(first.advertisedName, QStringLiteral("Strip"));
    // The whole manufacturer blob is stored under the key "0" rather than being split by company
    // code.
    EXPECT_EQ(first.manufacturerData.value(QStringLiteral("0")), QByteArray("\x01\x02", 2));
    EXPECT_EQ(first.serviceData.value(QStringLiteral("0000DDCC-0000-1000-8000-00805F9B34FB")), QByteArray(1, 3));
    EXPECT_EQ(first.toString(), QStringLiteral("AdapterScanResult(id: AA:01, name: Strip, rssi: -61)"));
    // Empty manufacturer data makes no entry at all.
    EXPECT_TRUE(results[1][0].value<AdapterScanResult>().manufacturerData.isEmpty());
}

// A second startScan hands back the same ScanStream but restarts the central scan. After settle()
// there are two central scans and the first has been cancelled, so cancelled holds just "scan".
TEST_F(ReactiveBleAdapterTest, ScansShareOneStreamAndARestartReplacesTheCentralScan)
{
    ScanStream* first = adapter.startScan();
    ScanStream* second = adapter.startScan();
    EXPECT_EQ(first, second);
    settle();
    ASSERT_EQ(central->scans.size(), 2);
    EXPECT_EQ(central->cancelled, QStringList{QStringLiteral("scan")});
    EXPECT_TRUE(adapter.isScanning());

    // stopScan completes at once and cancels the second central scan, which brings cancelled to
    // two entries.
    auto stopped = start(adapter.stopScan());
    EXPECT_TRUE(stopped->done);
    EXPECT_EQ(central->cancelled.size(), 2);
    EXPECT_FALSE(adapter.isScanning());
}

// A scan failure with no one connected to the stream's error signal is only logged. Once the
// QSignalSpy connects, the same failure arrives as a typed AdapterException.
TEST_F(ReactiveBleAdapterTest, ScanErrorsReachListenersAndAreOnlyLoggedWithoutThem)
{
    ScanStream* stream = adapter.startScan();
    {
        LogCapture logs;
        central->scans[0].stream->fail({QStringLiteral("radio busy")});
        // The log line is checked inside its own scope, so this capture sees only the first
        // failure.
        EXPECT_TRUE(logs.contains(QStringLiteral("[ReactiveBleAdapter] Scan error ignored (no listeners): radio busy")));
    }

    QSignalSpy errors(stream, &ScanStream::error);
    central->scans[0].stream->fail({QStringLiteral("radio busy")});
    ASSERT_EQ(errors.size(), 1);
    // The message is "Scan failed: " plus the central's text, and the raw text is kept as the
    // cause.
    const auto error = argument<AdapterException>(errors, 0);
    EXPECT_EQ(error.type(), AdapterErrorType::scanFailed);
    EXPECT_EQ(error.message(), QStringLiteral("Scan failed: radio busy"));
    EXPECT_EQ(error.cause(), QStringLiteral("radio busy"));
    EXPECT_TRUE(adapter.isScanning()) << "a scan error keeps the scan";
}

// ---- connections ----

TEST_F(ReactiveBleAdapterTest, OneStreamPerDeviceWhileItsConnectionLives)
{
    // The second connect to the same device returns the live stream and does not reach the
    // central. The central therefore sees one connect, with the first call's 12 s time-out; the 3
    // s passed later is ignored.
    ConnectionUpdateStream* first = adapter.connectToDevice(QStringLiteral("AA:01"), 12s);
    ConnectionUpdateStream* again = adapter.connectToDevice(QStringLiteral("AA:01"), 3s);
    EXPECT_EQ(first, again);
    ASSERT_EQ(central->connects.size(), 1);
    EXPECT_EQ(central->connects[0].timeout, 12000ms);
    // Each connect asks the central to discover two services up front: the light service with its
    // notify and write characteristics, and the firmware-update service with its three
    // characteristics.
    EXPECT_EQ(central->connects[0].servicesToDiscover,
              (QMap<QString, QList<QString>>{
                  {GattIds::lightService, {GattIds::notifyCharacteristic, GattIds::writeCharacteristic}},
                  {GattIds::dfuService, {GattIds::dfuControlPoint, GattIds::dfuPacket, GattIds::dfuButtonless}}}));

    QSignalSpy updates(first, &ConnectionUpdateStream::update);
    QSignalSpy ended(first, &ConnectionUpdateStream::ended);
    // A connected update, then a disconnected one carrying a failure text. settle() is needed
    // before the end and the cancellation can be seen.
    central->connects[0].stream->push({QStringLiteral("AA:01"), CentralConnectionState::connected, std::nullopt});
    central->connects[0].stream->push(
        {QStringLiteral("AA:01"), CentralConnectionState::disconnected, QStringLiteral("link lost")});
    settle();

    ASSERT_EQ(updates.size(), 2);
    const auto last = updates[1][0].value<AdapterConnectionStateUpdate>();
    EXPECT_EQ(last.connectionState, AdapterConnectionState::disconnected);
    EXPECT_EQ(last.failure, QStringLiteral("link lost"));
    EXPECT_EQ(ended.size(), 1) << "a disconnect ends the stream after being delivered";
    // Cancelled connects are recorded as "connect:" followed by the device id.
    EXPECT_TRUE(central->cancelled.contains(QStringLiteral("connect:AA:01")));

    // Once the stream has ended, the next connect opens a new stream and a second central connect.
    ConnectionUpdateStream* fresh = adapter.connectToDevice(QStringLiteral("AA:01"), 12s);
    EXPECT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->isClosed());
    EXPECT_EQ(central->connects.size(), 2);
}

TEST_F(ReactiveBleAdapterTest, AConnectDuringCleanUpReusesTheClosingStream)
{
    // holdConnectionRelease makes the fake keep a connection's release pending until this OneShot
    // is set. Setting it true lets the release complete.
    const OneShot<bool> release;
    central->holdConnectionRelease = release;
    ConnectionUpdateStream* first = adapter.connectToDevice(QStringLiteral("AA:01"), 12s);
    QSignalSpy ended(first, &ConnectionUpdateStream::ended);
    auto disconnected = start(adapter.disconnectDevice(QStringLiteral("AA:01")));
    // disconnectDevice finishes while the release is still held. The connection is left closing,
    // but it is not yet gone.
    EXPECT_TRUE(disconnected->done) << "disconnect does not wait for the release";

    // A connect made while the release is pending gets the closing stream back, and no new central
    // connect is made.
    EXPECT_EQ(adapter.connectToDevice(QStringLiteral("AA:01"), 12s), first);
    EXPECT_EQ(central->connects.size(), 1);
    release.set(true);
    settle();
    EXPECT_EQ(ended.size(), 1);
    // Exactly one cancellation happens, even though a connect was requested during the release.
    EXPECT_EQ(central->cancelled, QStringList{QStringLiteral("connect:AA:01")});

    // After the held release has finished and the stream has ended, the device can be connected
    // again from scratch.
    adapter.connectToDevice(QStringLiteral("AA:01"), 12s);
    EXPECT_EQ(central->connects.size(), 2);
}

// Each case feeds one central failure to a new connection and checks the error type and message
// derived from its text.
TEST_F(ReactiveBleAdapterTest, ConnectionErrorsAreTypedByTheirText)
{
    struct Case {
        CentralFailure failure;
        AdapterErrorType type;
        QString message;
    };
    // The first three cases map to permissionDenied with a fixed message. Two of them are chosen
    // by their text, and the third also sets CentralFailure's second field. Any other text becomes
    // connectionFailed with "Connection failed: " plus that text.
    const QList<Case> cases{
        {{QStringLiteral("java.lang.SecurityException: no")}, AdapterErrorType::permissionDenied,
         QStringLiteral("BLUETOOTH_CONNECT permission is required to connect to devices")},
        {{QStringLiteral("needs BLUETOOTH_CONNECT")}, AdapterErrorType::permissionDenied,
         QStringLiteral("BLUETOOTH_CONNECT permission is required to connect to devices")},
        {{QStringLiteral("org.bluez.Error.NotPermitted"), true}, AdapterErrorType::permissionDenied,
         QStringLiteral("BLUETOOTH_CONNECT permission is required to connect to devices")},
        {{QStringLiteral("le-connection-abort-by-local")}, AdapterErrorType::connectionFailed,
         QStringLiteral("Connection failed: le-connection-abort-by-local")},
    };
    for (const Case& c : cases) {
        // The id is taken from the number of connects so far, so every case uses a fresh device.
        // On the first pass there are 0 connects, giving "AA:0", then "AA:1", and so on.
        const QString id = QStringLiteral("AA:%1").arg(central->connects.size());
        ConnectionUpdateStream* stream = adapter.connectToDevice(id, 12s);
        QSignalSpy errors(stream, &ConnectionUpdateStream::error);
        QSignalSpy ended(stream, &ConnectionUpdateStream::ended);
        central->connects.last().stream->fail(c.failure);
        settle();
        ASSERT_EQ(errors.size(), 1) << c.failure.message.toStdString();
        const auto error = argument<AdapterException>(errors, 0);
        EXPECT_EQ(error.type(), c.type);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.deviceId(), id);
        EXPECT_EQ(error.cause(), c.failure.message);
        // Whatever its type, a connection error also ends the stream.
        EXPECT_EQ(ended.size(), 1) << "an error cleans the connection up";
    }
}

// With no listener, a connection error is logged twice, once as the error and once as ignored, and
// the connection is still torn down.
TEST_F(ReactiveBleAdapterTest, ConnectionErrorWithoutListenersIsLoggedAndStillCleansUp)
{
    LogCapture logs;
    ConnectionUpdateStream* stream = adapter.connectToDevice(QStringLiteral("AA:01"), 12s);
    // The stream may be deleted during cleanup, so the QPointer lets the final check accept either
    // a deleted stream or a closed one.
    QPointer<ConnectionUpdateStream> guard(stream);
    central->connects[0].stream->fail({QStringLiteral("gone")});
    settle();
    EXPECT_TRUE(logs.contains(QStringLiteral("[ReactiveBleAdapter] Connection error for AA:01: gone")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[ReactiveBleAdapter] Connection error ignored (no listeners): gone")));
    EXPECT_TRUE(!guard || guard->isClosed());
}

// ---- services ----

TEST_F(ReactiveBleAdapterTest, ServiceDiscoveryReadsTheConnectionCacheFirst)
{
    // cachedServicesAnswers is a queue of replies for the cached lookup. Here the first reply is
    // one light service with two characteristics whose flags the adapter folds into readable,
    // writable and notifiable.
    central->cachedServicesAnswers = {QList<CentralService>{
        {GattIds::lightService,
         {{GattIds::notifyCharacteristic, false, false, false, false, true},
          {GattIds::writeCharacteristic, true, false, true, false, false}}}}};
    auto result = start(adapter.discoverServices(QStringLiteral("AA:01")));
    ASSERT_TRUE(result->value);
    ASSERT_EQ(result->value->size(), 1);
    const AdapterService service = result->value->first();
    EXPECT_EQ(service.uuid, GattIds::lightService);
    ASSERT_EQ(service.characteristics.size(), 2);
    EXPECT_TRUE(service.characteristics[0].notifiable) << "indicate counts as notify";
    EXPECT_FALSE(service.characteristics[0].writable);
    EXPECT_TRUE(service.characteristics[1].writable) << "write without response counts as writable";
    EXPECT_TRUE(service.characteristics[1].readable);
    // A fullDiscoveries count of zero shows that the answer came from the cache alone.
    EXPECT_EQ(central->fullDiscoveries, 0);

    // An empty cached list is returned as it is, not treated as a cache miss.
    central->cachedServicesAnswers = {QList<CentralService>{}};
    auto empty = start(adapter.discoverServices(QStringLiteral("AA:01")));
    ASSERT_TRUE(empty->value);
    EXPECT_TRUE(empty->value->isEmpty()) << "an empty cache is an answer, not a failure";
    EXPECT_EQ(central->fullDiscoveries, 0);
}

TEST_F(ReactiveBleAdapterTest, ServiceDiscoveryFallsBackToAFullDiscoveryThenFailsTyped)
{
    LogCapture logs;
    // The first queued reply is a cache failure. That makes the adapter log the fallback and run
    // one full discovery, which here yields one service.
    central->cachedServicesAnswers = {CentralFailure{QStringLiteral("not cached")},
                                      QList<CentralService>{{GattIds::lightService, {}}}};
    auto recovered = start(adapter.discoverServices(QStringLiteral("AA:01")));
    ASSERT_TRUE(recovered->value);
    EXPECT_EQ(recovered->value->size(), 1);
    EXPECT_EQ(central->fullDiscoveries, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral(
        "[ReactiveBleAdapter] Cached service discovery unavailable, fallback to full discovery: not cached")));

    // When both the cache and the full discovery fail, the full discovery's text becomes a
    // serviceNotFound error tagged with the device.
    central->cachedServicesAnswers = {CentralFailure{QStringLiteral("not cached")}};
    central->fullDiscoveryFailure = CentralFailure{QStringLiteral("gatt error 133")};
    auto failed = start(adapter.discoverServices(QStringLiteral("AA:01")));
    ASSERT_TRUE(failed->done);
    const auto error = failed->errorAs<AdapterException>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), AdapterErrorType::serviceNotFound);
    EXPECT_EQ(error->message(), QStringLiteral("Service discovery failed: gatt error 133"));
    EXPECT_EQ(error->deviceId(), QStringLiteral("AA:01"));
    // toString adds "(device: …)" only when a device id is set; compare the scanFailed string in
    // the model-type test.
    EXPECT_EQ(error->toString(),
              QStringLiteral("AdapterException: Service discovery failed: gatt error 133 (device: AA:01) "
                             "[type: serviceNotFound]"));
}

// ---- notifications ----

TEST_F(ReactiveBleAdapterTest, NotificationsFlowUntilTheCentralStreamEnds)
{
    NotificationStream* stream = adapter.subscribeToCharacteristic(notify);
    QSignalSpy values(stream, &NotificationStream::value);
    QSignalSpy ended(stream, &NotificationStream::ended);
    // Subscribing opens exactly one central subscription, addressed by the light service and the
    // notify characteristic.
    ASSERT_EQ(central->subscriptions.size(), 1);
    EXPECT_EQ(central->subscriptions[0].characteristic.serviceId, GattIds::lightService);
    EXPECT_EQ(central->subscriptions[0].characteristic.characteristicId, GattIds::notifyCharacteristic);

    // Notification bytes are forwarded unchanged and at once, without a settle().
    central->subscriptions[0].stream->push(QByteArray::fromHex("ae0005007a"));
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0][0].toByteArray(), QByteArray::fromHex("ae0005007a"));

    // When the central stream ends, the adapter stream ends as well. A later subscribe then finds
    // nothing live to cancel, so cancelled stays empty.
    central->subscriptions[0].stream->end();
    EXPECT_EQ(ended.size(), 1);
    // A new subscription to the same characteristic starts fresh, with nothing to cancel.
    adapter.subscribeToCharacteristic(notify);
    EXPECT_TRUE(central->cancelled.isEmpty());
}

// ---- letting go ----

TEST_F(ReactiveBleAdapterTest, ReleasingAllEndsEveryStreamAndWaitsForTheCentralToLetGo)
{
    // The link is connected before the subscription so that both are held when releaseAll starts.
    ConnectionUpdateStream* link = adapter.connectToDevice(QStringLiteral("AA:01"), 12s);
    central->connects[0].stream->push({QStringLiteral("AA:01"), CentralConnectionState::connected, std::nullopt});
    NotificationStream* values = adapter.subscribeToCharacteristic(notify);
    settle();
    QSignalSpy linkEnded(link, &ConnectionUpdateStream::ended);
    QSignalSpy valuesEnded(values, &NotificationStream::ended);
    const OneShot<bool> letGo;
    // The hold is set after the link is up, so the release of this link is the one that waits.
    central->holdConnectionRelease = letGo;

    // releaseAll ends the notification stream and cancels its central subscription ("notify:" plus
    // the characteristic id) straight away. The task itself stays unfinished while the link's
    // release is held.
    const auto releasing = start(adapter.releaseAll());
    settle();
    EXPECT_EQ(valuesEnded.size(), 1);
    EXPECT_TRUE(central->cancelled.contains(QStringLiteral("notify:") + GattIds::notifyCharacteristic));
    EXPECT_FALSE(releasing->done) << "the link is still being let go";

    // Setting the OneShot true lets the held release finish. That ends the link stream, records
    // "connect:AA:01" and completes releaseAll.
    letGo.set(true);
    settle();
    EXPECT_TRUE(releasing->done);
    EXPECT_EQ(linkEnded.size(), 1);
    EXPECT_TRUE(central->cancelled.contains(QStringLiteral("connect:AA:01")));
}

// During the quit's release nothing links again (a firmware transfer's retry
// calling connect): the connect fails at once and never reaches the central,
// which the adapter then deletes.
TEST_F(ReactiveBleAdapterTest, OnceTheReleaseHasBegunAConnectFailsAtOnce)
{
    // One live link is needed so that releaseAll has something to hold while the retries are
    // tried.
    adapter.connectToDevice(QStringLiteral("AA:01"), 12s);
    central->connects[0].stream->push({QStringLiteral("AA:01"), CentralConnectionState::connected, std::nullopt});
    settle();
    const OneShot<bool> letGo;
    central->holdConnectionRelease = letGo;
    const auto releasing = start(adapter.releaseAll());
    settle();
    ASSERT_FALSE(releasing->done);

    // Both a device that is already linked and one that was never linked get a stream that fails
    // with connectionFailed and ends. The central's connect count stays at 1 throughout.
    for (const QString id : {QStringLiteral("AA:01"), QStringLiteral("AA:02")}) {
        ConnectionUpdateStream* retry = adapter.connectToDevice(id, 12s);
        QSignalSpy errors(retry, &ConnectionUpdateStream::error);
        QSignalSpy ended(retry, &ConnectionUpdateStream::ended);
        settle();
        EXPECT_EQ(central->connects.size(), 1) << id.toStdString();
        ASSERT_EQ(errors.size(), 1) << id.toStdString();
        EXPECT_EQ(argument<AdapterException>(errors, 0).type(), AdapterErrorType::connectionFailed);
        EXPECT_EQ(ended.size(), 1);
    }
    letGo.set(true);
    settle();
    EXPECT_TRUE(releasing->done);
    EXPECT_EQ(central->connects.size(), 1);
}

// The quit refuses new links before it lets the registered lights go, and
// then tells how many of the links let go the lights confirmed.
TEST_F(ReactiveBleAdapterTest, TheReleaseCountsTheLinksTheLightsConfirmedLettingGo)
{
    // Three devices are linked. AA:03 is disconnected before refuseNewLinks, so it falls outside
    // the release tally.
    for (const QString id : {QStringLiteral("AA:01"), QStringLiteral("AA:02"), QStringLiteral("AA:03")}) {
        adapter.connectToDevice(id, 12s);
        central->connects.last().stream->push({id, CentralConnectionState::connected, std::nullopt});
    }
    adapter.disconnectDevice(QStringLiteral("AA:03")); // before the quit: not counted
    settle();
    // refuseNewLinks comes before releaseAll. From this point the AA:04 connect never reaches the
    // central, so there are still 3 central connects.
    adapter.refuseNewLinks();
    adapter.connectToDevice(QStringLiteral("AA:04"), 12s);
    settle();
    EXPECT_EQ(central->connects.size(), 3) << "refused ahead of the release";

    // No hold is set yet, so AA:01's disconnect finishes after refuseNewLinks and counts as a
    // confirmed link.
    adapter.disconnectDevice(QStringLiteral("AA:01")); // a registered light, confirmed
    settle();
    const OneShot<bool> answered;
    central->holdConnectionRelease = answered;
    const auto releasing = start(adapter.releaseAll());
    settle();
    // AA:02's release is answered false, so it counts as a link that was let go but not confirmed.
    // Tally: links 2 (AA:01, AA:02) and confirmed 1 (AA:01).
    answered.set(false); // AA:02 never confirmed its disconnect
    settle();
    ASSERT_TRUE(releasing->done);
    EXPECT_EQ(adapter.releaseTally().links, 2);
    EXPECT_EQ(adapter.releaseTally().confirmed, 1);
}

// A release its bound cuts short still counts every link held when it began,
// one already going included, and names the lights that did not confirm.
TEST_F(ReactiveBleAdapterTest, AReleaseCutShortCountsTheLinksItHeldAndNamesTheUnconfirmed)
{
    // Two links are made. AA:03's disconnect is held by thirdAnswers, and is still pending when
    // the quit starts.
    for (const QString& id : {QStringLiteral("AA:01"), QStringLiteral("AA:03")}) {
        adapter.connectToDevice(id, 12s);
        central->connects.last().stream->push({id, CentralConnectionState::connected, std::nullopt});
    }
    settle();
    const OneShot<bool> thirdAnswers;
    central->holdConnectionRelease = thirdAnswers;
    adapter.disconnectDevice(QStringLiteral("AA:03")); // still going when the quit begins
    settle();
    adapter.refuseNewLinks();
    const OneShot<bool> firstAnswers;
    // The hold is swapped before releaseAll, so AA:01's release waits on firstAnswers while AA:03
    // keeps waiting on thirdAnswers. Each release keeps the OneShot that was set when it began.
    central->holdConnectionRelease = firstAnswers;
    const auto releasing = start(adapter.releaseAll());
    settle();
    ASSERT_FALSE(releasing->done) << "the lights have not answered";
    // The tally can be read while the release is running. Both held links count, none is confirmed
    // yet, and unconfirmed lists AA:01 before AA:03.
    BleAdapter::ReleaseTally tally = adapter.releaseTally();
    EXPECT_EQ(tally.links, 2);
    EXPECT_EQ(tally.confirmed, 0);
    EXPECT_EQ(tally.unconfirmed, QStringList({QStringLiteral("AA:01"), QStringLiteral("AA:03")}));

    // AA:03 confirms and AA:01 answers false, giving links 2, confirmed 1, and AA:01 alone left
    // unconfirmed.
    thirdAnswers.set(true);
    firstAnswers.set(false);
    settle();
    ASSERT_TRUE(releasing->done);
    tally = adapter.releaseTally();
    EXPECT_EQ(tally.links, 2);
    EXPECT_EQ(tally.confirmed, 1);
    EXPECT_EQ(tally.unconfirmed, QStringList({QStringLiteral("AA:01")}));
}

// A central ends its streams as it goes (BlueZ's does): that must reach an
// adapter that is still whole, and the adapter's own listeners hear their
// streams end while they can still call it.
TEST(ReactiveBleAdapterTeardown, GoingAwayEndsEveryStreamWhileTheAdapterIsWhole)
{
    // The adapter is built on the heap so that the test controls when it is deleted. With
    // endsNotificationsWhenDeleted set, the fake ends its notification streams while it is being
    // destroyed.
    auto* central = new FakeBleCentral;
    central->endsNotificationsWhenDeleted = true;
    auto* adapter = new ReactiveBleAdapter(central);
    const AdapterQualifiedCharacteristic notify{QStringLiteral("AA:01"), GattIds::lightService,
                                                GattIds::notifyCharacteristic};
    const AdapterQualifiedCharacteristic write{QStringLiteral("AA:01"), GattIds::lightService,
                                               GattIds::writeCharacteristic};
    ConnectionUpdateStream* link = adapter->connectToDevice(QStringLiteral("AA:01"), 12s);
    central->connects[0].stream->push({QStringLiteral("AA:01"), CentralConnectionState::connected, std::nullopt});
    NotificationStream* values = adapter->subscribeToCharacteristic(notify);
    settle();

    // scope is the context object for both connections, so the lambdas are disconnected when scope
    // goes out of scope at the end of the test.
    const QObject scope;
    QStringList heard;
    std::shared_ptr<TaskResultOf<void>> lateWrite;
    // The flag starts true, so the final check passes only if the handler ran and found no write
    // at the central.
    bool lateWriteReachedCentral = true;
    QObject::connect(link, &ConnectionUpdateStream::ended, &scope, [&] { heard << QStringLiteral("link"); });
    QObject::connect(values, &NotificationStream::ended, &scope, [&] {
        heard << QStringLiteral("notifications");
        // This write is issued from inside the notifications-ended handler while the adapter is
        // being deleted. It must complete with writeFailed and never reach the central.
        lateWrite = start(adapter->writeCharacteristicWithResponse(write, QByteArray(1, '\x01')));
        lateWriteReachedCentral = !central->writes.isEmpty();
    });
    delete adapter;

    // The link's end is heard before the notifications' end, and both are heard before delete
    // returns.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("link"), QStringLiteral("notifications")}));
    ASSERT_TRUE(lateWrite && lateWrite->done);
    EXPECT_EQ(errorAs<AdapterException>(lateWrite->error).value().type(), AdapterErrorType::writeFailed);
    EXPECT_FALSE(lateWriteReachedCentral) << "a central on its way out takes no new write";
}

TEST_F(ReactiveBleAdapterTest, SubscribingAgainReplacesTheEarlierSubscription)
{
    NotificationStream* first = adapter.subscribeToCharacteristic(notify);
    QSignalSpy firstValues(first, &NotificationStream::value);
    QSignalSpy firstEnded(first, &NotificationStream::ended);
    // A second subscription to the same device and characteristic cancels the first central
    // subscription and ends the first stream.
    NotificationStream* second = adapter.subscribeToCharacteristic(notify);
    QSignalSpy secondValues(second, &NotificationStream::value);
    settle();

    EXPECT_EQ(central->cancelled, QStringList{QStringLiteral("notify:") + GattIds::notifyCharacteristic});
    EXPECT_EQ(firstEnded.size(), 1);
    // Values pushed into the cancelled central stream reach neither adapter stream. Values pushed
    // into the new one reach only the second.
    central->subscriptions[0].stream->push(QByteArray("old")); // cancelled: delivers nothing
    central->subscriptions[1].stream->push(QByteArray("new"));
    EXPECT_EQ(firstValues.size(), 0);
    ASSERT_EQ(secondValues.size(), 1);

    // Another light's characteristic is a different subscription.
    adapter.subscribeToCharacteristic({QStringLiteral("AA:02"), GattIds::lightService, GattIds::notifyCharacteristic});
    EXPECT_EQ(central->cancelled.size(), 1);
}

TEST_F(ReactiveBleAdapterTest, SubscriptionErrorsAreTypedAndKeepTheStream)
{
    NotificationStream* stream = adapter.subscribeToCharacteristic(notify);
    QSignalSpy errors(stream, &NotificationStream::error);
    // A subscription failure becomes characteristicNotFound carrying the device id. Unlike a
    // connection error, it leaves the stream open.
    central->subscriptions[0].stream->fail({QStringLiteral("no such characteristic")});
    ASSERT_EQ(errors.size(), 1);
    const auto error = argument<AdapterException>(errors, 0);
    EXPECT_EQ(error.type(), AdapterErrorType::characteristicNotFound);
    EXPECT_EQ(error.message(), QStringLiteral("Characteristic subscription failed: no such characteristic"));
    EXPECT_EQ(error.deviceId(), QStringLiteral("AA:01"));
    EXPECT_FALSE(stream->isClosed());
}

// ---- writes ----

TEST_F(ReactiveBleAdapterTest, WritesGoToTheLightServiceUnchangedAndFailTyped)
{
    const QByteArray frame = QByteArray::fromHex("ae0002017f18");
    // The service id is "ignored" and the characteristic id is lower-case. The central still
    // receives the light service and a characteristic equal under sameUuid, because for light
    // writes the adapter supplies the service itself.
    auto withResponse = start(adapter.writeCharacteristicWithResponse(
        {QStringLiteral("AA:01"), QStringLiteral("ignored"), GattIds::writeCharacteristic.toLower()}, frame));
    auto withoutResponse = start(adapter.writeCharacteristicWithoutResponse(write, frame));
    EXPECT_TRUE(withResponse->value && withoutResponse->value);
    ASSERT_EQ(central->writes.size(), 2);
    EXPECT_EQ(central->writes[0].characteristic.serviceId, GattIds::lightService);
    EXPECT_TRUE(GattIds::sameUuid(central->writes[0].characteristic.characteristicId, GattIds::writeCharacteristic));
    EXPECT_EQ(central->writes[0].value, frame);
    EXPECT_TRUE(central->writes[0].withResponse);
    EXPECT_FALSE(central->writes[1].withResponse);
    // The firmware-update service is the one service a caller names.
    auto packet = start(adapter.writeCharacteristicWithoutResponse(
        {QStringLiteral("AA:01"), GattIds::dfuService.toLower(), GattIds::dfuPacket}, frame));
    EXPECT_TRUE(packet->value);
    ASSERT_EQ(central->writes.size(), 3);
    EXPECT_EQ(central->writes[2].characteristic.serviceId, GattIds::dfuService);
    // The firmware-update write record is dropped, so the failure loop below works against the two
    // light writes only.
    central->writes.removeLast();

    // writeFailure makes every later write fail. The message names the write mode, followed by the
    // central's text.
    central->writeFailure = CentralFailure{QStringLiteral("not connected")};
    for (bool response : {true, false}) {
        auto failed = start(response ? adapter.writeCharacteristicWithResponse(write, frame)
                                     : adapter.writeCharacteristicWithoutResponse(write, frame));
        const auto error = failed->errorAs<AdapterException>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->type(), AdapterErrorType::writeFailed);
        EXPECT_EQ(error->message(), response
                                        ? QStringLiteral("Write characteristic with response failed: not connected")
                                        : QStringLiteral("Write characteristic without response failed: not connected"));
        EXPECT_EQ(error->deviceId(), QStringLiteral("AA:01"));
    }
}

// A rhythm frame and a brightness frame are written once with debug logging off and once with it
// on. The log line appears once without debug and twice with it, so the rhythm frame is the one
// that is logged only when debugging.
TEST_F(ReactiveBleAdapterTest, RhythmFramesAreLoggedOnlyWhenDebugging)
{
    const BlePacket packet = PhoneMicrophoneRhythmCommand({RhythmSegmentData{9, 1, {0.3, 0.3}}}).toPacket();
    // The packet bytes are copied into a QByteArray so that the exact rhythm frame can be compared
    // with what the central received.
    const QByteArray rhythm(reinterpret_cast<const char*>(packet.bytes().data()), qsizetype(packet.bytes().size()));
    const QByteArray brightness = QByteArray::fromHex("ae0002017f18");
    const QString line = QStringLiteral("[ReactiveBleAdapter] Writing characteristic without response: ");
    // The debug flag is global, so its old value is saved here and restored after the loop.
    const bool wasDebug = AppLog::debugEnabled();
    for (bool debug : {false, true}) {
        AppLog::setDebugEnabled(debug);
        LogCapture logs;
        auto rhythmWrite = start(adapter.writeCharacteristicWithoutResponse(write, rhythm));
        auto brightnessWrite = start(adapter.writeCharacteristicWithoutResponse(write, brightness));
        EXPECT_TRUE(rhythmWrite->value && brightnessWrite->value);
        EXPECT_EQ(logs.count(line), debug ? 2 : 1) << "debug " << debug;
    }
    AppLog::setDebugEnabled(wasDebug);
    // Four writes in total, two per pass. The first is the rhythm frame, byte for byte.
    EXPECT_EQ(central->writes.size(), 4);
    EXPECT_EQ(central->writes[0].value, rhythm);
}

// ---- adapter state ----

TEST_F(ReactiveBleAdapterTest, AdapterStateMapsTheCentralStatus)
{
    // Five central statuses map onto four adapter states; poweredOff and locationServicesDisabled
    // both map to off.
    const QList<std::pair<BleCentralStatus, AdapterBluetoothState>> table{
        {BleCentralStatus::unsupported, AdapterBluetoothState::unavailable},
        {BleCentralStatus::unauthorized, AdapterBluetoothState::unauthorized},
        {BleCentralStatus::poweredOff, AdapterBluetoothState::off},
        {BleCentralStatus::locationServicesDisabled, AdapterBluetoothState::off},
        {BleCentralStatus::ready, AdapterBluetoothState::on},
    };
    // Each setStatus also emits adapterStateChanged with the mapped state, which is checked
    // through the spy's last entry.
    QSignalSpy stream(&adapter, &BleAdapter::adapterStateChanged);
    for (const auto& [status, expected] : table) {
        central->setStatus(status);
        auto state = start(adapter.adapterState());
        ASSERT_TRUE(state->value) << "a settled status answers at once";
        EXPECT_EQ(*state->value, expected);
        EXPECT_EQ(stream.last()[0].value<AdapterBluetoothState>(), expected);
    }
}

TEST_F(ReactiveBleAdapterTest, AdapterStateWaitsForAnUnknownCentralToSettle)
{
    // ManualClock drives the adapter's timers, so the wait below ends only when the test advances
    // the clock.
    ManualClock clock;
    central->setStatus(BleCentralStatus::unknown);
    auto silent = start(adapter.adapterState());
    // With the central unknown, adapterState waits 5000 ms. It is still pending at 4999 ms, and
    // answers unknown once the last millisecond passes.
    clock.advance(4999ms);
    EXPECT_FALSE(silent->done);
    clock.advance(1ms);
    ASSERT_TRUE(silent->value);
    EXPECT_EQ(*silent->value, AdapterBluetoothState::unknown);

    auto settling = start(adapter.adapterState());
    clock.advance(1s);
    // Another unknown status does not resolve the wait. The first settled status answers at once.
    central->setStatus(BleCentralStatus::unknown); // still nothing to report
    EXPECT_FALSE(settling->done);
    central->setStatus(BleCentralStatus::poweredOff);
    ASSERT_TRUE(settling->value);
    EXPECT_EQ(*settling->value, AdapterBluetoothState::off);
    clock.advance(10s);
    // Even 10 s later no timer is left, because answering early also stops the wait's timer.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// ---- model types ----

TEST(AdapterTypes, QualifiedCharacteristicsCompareByDeviceAndCharacteristic)
{
    // a and b differ only in service id, yet compare and hash equal, so a set of all three keeps
    // 2. key() includes the service id, so key() tells apart values that == treats as the same.
    const AdapterQualifiedCharacteristic a{QStringLiteral("AA:01"), QStringLiteral("S1"), QStringLiteral("C1")};
    const AdapterQualifiedCharacteristic b{QStringLiteral("AA:01"), QStringLiteral("S2"), QStringLiteral("C1")};
    const AdapterQualifiedCharacteristic c{QStringLiteral("AA:02"), QStringLiteral("S1"), QStringLiteral("C1")};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b)) << "equal values must hash alike";
    EXPECT_FALSE(a == c);
    EXPECT_EQ(QSet<AdapterQualifiedCharacteristic>({a, b, c}).size(), 2);
    EXPECT_EQ(a.key(), QStringLiteral("AA:01_S1_C1"));
    EXPECT_EQ(a.toString(), QStringLiteral("AdapterQualifiedCharacteristic(device: AA:01, service: S1, char: C1)"));

    // With no device id, toString leaves out the "(device: …)" part.
    EXPECT_EQ(AdapterException(AdapterErrorType::scanFailed, QStringLiteral("Scan failed: x")).toString(),
              QStringLiteral("AdapterException: Scan failed: x [type: scanFailed]"));
    EXPECT_EQ((AdapterCharacteristic{QStringLiteral("C1"), true, false, true}.toString()),
              QStringLiteral("AdapterCharacteristic(uuid: C1, read: true, write: false, notify: true)"));
    EXPECT_EQ((AdapterConnectionStateUpdate{QStringLiteral("AA:01"), AdapterConnectionState::connecting, {}}.toString()),
              QStringLiteral("AdapterConnectionStateUpdate(id: AA:01, state: connecting)"));
}

} // namespace
