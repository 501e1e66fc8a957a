/*
 * Exercises reconnection at three levels: one DeviceReconnectSession run straight on a device, the
 * ReconnectScheduler deciding which registered lights get a session and when, and a parameterised
 * suite that cuts the link right after each logged connection step. Load tests with fifty
 * simulated lights then check that every light recovers and that the log stays small. Everything
 * runs on the fixture's ManualClock, so time moves only through advance(), and settle() delivers
 * what is queued in between. The scheduler sees changes only through the stateChanged and
 * needsReconnectChanged connections that registerLight makes.
 */
#include "link_test_support.h"

#include "core/ble/ble_device_abilities.h"
#include "core/ble/device_reconnect_session.h"
#include "core/ble/reconnect_scheduler.h"
#include "core/services/daily_log_writer.h"
#include "core/utils/clock.h"
#include "log/app_log.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <ostream>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace reconnect_test {

namespace {

using Phase = DeviceReconnectSessionPhase;

// Records every state a session reports, so tests can check both the order of phases and the
// failure reason of the last one.
class ReconnectSessionTest : public LinkTest {
protected:
    // Returns the shared outcome, not the value: a session that needs clock time (a time-out, a
    // held write) is still not done here, and the caller decides when to advance the clock.
    std::shared_ptr<Outcome<bool>> runSession(BleDevice* device)
    {
        // Cleared on each run, so a second run in the same test sees only its own phases.
        phases.clear();
        auto session = DeviceReconnectSession::create(
            device, [this](const DeviceReconnectSessionState& state) { phases << state; });
        // start() runs the session to its first wait; settle() then delivers the simulated light's
        // replies, so a session that needs no clock time ends before this returns.
        auto result = start(session->run());
        settle();
        return result;
    }

    // Drops the failure reasons, so whole phase sequences can be compared as plain lists.
    QList<Phase> phaseList() const
    {
        QList<Phase> list;
        for (const auto& state : phases)
            list << state.phase;
        return list;
    }

    QList<DeviceReconnectSessionState> phases;
};

// A flagged offline light goes through all six phases in order, ends authored with its flag
// cleared, and is still running its post-auth queries when the session reports ready.
TEST_F(ReconnectSessionTest, AnOfflineLightComesBackAuthorisedAndIsQueried)
{
    BleDevice* device = makeDevice();
    device->storeNeedsReconnect(true);
    // Seeded before the run, so the test can show the session clears the earlier history.
    device->_appendConnectionDiagnostic(QStringLiteral("left over from before"));

    const auto result = runSession(device);
    ASSERT_TRUE(result->done);
    EXPECT_TRUE(result->value.value_or(false)) << result->errorText().toStdString();
    EXPECT_EQ(phaseList(), (QList<Phase>{Phase::preparing, Phase::physicalConnecting, Phase::protocolSettingUp,
                                         Phase::pairingCommand, Phase::authenticating, Phase::ready}));
    EXPECT_EQ(device->state(), BleDeviceState::authored);
    EXPECT_FALSE(device->needsReconnect());
    EXPECT_TRUE(device->isPostAuthInitRunning());
    EXPECT_FALSE(diagnosed(*device, "left over from before")) << "each attempt starts a fresh history";
    // The fragment begins with ")" to match the session's own start line, which appears to follow
    // the device's bracketed identity.
    EXPECT_EQ(logs.count("): reconnectSession start"), 1);
    EXPECT_EQ(framesOf(CommandType::syncTimestamp), 1);

    // Only an offline light is reconnected.
    const auto again = runSession(device);
    // The device is authored now, so the session declines at once with false and reports not even
    // the preparing phase.
    EXPECT_EQ(again->value, false);
    EXPECT_TRUE(phases.isEmpty());
}

// Two hangs at different stages, each cut by the session's 15 s limit and followed by cleanup that
// leaves the light offline and flagged.
TEST_F(ReconnectSessionTest, AnAttemptThatOverrunsIsCutAndCancelled)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedAdapter&)> configure;
    };
    const Case cases[] = {
        {"hangs in the physical stage", [](ScriptedAdapter& a) { a.silentConnect = true; }},
        {"hangs on the pairing write", [](ScriptedAdapter& a) { a.holdPairingWrite = true; }},
    };
    // Both cases share one fixture and one simulated light; each makes a fresh device, and the
    // adapter's faults are reset at the bottom so the next case starts clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BleDevice* device = makeDevice();
        device->storeNeedsReconnect(true);
        c.configure(*adapter);
        frames.clear();
        QList<DeviceConnectionPhase> storePhases;
        // Tracking puts the device in the store, so its model changes; the watch records each
        // phase in order, and the last three must be failed, disconnecting, offline.
        DeviceConnectionCoordinator::instance().trackDevice(device);
        auto* model = DeviceConnectionStore::instance().watchModel(device);
        QObject::connect(model, &DeviceConnectionModelObservable::changed, model,
                         [&] { storePhases << model->value().phase; });

        const auto result = runSession(device);
        // 14999 ms leaves the session running and the next 1 ms ends it, pinning the cut to
        // exactly 15000 ms after the start.
        advance(14999ms);
        EXPECT_FALSE(result->done);
        advance(1ms);
        ASSERT_TRUE(result->done);
        EXPECT_EQ(result->value, false);
        EXPECT_EQ(phases.last().phase, Phase::failure);
        EXPECT_EQ(phases.last().failureReason, DeviceReconnectSession::kTimeoutReason);
        EXPECT_EQ(device->state(), BleDeviceState::offline);
        EXPECT_TRUE(device->needsReconnect());
        // The device's reason starts with the time-out text; the session's own last state carries
        // it as is.
        EXPECT_TRUE(device->lastConnectionFailureReason()->startsWith(DeviceReconnectSession::kTimeoutReason));
        ASSERT_GE(storePhases.size(), 3);
        EXPECT_EQ(storePhases.mid(storePhases.size() - 3),
                  (QList<DeviceConnectionPhase>{DeviceConnectionPhase::failed, DeviceConnectionPhase::disconnecting,
                                                DeviceConnectionPhase::offline}));

        // Whatever the cut-off stage does later changes nothing.
        const QStringList diagnostics = device->connectionDiagnostics();
        // Lets the held pairing write finish, then runs 20 s more: the cut-off stage must not go
        // on to send an auth frame, log the authentication start, or log its own time-out.
        adapter->releasePairingWrite();
        advance(20000ms);
        EXPECT_EQ(device->state(), BleDeviceState::offline);
        EXPECT_EQ(framesOf(CommandType::auth), 0) << "no stage runs after the time-out";
        EXPECT_EQ(countContaining(device->connectionDiagnostics(), "authentication start"), 0);
        EXPECT_EQ(countContaining(device->connectionDiagnostics(), "Connection timeout while waiting"), 0);
        EXPECT_EQ(storePhase(device), DeviceConnectionPhase::offline);

        // Turning the flags off changes only later requests; a write already waiting on the gate
        // keeps waiting.
        adapter->silentConnect = false;
        adapter->holdPairingWrite = false;
        // releasePairingWrite() above completed the old result; without a fresh one the next
        // case's held write would pass at once instead of hanging.
        adapter->pairingWriteReleased = PendingResult<bool>();
        settle();
    }
}

// A stage that fails outright, here authentication, still runs cleanup before failure: the link is
// torn down and the light stays offline and flagged for another try.
TEST_F(ReconnectSessionTest, AFailedStageDisconnectsAndKeepsTheLightEligible)
{
    BleDevice* device = makeDevice();
    light->setRejectAuthentication(true);
    const auto result = runSession(device);
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, false);
    // Only the tail is compared, since the stages run before the rejection are already covered by
    // the first test.
    EXPECT_EQ(phaseList().mid(phaseList().size() - 2), (QList<Phase>{Phase::cleanup, Phase::failure}));
    EXPECT_TRUE(phases.last().failureReason->startsWith("Authentication rejected by device"));
    EXPECT_EQ(device->state(), BleDeviceState::offline);
    EXPECT_TRUE(device->needsReconnect());
    EXPECT_FALSE(light->isLinked());
}

// ---- the scheduler ----

class ReconnectSchedulerTest : public LinkTest {
protected:
    // The provider reads the lights list at each call, so lights registered after construction are
    // still seen.
    ReconnectSchedulerTest() : scheduler([this] { return lights; }) {}

    // What the registry does for every light it holds.
    BleDevice* registerLight(const QString& id = {})
    {
        BleDevice* device = makeDevice(id);
        lights << device;
        // Every state or flag change of a registered light makes the scheduler look again; this is
        // what lets a dropped light come back with no explicit call.
        QObject::connect(device, &BleDevice::stateChanged, &scheduler, [this] { scheduler.sync(); });
        QObject::connect(device, &BleDevice::needsReconnectChanged, &scheduler, [this] { scheduler.sync(); });
        // Raising the flag fires needsReconnectChanged, so the scheduler already runs a sync while
        // registering.
        device->setNeedsReconnect();
        return device;
    }

    ReconnectScheduler scheduler;
    QList<BleDevice*> lights;
};

// Until the first frame is reported nothing is attempted, even over 30 s; once it is, both flagged
// lights are dispatched in the same pass and the scheduler stops when nothing is left.
TEST_F(ReconnectSchedulerTest, NothingBeforeTheFirstFrameThenEveryEligibleLightAtOnce)
{
    const auto second = SimulatedLightProfile::forIndex(2);
    // A second simulated light, so two lights are eligible at the moment of the first frame.
    central->addLight(second);
    BleDevice* first = registerLight();
    BleDevice* other = registerLight(second.id);
    scheduler.sync();
    advance(30000ms);
    EXPECT_FALSE(scheduler.isRunning());
    EXPECT_EQ(first->state(), BleDeviceState::offline);
    // The deferral line is logged while the first frame is pending, possibly more than once.
    EXPECT_GT(logs.count("[ReconnectScheduler] 首帧未出现，重连调度暂缓至首帧上屏后执行"), 0);

    scheduler.notifyFirstFrameDisplayed();
    settle();
    EXPECT_EQ(logs.count("[ReconnectScheduler] start reconnect "), 2) << "dispatched together in one pass";
    EXPECT_EQ(first->state(), BleDeviceState::authored);
    EXPECT_EQ(other->state(), BleDeviceState::authored);
    EXPECT_FALSE(first->needsReconnect());
    EXPECT_EQ(first->reconnectSessionState()->phase, Phase::ready);
    EXPECT_FALSE(scheduler.isRunning()) << "nothing left to do";
    EXPECT_EQ(scheduler.inProgressCount(), 0);
}

// Each case restores an eligible baseline (offline, auto-reconnect on, no firmware update, flag
// up), checks it is eligible, then applies one condition that must make it ineligible.
TEST_F(ReconnectSchedulerTest, OnlyEligibleLightsAreDispatched)
{
    BleDevice* device = registerLight();
    struct Case {
        const char* name;
        std::function<void(BleDevice&)> configure;
    };
    const Case cases[] = {
        {"auto-reconnect off", [](BleDevice& d) { d.setAutoReconnectEnabled(false); d.storeNeedsReconnect(true); }},
        {"firmware update running", [](BleDevice& d) { d.beginFirmwareUpdate({}); d.storeNeedsReconnect(true); }},
        {"already connecting", [](BleDevice& d) { d._updateState(BleDeviceState::connecting); }},
        {"flag down", [](BleDevice& d) { d.storeNeedsReconnect(false); }},
    };
    // Connects the light once first, so the cases run on a device that has been through a full
    // reconnect.
    scheduler.notifyFirstFrameDisplayed();
    settle();
    ASSERT_EQ(device->state(), BleDeviceState::authored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->_updateState(BleDeviceState::offline);
        device->setAutoReconnectEnabled(true);
        device->endFirmwareUpdate();
        device->storeNeedsReconnect(true);
        EXPECT_TRUE(scheduler.isEligible(device));
        c.configure(*device);
        EXPECT_FALSE(scheduler.isEligible(device));
    }
    // The last case leaves the flag down, so neither a sync nor 12 s of ticks may dispatch another
    // attempt.
    const int dispatched = logs.count("[ReconnectScheduler] start reconnect ");
    scheduler.sync();
    advance(12000ms);
    EXPECT_EQ(logs.count("[ReconnectScheduler] start reconnect "), dispatched);
    EXPECT_FALSE(scheduler.isRunning());
}

// With Bluetooth off the light goes offline and flagged while the scheduler keeps running but
// starts nothing; power back on gives exactly one new attempt that connects.
TEST_F(ReconnectSchedulerTest, WaitsForBluetoothAndReconnectsWhenItReturns)
{
    BleDevice* device = registerLight();
    scheduler.notifyFirstFrameDisplayed();
    settle();
    ASSERT_EQ(device->state(), BleDeviceState::authored);
    const int dispatched = logs.count("[ReconnectScheduler] start reconnect ");

    central->setStatus(BleCentralStatus::poweredOff);
    settle();
    EXPECT_EQ(device->state(), BleDeviceState::offline);
    EXPECT_TRUE(device->needsReconnect());
    EXPECT_TRUE(scheduler.isRunning());
    advance(30000ms);
    EXPECT_EQ(logs.count("[ReconnectScheduler] start reconnect "), dispatched) << "no attempt while Bluetooth is off";

    central->setStatus(BleCentralStatus::ready);
    settle();
    EXPECT_EQ(logs.count("[ReconnectScheduler] start reconnect "), dispatched + 1);
    EXPECT_EQ(device->state(), BleDeviceState::authored);
}

// The first success line comes from the first connect and the second from the recovery that only
// the state signals trigger.
TEST_F(ReconnectSchedulerTest, ADroppedLightComesBackByItself)
{
    BleDevice* device = registerLight();
    scheduler.notifyFirstFrameDisplayed();
    settle();
    ASSERT_EQ(device->state(), BleDeviceState::authored);
    // Lets the first post-auth set-up end before the drop, so the recovery does not overlap it.
    advance(1000ms); // the first set-up finishes

    light->dropConnection();
    settle();
    EXPECT_EQ(device->state(), BleDeviceState::authored) << "reconnected without any call";
    EXPECT_TRUE(light->isAuthenticated());
    EXPECT_EQ(logs.count("[ReconnectScheduler] reconnect succeeded "), 2);
}

// An unreachable light fails on the 12000 ms connection time-out, inside the session's 15 s cut,
// and is then retried on each tick with no back-off until it answers.
TEST_F(ReconnectSchedulerTest, ALightThatStaysAwayIsRetriedEveryTickAndStaysFlagged)
{
    BleDevice* device = registerLight();
    light->setReachable(false);
    scheduler.notifyFirstFrameDisplayed();
    settle();
    EXPECT_TRUE(scheduler.isInProgress(device->id()));

    advance(12000ms);
    EXPECT_EQ(logs.count("[ReconnectScheduler] reconnect failed "), 1);
    EXPECT_EQ(device->state(), BleDeviceState::offline);
    EXPECT_TRUE(device->needsReconnect());
    EXPECT_EQ(device->reconnectSessionState()->phase, Phase::failure);
    // The reason comes from the physical connect's own time-out, not from the session's cut.
    EXPECT_TRUE(device->reconnectSessionState()->failureReason->startsWith("Connection timed out after 12000 ms"));

    advance(30000ms);
    // 42 s after the first dispatch, at least three starts have been logged.
    EXPECT_GE(logs.count("[ReconnectScheduler] start reconnect "), 3) << "no back-off";
    EXPECT_TRUE(scheduler.isRunning());

    light->setReachable(true);
    advance(15000ms);
    EXPECT_EQ(device->state(), BleDeviceState::authored);
}

// The scheduler keeps one attempt per light: while one is held on the pairing write, a drop makes
// the light eligible again but the next tick only logs a skip.
TEST_F(ReconnectSchedulerTest, ALightWithAnAttemptRunningIsNotStartedTwice)
{
    BleDevice* device = registerLight();
    adapter->holdPairingWrite = true;
    scheduler.notifyFirstFrameDisplayed();
    settle();
    ASSERT_TRUE(scheduler.isInProgress(device->id()));

    // The light drops while its attempt waits on the pairing write: it is
    // eligible again, but its attempt still runs.
    light->dropConnection();
    settle();
    EXPECT_TRUE(scheduler.isEligible(device));
    advance(5000ms);
    EXPECT_EQ(logs.count("[ReconnectScheduler] reconnect in progress, skip "), 1);
    EXPECT_EQ(logs.count("[ReconnectScheduler] start reconnect "), 1);

    // Cut at 15 s; the next tick starts a new attempt.
    adapter->holdPairingWrite = false;
    // With the 5 s above, 15 s have passed since dispatch, so the held attempt is cut here and
    // counted as one failure.
    advance(10000ms);
    EXPECT_EQ(logs.count("[ReconnectScheduler] reconnect failed "), 1);
    // The next tick's attempt is no longer held, since the flag is off, and connects.
    advance(5000ms);
    EXPECT_EQ(logs.count("[ReconnectScheduler] start reconnect "), 2);
    EXPECT_EQ(device->state(), BleDeviceState::authored);
}


// ---- drops at each step of connecting ----

// Where the link drops: right after a step of the connection is logged, on
// the same turn of the event loop or some milliseconds later, while the
// light takes 10 ms for each write.
struct DropPoint {
    // Matched against diagnostic lines with contains(), so a fragment also hits longer lines that
    // include it.
    const char* after;               // a fragment of the step's diagnostic line
    // Zero queues the drop for the next turn of the event loop instead of starting a timer.
    std::chrono::milliseconds delay; // from that line to the drop
};

// Lets gtest show each parameter value readably in failure output, as "pairRequest start" +3ms.
void PrintTo(const DropPoint& point, std::ostream* out)
{
    *out << '"' << point.after << "\" +" << point.delay.count() << "ms";
}

// Reuses the scheduler fixture, so the light is registered and dispatched as in normal use, with
// one drop point per instance.
class DropDuringConnectTest : public ReconnectSchedulerTest, public ::testing::WithParamInterface<DropPoint> {
protected:
    ~DropDuringConnectTest() override { AppLog::removeSink(m_sink); }

    // The light drops once, when the step is first logged after `arm`.
    void arm(const DropPoint& point)
    {
        // The sink sees every log line; m_fired makes it act once, so the same step logged again
        // during the recovery does not drop the light a second time.
        m_sink = AppLog::addSink([this, point](const QString& line) {
            if (m_fired || !line.contains(QStringLiteral("[BleDevice][diag] ")) || !line.contains(point.after))
                return;
            m_fired = true;
            // Never from inside the step's own call: as a radio would, later.
            if (point.delay.count() == 0)
                QMetaObject::invokeMethod(light, [this] { drop(); }, Qt::QueuedConnection);
            else
                singleShot(point.delay, light, [this] { drop(); });
        });
    }

    // Early steps such as the physical connection start come before a link exists, so there is
    // nothing to drop yet; going out of range for 2 s stands in for the drop there.
    void drop()
    {
        if (light->isLinked()) {
            light->dropConnection();
            dropped = true;
            return;
        }
        // Not linked yet: the light goes out of range for two seconds.
        light->setReachable(false);
        dropped = true;
        singleShot(2000ms, light, [this] { light->setReachable(true); });
    }

    // Fine steps while the drop can land, coarse ones after.
    void runFor(std::chrono::milliseconds fine, std::chrono::milliseconds coarse)
    {
        for (auto passed = 0ms; passed < fine; passed += 1ms)
            advance(1ms);
        for (auto passed = 0ms; passed < coarse; passed += 100ms)
            advance(100ms);
    }

    bool dropped = false;

private:
    bool m_fired = false;
    int m_sink = -1;
};

// Whatever step the drop follows and however soon, the light ends authored with its flag cleared
// and no attempt left in progress.
TEST_P(DropDuringConnectTest, TheLightIsReconnectedOnceItIsInRangeAgain)
{
    light->setWriteLatency(10ms);
    BleDevice* device = registerLight();
    arm(GetParam());
    scheduler.notifyFirstFrameDisplayed();
    runFor(300ms, 40000ms);

    ASSERT_TRUE(dropped) << "the step was never reached";
    EXPECT_EQ(device->state(), BleDeviceState::authored);
    EXPECT_TRUE(light->isAuthenticated());
    EXPECT_FALSE(device->needsReconnect());
    EXPECT_EQ(scheduler.inProgressCount(), 0);
    // Success is only told of a light that is still linked.
    EXPECT_EQ(logs.count("✅ 鉴权成功"), logs.count("[ReconnectScheduler] reconnect succeeded "));
}

// Ten steps in the order a connection logs them; with three delays each they make thirty test
// instances.
constexpr const char* kSteps[] = {
    "physicalConnection start",  "physicalConnection connected", "protocolChannel ready",
    "pairRequest start",         "pairRequest write success",    "authentication start",
    "authentication challenge",  "authPacket received",          "authPacket validated",
    "authentication success",
};

std::vector<DropPoint> dropPoints()
{
    std::vector<DropPoint> points;
    for (const char* step : kSteps) {
        for (const auto delay : {0ms, 3ms, 12ms})
            points.push_back({step, delay});
    }
    return points;
}

INSTANTIATE_TEST_SUITE_P(EachStep, DropDuringConnectTest, ::testing::ValuesIn(dropPoints()));

// Many lights that come and go: every one is back when they stay.
TEST_F(ReconnectSchedulerTest, FiftyLightsDroppedRepeatedlyAllComeBack)
{
    // The fixture's light plus 49 added ones, each registered as a light the scheduler manages.
    QList<SimulatedLight*> all{light};
    for (int i = 2; i <= 50; ++i)
        all << central->addLight(SimulatedLightProfile::forIndex(i));
    QList<BleDevice*> devices;
    for (SimulatedLight* each : std::as_const(all)) {
        // Write latency 2 to 8 ms by index modulo 7, e.g. index 0 gives 2 ms, index 6 gives 8 ms,
        // index 7 gives 2 ms again, so replies do not all land together.
        each->setWriteLatency(std::chrono::milliseconds(2 + all.indexOf(each) % 7));
        devices << registerLight(each->id());
    }
    scheduler.notifyFirstFrameDisplayed();
    advance(1000ms);

    // Out of range for 2 s in every 5 s, each light at its own moment, for
    // a minute.
    for (int tick = 0; tick < 60 * 100; ++tick) {
        for (int i = 0; i < all.size(); ++i) {
            // Ticks are 10 ms, so 500 ticks make 5 s; a light goes out of range at phase 0 and
            // returns at phase 200, 2 s later. Offsetting by 37 ticks per index spreads the
            // moments: light 1 first goes out at tick 463.
            const int phase = (tick + i * 37) % 500;
            if (phase == 0)
                all[i]->setReachable(false);
            else if (phase == 200)
                all[i]->setReachable(true);
        }
        advance(10ms);
    }
    // After the minute all lights are in range for good and get 30 s to reconnect.
    for (SimulatedLight* each : std::as_const(all))
        each->setReachable(true);
    advance(30000ms);

    QStringList missing;
    for (BleDevice* device : std::as_const(devices)) {
        // Any light not back is listed with its flag, telling one the scheduler dropped from one
        // whose attempts kept failing.
        if (device->state() != BleDeviceState::authored)
            missing << device->id() + QStringLiteral(" needsReconnect=") + (device->needsReconnect() ? "true" : "false");
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}


// Fifty lights that drop every five seconds: what the log takes per minute,
// and which lines take most of it.
TEST_F(ReconnectSchedulerTest, FiftyLightsDroppingEveryFiveSecondsKeepTheLogSmall)
{
    QList<SimulatedLight*> all{light};
    for (int i = 2; i <= 50; ++i)
        all << central->addLight(SimulatedLightProfile::forIndex(i));
    for (SimulatedLight* each : std::as_const(all)) {
        each->setWriteLatency(std::chrono::milliseconds(2 + all.indexOf(each) % 7));
        registerLight(each->id());
    }
    scheduler.notifyFirstFrameDisplayed();
    // Lets all fifty connect before the sink is added, so only the minutes of drops are measured.
    advance(5000ms);

    qint64 bytes = 0;
    int writes = 0, sendLines = 0, serviceLines = 0, links = 0, notifications = 0, receivedLines = 0;
    QHash<QString, qint64> byKind;
    const int sink = AppLog::addSink([&](const QString& line) {
        // Each line is counted in UTF-8 bytes plus one for its line break.
        const qint64 size = line.toUtf8().size() + 1;
        bytes += size;
        // Groups lines by their first two space-separated words, cut to 48 characters, so the
        // largest sources can be told apart.
        byKind[line.section(' ', 0, 1).left(48)] += size;
        writes += line.startsWith(QStringLiteral("[ReactiveBleAdapter] Writing")) ? 1 : 0;
        sendLines += line.startsWith(QStringLiteral("[BleDeviceProtocol] _sendPacket ")) ? 1 : 0;
        serviceLines += line.contains(QStringLiteral("): sendPacket service=")) ? 1 : 0;
        links += line.contains(QStringLiteral("): physicalConnection connected")) ? 1 : 0;
        notifications += line.contains(QStringLiteral("): notification payload len=")) ? 1 : 0;
        receivedLines += line.startsWith(QStringLiteral("[BleDevice] <<<< Received RAW data: ")) ? 1 : 0;
    });
    constexpr int kMinutes = 2;
    // 1200 ticks of 100 ms; light i drops when (tick + 7i) is a multiple of 50, i.e. once every 5
    // s, with lights seven ticks apart.
    for (int tick = 0; tick < kMinutes * 60 * 10; ++tick) {
        for (int i = 0; i < all.size(); ++i) {
            if ((tick + i * 7) % 50 == 0)
                all[i]->dropConnection();
        }
        advance(100ms);
    }
    AppLog::removeSink(sink);

    QList<QPair<qint64, QString>> kinds;
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        kinds << qMakePair(it.value(), it.key());
    // Largest kinds first; the top eight are printed as bytes per minute.
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    std::cout << "log bytes per minute: " << bytes / kMinutes << ", largest kinds:\n";
    for (const auto& [size, kind] : kinds.mid(0, 8))
        std::cout << "  " << size / kMinutes << "  " << kind.toStdString() << '\n';
    // More than 600 links in two minutes, six per light per minute, where drops every 5 s allow up
    // to twelve.
    ASSERT_GT(links, 50 * kMinutes * 6) << "the lights came back again and again";
    // No frame is written twice, and the service is named once a link. A
    // frame like one of the link before, seconds earlier, is written again:
    // the log a report attaches leaves no frame out, and only identical
    // frames within a second share a line.
    EXPECT_LE(sendLines, writes) << sendLines << " send lines for " << writes << " writes";
    EXPECT_LE(receivedLines, notifications) << receivedLines << " lines for " << notifications << " notifications";
    EXPECT_LE(serviceLines, links);
}


// A day of normal use with fifty lights, put together from its parts on the
// driven clock: two starts, sixteen quiet hours, every light dropping and
// coming back four times, a hundred brightness drags and an hour of music
// sync. The whole stays far below what the day's log may hold.
TEST_F(ReconnectSchedulerTest, ADayOfUseWithFiftyLightsStaysFarBelowTheDaysLogBound)
{
    // Fifty registered lights as in the tests above; each part of the day is measured on its own
    // and the day is summed from the parts.
    QList<SimulatedLight*> all{light};
    for (int i = 2; i <= 50; ++i)
        all << central->addLight(SimulatedLightProfile::forIndex(i));
    for (SimulatedLight* each : std::as_const(all)) {
        each->setWriteLatency(std::chrono::milliseconds(2 + all.indexOf(each) % 7));
        registerLight(each->id());
    }
    qint64 bytes = 0;
    const int sink = AppLog::addSink([&](const QString& line) { bytes += line.toUtf8().size() + 1; });
    // Returns the bytes the sink counted while the part ran.
    const auto measure = [&](const std::function<void()>& part) {
        const qint64 before = bytes;
        part();
        return bytes - before;
    };
    const auto run = [&](std::chrono::milliseconds total, std::chrono::milliseconds step) {
        for (auto passed = 0ms; passed < total; passed += step)
            advance(step);
    };
    const auto allConnected = [&] {
        return std::all_of(lights.cbegin(), lights.cend(),
                           [](BleDevice* device) { return device->state() == BleDeviceState::authored; });
    };

    // One start: first frame plus 30 s in 100 ms steps, after which every light must be authored.
    const qint64 start = measure([&] {
        scheduler.notifyFirstFrameDisplayed();
        run(30s, 100ms);
    });
    ASSERT_TRUE(allConnected());
    // An idle hour in 1 s steps.
    const qint64 quietHour = measure([&] { run(1h, 1s); });
    const qint64 everyLightDropped = measure([&] {
        for (SimulatedLight* each : std::as_const(all))
            each->dropConnection();
        run(30s, 100ms);
    });
    ASSERT_TRUE(allConnected()) << "every light came back";
    // 100 drags cycling through the lights, each 30 steps 100 ms apart, raising brightness from
    // 0.2 to 0.78.
    const qint64 drags = measure([&] {
        for (int drag = 0; drag < 100; ++drag) {
            BleDevice* device = lights[drag % lights.size()];
            for (int step = 0; step < 30; ++step) {
                device->setBrightness(0.2 + 0.02 * step);
                advance(100ms);
            }
        }
    });
    constexpr int kSyncSeconds = 10;
    const int framesBefore = framesOf(CommandType::phoneMicrophoneRhythm);
    const qint64 syncPart = measure([&] {
        // 10 s of sync at 50 ticks a second, each tick sending two segments to every light; level
        // steps by 7 modulo 256.
        for (int tick = 0; tick < kSyncSeconds * 50; ++tick) {
            const int level = (tick * 7) % 256;
            for (BleDevice* device : std::as_const(lights))
                runTask(BleDeviceAbilities::sendPhoneMicrophoneRhythmSegments(
                    *device, {{level, level, {0.3, 0.3}}, {255 - level, level, {0.4, 0.2}}}));
            advance(20ms);
        }
    });
    AppLog::removeSink(sink);
    // framesOf() counts only frames received by the fixture's first light, so at least one frame
    // per tick must have reached it.
    EXPECT_GE(framesOf(CommandType::phoneMicrophoneRhythm) - framesBefore, kSyncSeconds * 50)
        << "the sync frames reached the light";

    // Ten seconds of sync scaled by 360 to an hour.
    const qint64 syncHour = syncPart * (3600 / kSyncSeconds);
    // Two starts, sixteen quiet hours, four rounds of every light dropping, the drags and an hour
    // of sync.
    const qint64 day = 2 * start + 16 * quietHour + 4 * everyLightDropped + drags + syncHour;
    std::cout << "log bytes: start " << start << ", quiet hour " << quietHour << ", every light dropped once "
              << everyLightDropped << ", 100 drags " << drags << ", an hour of music sync " << syncHour
              << "; the day " << day << '\n';
    EXPECT_LT(day, DailyLogWriter::kMaxFileBytes / 4);
}

// A minute of music sync at 50 frames a second to three lights: the frames
// add nothing to the short connection history of each light, so it still
// tells how the link last came and went.
TEST_F(ReconnectSchedulerTest, MusicSyncKeepsConnectionEventsInTheHistory)
{
    // Three lights, so one stays away, one drops during the sync and one stays linked throughout.
    QList<SimulatedLight*> all{light};
    for (int i = 2; i <= 3; ++i)
        all << central->addLight(SimulatedLightProfile::forIndex(i));
    QList<BleDevice*> devices;
    for (SimulatedLight* each : std::as_const(all))
        devices << registerLight(each->id());
    scheduler.notifyFirstFrameDisplayed();
    advance(5000ms);
    for (BleDevice* device : std::as_const(devices))
        ASSERT_EQ(device->state(), BleDeviceState::authored);
    // The third light drops and stays away.
    devices[2]->setAutoReconnectEnabled(false);
    all[2]->dropConnection();
    // Waits until the post-auth queries of the two linked lights have completed, so no set-up
    // lines land in the histories during the sync.
    advance(10000ms); // the others' queries after connecting are done
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(diagnosed(*devices[i], "postAuthInit completed"));
    ASSERT_TRUE(diagnosed(*devices[2], "connectionUpdate state=disconnected"));

    const auto sync = [&](int ticks) {
        for (int tick = 0; tick < ticks; ++tick) {
            const int level = (tick * 7) % 256;
            for (BleDevice* device : std::as_const(devices)) {
                // Frames go only to authored lights; the offline one gets none.
                if (device->state() == BleDeviceState::authored)
                    runTask(BleDeviceAbilities::sendPhoneMicrophoneRhythmSegments(
                        *device, {{level, level, {0.3, 0.3}}, {255 - level, level, {0.4, 0.2}}}));
            }
            advance(20ms);
        }
    };
    QList<QStringList> before;
    for (BleDevice* device : std::as_const(devices))
        before << device->connectionDiagnostics();
    const int framesBefore = framesOf(CommandType::phoneMicrophoneRhythm);
    sync(60 * 50);
    // 3000 ticks, and again only the first light's frames are counted: at least 2900 must arrive.
    EXPECT_GE(framesOf(CommandType::phoneMicrophoneRhythm) - framesBefore, 2900) << "the frames reached the light";
    // Each history must be exactly as before: the sync frames add nothing to it.
    for (int i = 0; i < devices.size(); ++i)
        EXPECT_EQ(devices[i]->connectionDiagnostics().join('\n').toStdString(), before[i].join('\n').toStdString())
            << "light " << i;
    EXPECT_TRUE(diagnosed(*devices[2], "connectionUpdate state=disconnected"));

    // A drop during the sync stays in the history while the sync goes on.
    devices[1]->setAutoReconnectEnabled(false);
    all[1]->dropConnection();
    sync(10 * 50);
    EXPECT_TRUE(diagnosed(*devices[1], "connectionUpdate state=disconnected"));
    EXPECT_EQ(devices[0]->connectionDiagnostics().join('\n').toStdString(), before[0].join('\n').toStdString());
}

} // namespace

} // namespace reconnect_test
