/*
 * Tests the connection-state path for one light at a time. The coordinator takes legacy link and
 * access phases through syncLegacyPhases, or failures through markFailure. The store keeps the
 * resulting per-device model, and the reader turns that model into a snapshot, a control check or
 * a watchable observable. The coordinator, reader and store are shared singletons, so each test
 * uses its own device id, and teardown untracks every light the fixture made. Timestamps in the
 * model are checked against the fixture's ManualClock, which moves only when a test advances it.
 */
#include "core/ble/ble_device.h"
#include "core/device_connection/device_connection_coordinator.h"
#include "core/device_connection/device_connection_reader.h"
#include "core/device_connection/device_connection_store.h"
#include "core/utils/manual_clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class DeviceConnectionTest : public ::testing::Test {
protected:
    // The destructor body runs before the lights vector is destroyed, so every id is read from a
    // live object. Untracking clears the singletons' per-device state so a later test does not
    // inherit it.
    ~DeviceConnectionTest() override
    {
        for (const auto& light : lights)
            DeviceConnectionCoordinator::instance().untrackDevice(light->id());
    }

    // Every call builds a new object, even for an id already in use; the replacement case in the
    // watcher test depends on this. The fixture keeps ownership, so returned pointers stay valid
    // until teardown.
    BleDevice* light(const QString& id)
    {
        lights.push_back(std::make_unique<BleDevice>(1, id, QStringLiteral("Desk")));
        return lights.back().get();
    }

    // Returns by value and reads the store again on each call, so an assertion made right after a
    // sync sees the model as it stands then.
    DeviceConnectionModel model(BleDevice* device) { return DeviceConnectionStore::instance().getModel(device); }

    ManualClock clock;
    DeviceConnectionCoordinator& coordinator = DeviceConnectionCoordinator::instance();
    DeviceConnectionReader& reader = DeviceConnectionReader::instance();
    std::vector<std::unique_ptr<BleDevice>> lights;
};

TEST_F(DeviceConnectionTest, PhasesReadAsTheSnapshotPagesAsk)
{
    // Each row maps a legacy link and access pair to the expected connection phase, availability
    // and status-text key. A connected link reads as protocolPreparing while access is unknown or
    // unauthenticated, and only connected plus authorized reads as ready.
    struct Case {
        BleLinkPhase link;
        BleAccessPhase access;
        DeviceConnectionPhase phase;
        DeviceAvailability availability;
        const char* text;
    };
    const Case cases[] = {
        {BleLinkPhase::offline, BleAccessPhase::authorized, DeviceConnectionPhase::offline,
         DeviceAvailability::offline, "light_state_offline"},
        {BleLinkPhase::disconnecting, BleAccessPhase::authorized, DeviceConnectionPhase::disconnecting,
         DeviceAvailability::offline, "light_state_offline"},
        {BleLinkPhase::connecting, BleAccessPhase::unknown, DeviceConnectionPhase::connecting,
         DeviceAvailability::connecting, "light_state_connecting"},
        {BleLinkPhase::connected, BleAccessPhase::unknown, DeviceConnectionPhase::protocolPreparing,
         DeviceAvailability::connecting, "light_state_connecting"},
        {BleLinkPhase::connected, BleAccessPhase::unauthenticated, DeviceConnectionPhase::protocolPreparing,
         DeviceAvailability::connecting, "light_state_connecting"},
        {BleLinkPhase::connected, BleAccessPhase::pairing, DeviceConnectionPhase::pairing,
         DeviceAvailability::connecting, "light_state_connecting"},
        {BleLinkPhase::connected, BleAccessPhase::authenticating, DeviceConnectionPhase::authenticating,
         DeviceAvailability::connecting, "light_state_connecting"},
        {BleLinkPhase::connected, BleAccessPhase::authorized, DeviceConnectionPhase::ready,
         DeviceAvailability::ready, "light_state_connected"},
    };
    BleDevice* device = light(QStringLiteral("AA:00:00:00:00:01"));
    // One device runs through every row, so each row is a transition from the row before it,
    // ending in ready.
    for (const Case& c : cases) {
        coordinator.syncLegacyPhases(device, c.access, c.link);
        EXPECT_EQ(model(device).phase, c.phase) << toString(c.phase).toStdString();
        const DeviceConnectionSnapshot snapshot = reader.getSnapshot(device);
        EXPECT_EQ(snapshot.availability, c.availability) << toString(c.phase).toStdString();
        // Control is allowed exactly when the phase is ready, which is only the last row.
        EXPECT_EQ(snapshot.canControl, c.phase == DeviceConnectionPhase::ready);
        EXPECT_EQ(snapshot.statusText, QLatin1String(c.text)) << "no tables loaded: the key is the text";
        EXPECT_EQ(reader.canControl(device), snapshot.canControl);
    }
    // This failure comes after the ready row, so it also checks that a failure takes control away
    // from a ready light.
    coordinator.markFailure(device, QStringLiteral("gone"));
    EXPECT_EQ(reader.getSnapshot(device).availability, DeviceAvailability::offline);
    EXPECT_FALSE(reader.canControl(device));
}

TEST_F(DeviceConnectionTest, AnUnknownLightIsTrackedOnFirstReadAndCannotBeControlled)
{
    BleDevice* device = light(QStringLiteral("AA:00:00:00:00:02"));
    EXPECT_FALSE(DeviceConnectionStore::instance().isTracked(device->id()));
    // Asking whether an untracked light can be controlled starts tracking it as a side effect; the
    // next assertion checks this.
    EXPECT_FALSE(reader.canControl(device));
    EXPECT_TRUE(DeviceConnectionStore::instance().isTracked(device->id()));
    EXPECT_EQ(model(device).phase, DeviceConnectionPhase::offline);
    // A newly tracked light starts offline, stamped with the current clock time and with no ready
    // time.
    EXPECT_EQ(model(device).phaseChangedAt, clock.now());
    EXPECT_FALSE(model(device).lastReadyAt);

    coordinator.untrackDevice(device->id());
    EXPECT_FALSE(DeviceConnectionStore::instance().isTracked(device->id()));
}

TEST_F(DeviceConnectionTest, FailureReasonsFallBackToTheLightsLastFailureThenThePreviousOne)
{
    BleDevice* device = light(QStringLiteral("AA:00:00:00:00:03"));
    // Fallback order for the stored reason: an explicit argument first, then the light's own last
    // connection failure, then the reason already stored.
    coordinator.markFailure(device, QStringLiteral("Reconnect attempt exceeded 15s timeout"));
    EXPECT_EQ(model(device).failureReason, QStringLiteral("Reconnect attempt exceeded 15s timeout"));
    coordinator.markFailure(device);
    EXPECT_EQ(model(device).failureReason, QStringLiteral("Reconnect attempt exceeded 15s timeout"))
        << "with neither a reason nor a light failure, the previous reason stays";

    // Gives the light a failure of its own, so the next markFailure without an argument takes that
    // text in place of the stored one.
    device->_setLastConnectionFailure(QStringLiteral("Connection failed"));
    coordinator.markFailure(device);
    EXPECT_EQ(model(device).failureReason, device->lastConnectionFailureReason());

    // Leaving the failed state for connecting clears the stored reason.
    coordinator.syncLegacyPhases(device, BleAccessPhase::unknown, BleLinkPhase::connecting);
    EXPECT_FALSE(model(device).failureReason) << "a reason is kept only while failed";
}

TEST_F(DeviceConnectionTest, TimesFollowPhaseChangesAndReadiness)
{
    BleDevice* device = light(QStringLiteral("AA:00:00:00:00:04"));
    // Timeline with t0 as this time: connecting at t0; again at t0+2s, so phaseChangedAt stays t0;
    // ready at t0+3s sets both times; ready again at t0+4s keeps t0+3s; offline at t0+5s still
    // keeps it; ready at t0+6s moves lastReadyAt to t0+6s.
    coordinator.syncLegacyPhases(device, BleAccessPhase::unknown, BleLinkPhase::connecting);
    const QDateTime connectingAt = clock.now();
    clock.advance(2s);
    coordinator.syncLegacyPhases(device, BleAccessPhase::unknown, BleLinkPhase::connecting);
    EXPECT_EQ(model(device).phaseChangedAt, connectingAt) << "the same phase again is no change";

    clock.advance(1s);
    coordinator.syncLegacyPhases(device, BleAccessPhase::authorized, BleLinkPhase::connected);
    const QDateTime readyAt = clock.now();
    EXPECT_EQ(model(device).phaseChangedAt, readyAt);
    EXPECT_EQ(model(device).lastReadyAt, readyAt);
    clock.advance(1s);
    coordinator.syncLegacyPhases(device, BleAccessPhase::authorized, BleLinkPhase::connected);
    EXPECT_EQ(model(device).lastReadyAt, readyAt) << "two ready models keep the first time";

    clock.advance(1s);
    coordinator.syncLegacyPhases(device, BleAccessPhase::unknown, BleLinkPhase::offline);
    EXPECT_EQ(model(device).lastReadyAt, readyAt) << "kept while offline";
    clock.advance(1s);
    coordinator.syncLegacyPhases(device, BleAccessPhase::authorized, BleLinkPhase::connected);
    EXPECT_EQ(model(device).lastReadyAt, clock.now());
}

TEST_F(DeviceConnectionTest, WatchersSeeChangesUntilAnotherObjectTakesTheId)
{
    BleDevice* first = light(QStringLiteral("AA:00:00:00:00:05"));
    coordinator.trackDevice(first);
    // Held as a QPointer so the test can later see that the observable was deleted.
    QPointer<DeviceConnectionSnapshotObservable> watched = reader.watchSnapshot(first);
    int notified = 0;
    QObject::connect(watched, &DeviceConnectionSnapshotObservable::changed, [&] { ++notified; });

    coordinator.syncLegacyPhases(first, BleAccessPhase::unknown, BleLinkPhase::connecting);
    // The phase changes from connecting to pairing, but availability and status text stay the
    // same, so the snapshot is equal and no signal fires.
    coordinator.syncLegacyPhases(first, BleAccessPhase::pairing, BleLinkPhase::connected); // still "connecting"
    EXPECT_EQ(notified, 1) << "only a different snapshot notifies";
    EXPECT_EQ(watched->statusText(), QStringLiteral("light_state_connecting"));

    // Tracking the same object again leaves both its observables and its model unchanged; the
    // phase stays pairing.
    coordinator.trackDevice(first);
    EXPECT_EQ(reader.watchSnapshot(first), watched.data()) << "tracking the same object again keeps its observables";
    EXPECT_EQ(model(first).phase, DeviceConnectionPhase::pairing);

    // The registry replaced the light object: fresh observables from its own phases.
    BleDevice* replacement = light(first->id());
    // A different object with the same id replaces the tracked entry. Its model starts over from
    // that object's own phases, which read offline.
    coordinator.trackDevice(replacement);
    EXPECT_NE(reader.watchSnapshot(replacement), watched.data());
    EXPECT_EQ(model(replacement).phase, DeviceConnectionPhase::offline);
    coordinator.syncLegacyPhases(replacement, BleAccessPhase::authorized, BleLinkPhase::connected);
    EXPECT_EQ(notified, 1) << "the old observable hears nothing more";
    EXPECT_TRUE(reader.canControl(replacement));
    // The old observable is only scheduled for deletion, so the QPointer becomes null once
    // deferred deletes are flushed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
