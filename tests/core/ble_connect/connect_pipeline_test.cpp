/*
 * Tests the connect pipeline of a light against a simulated light and adapter on a test clock: the
 * physical link, pairing, the seed-based authentication and the queries that follow authorisation.
 * Each fixture test makes a device, starts a task, settles, then advances the clock to one
 * millisecond before and exactly at each deadline. It checks the state sequence, the failure
 * reason, the diagnostics, the log lines and the recorded frames with their types, payloads and
 * send times. The helpers `be32` and `inject` build expected payloads and feed authentication
 * frames straight into the device's receive path. Two plain tests check payload layouts and the
 * per-mode query lists without a link.
 */
#include "link_test_support.h"

#include "core/ble/auth_payloads.h"
#include "core/ble_protocol/hex_list.h"

#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using CT = CommandType;

// Encodes most significant byte first, matching the challenge layout, e.g. 0x01020304 gives bytes
// 01 02 03 04.
QByteArray be32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// Wraps the payload in an auth packet and hands its bytes to the device's notification handler as
// if the light had sent them, so the test alone decides what answer arrives and when.
void inject(BleDevice& device, const std::vector<int>& authPayload)
{
    const std::vector<std::uint8_t> frame = BlePacket(CommandType::auth, authPayload).bytes();
    BleDeviceNotifications::_handleReceivedData(device, frame);
}

// Adds nothing to `LinkTest`; it only names the fixture for these tests.
class ConnectPipelineTest : public LinkTest {};

// The challenge is the 32-bit seed big-endian followed by four zero bytes. The reply is four
// bytes. An answer must be exactly eight bytes: the first four read big-endian as the light's seed
// (0,0,1,0 gives 256), the last four as the claimed value.
TEST(AuthPayloads, ChallengeAnswerAndReplyLayouts)
{
    EXPECT_EQ(AuthPayloads::challenge(0x01020304), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(AuthPayloads::reply(0xA0B0C0D0), (std::vector<int>{0xA0, 0xB0, 0xC0, 0xD0}));
    const auto answer = AuthPayloads::parseAnswer(std::vector<int>{0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFE});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->lightSeed, 256u);
    EXPECT_EQ(answer->claimedValue, 0xFFFFFFFEu);
    EXPECT_FALSE(AuthPayloads::parseAnswer(std::vector<int>(7, 0)));
    EXPECT_FALSE(AuthPayloads::parseAnswer(std::vector<int>(9, 0)));
}

TEST_F(ConnectPipelineTest, ConnectsPairsAuthenticatesAndQueriesTheLight)
{
    BleDevice* device = makeDevice();
    // Records every state the device passes through, so the test can check the full order and not
    // only the final state.
    QList<BleDeviceState> states;
    QObject::connect(device, &BleDevice::stateChanged, device, [&] { states << device->state(); });

    const auto result = start(connectAll(device));
    settle();
    ASSERT_TRUE(result->done) << result->errorText().toStdString();
    ASSERT_TRUE(result->value.value_or(false)) << result->errorText().toStdString();
    // Pairing comes between the link and authentication, and `authored` is reached only after the
    // light accepts the reply.
    EXPECT_EQ(states, (QList<BleDeviceState>{BleDeviceState::connecting, BleDeviceState::connected,
                                             BleDeviceState::pairing, BleDeviceState::authoring,
                                             BleDeviceState::authored}));
    EXPECT_TRUE(light->isPaired());
    EXPECT_TRUE(light->isAuthenticated()) << "the light accepted our reply to its seed";
    EXPECT_EQ(storePhase(device), DeviceConnectionPhase::ready);
    EXPECT_TRUE(device->protocolReadyAt());
    EXPECT_FALSE(device->lastConnectionFailureReason());
    // Two frames are expected: the challenge, then the reply.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, be32(device->appSeed()) + QByteArray(4, '\0')) << "challenge: seed, then zeros";
    EXPECT_EQ(frames[1].payload.size(), 4);

    // Taken before scheduling, because every state query is expected to carry this same send time.
    const std::chrono::milliseconds readyAt = clock.monotonic();
    const qint64 seconds = clock.now().toMSecsSinceEpoch() / 1000;
    device->schedulePostAuthInitialization();
    settle();
    // The two auth frames come first. `lightGradualTime` appears twice, once per fade direction,
    // with payloads 0 and then 1.
    const QList<CT> stateQueries{CT::auth,          CT::auth,           CT::syncTimestamp,    CT::currentMode,
                                 CT::powerOnOff,    CT::brightness,     CT::color,            CT::deviceVersion,
                                 CT::zigbeeSN,      CT::matterPairingCode, CT::matterQRCode, CT::lightGradualTime,
                                 CT::lightGradualTime, CT::powerReaction, CT::getBootVer};
    EXPECT_EQ(frameTypes(), stateQueries) << "the light reported colour mode";
    // The timestamp sync carries whole seconds since the epoch from the test clock, four bytes
    // big-endian.
    EXPECT_EQ(frames[2].payload, be32(quint32(seconds)));
    EXPECT_EQ(frames[11].payload, QByteArray(1, '\0')) << "turn-off fade first";
    EXPECT_EQ(frames[12].payload, QByteArray(1, '\1'));
    for (const Frame& frame : frames)
        EXPECT_EQ(frame.at, readyAt) << "state queries go out back to back";

    // The probe: 300 ms to settle, then seven queries 150 ms apart.
    advance(299ms);
    // At 299 ms the probe has not begun; nothing beyond the state queries has been sent.
    EXPECT_EQ(frames.size(), std::size_t(stateQueries.size()));
    // The first step of 1 ms reaches the 300 ms mark, and six steps of 150 ms follow, so the
    // seventh query goes out at 300 + 900 = 1200 ms.
    for (int i = 0; i < 7; ++i)
        advance(i == 0 ? 1ms : 150ms);
    const QList<CT> probe{CT::getProtocolVersion,    CT::readCurrentPower, CT::lightStripTotalLength,
                          CT::colorTemperatureRange, CT::deviceMicrophone, CT::musicModeColor,
                          CT::getRhythmSegmentCount};
    EXPECT_EQ(frameTypes().mid(stateQueries.size()), probe);
    EXPECT_EQ(frames.back().at - readyAt, 300ms + 6 * 150ms);
    // The run ends only after one more 150 ms gap, at 1350 ms, which the next advance crosses.
    EXPECT_TRUE(device->isPostAuthInitRunning()) << "the last query is followed by its gap";
    advance(150ms);
    EXPECT_FALSE(device->isPostAuthInitRunning());
    EXPECT_TRUE(diagnosed(*device, "postAuthInit completed"));
    EXPECT_TRUE(diagnosed(*device, "capabilityProbe completed"));

    // Neither the seed nor anything derived from it reaches a log line.
    const QString seedHex = toHexString(std::vector<std::uint8_t>{
        std::uint8_t(device->appSeed() >> 24), std::uint8_t(device->appSeed() >> 16),
        std::uint8_t(device->appSeed() >> 8), std::uint8_t(device->appSeed())});
    // Checks both the hex and the decimal spellings of the seed, while redacted payloads still
    // show up as "bytes withheld".
    EXPECT_EQ(logs.count(seedHex), 0);
    EXPECT_EQ(logs.count(QString::number(device->appSeed())), 0);
    EXPECT_GT(logs.count("bytes withheld"), 0);
}

TEST_F(ConnectPipelineTest, EachAuthenticationDrawsAFreshSeed)
{
    BleDevice* device = makeDevice();
    QList<QByteArray> challenges;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto result = start(connectAll(device));
        settle();
        ASSERT_TRUE(result->value.value_or(false)) << result->errorText().toStdString();
        // After `connectAll` the challenge is the second-to-last frame, since the reply follows
        // it.
        challenges << frames[frames.size() - 2].payload;
        const auto released = start(device->disconnectLight());
        settle();
        ASSERT_TRUE(released->done);
    }
    // Equal challenges would mean a seed was reused across connections.
    EXPECT_NE(challenges[0], challenges[1]);
}

// Each way an authentication can end is recorded for what happened, in the
// failure reason (what the scan page shows), the diagnostics and the log.
TEST_F(ConnectPipelineTest, EachAuthenticationEndingIsNamedForWhatHappened)
{
    // A `failsAfter` of zero means the attempt must end without any time passing. `dropsMeanwhile`
    // drops the link while the light stays silent.
    struct Case {
        const char* name;
        std::function<void(SimulatedLight&)> configure;
        std::chrono::milliseconds failsAfter;
        bool dropsMeanwhile;
        const char* reason;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"wrong answer", [](SimulatedLight& l) { l.setRejectAuthentication(true); }, 0ms, false,
         "Authentication rejected by device", "authPacket validation failed"},
        {"silent light", [](SimulatedLight& l) { l.setSilent(true); }, 5000ms, false,
         "Authentication response timeout", "authentication response timeout"},
        {"answer after the time-out", [](SimulatedLight& l) { l.setReplyDelay(6000ms); }, 5000ms, false,
         "Authentication response timeout", "authentication response timeout"},
        {"link dropped while waiting", [](SimulatedLight& l) { l.setSilent(true); }, 0ms, true,
         "Device disconnected during authentication", "authentication ended by a disconnect"},
    };
    // One device per case on the same fixture; the light's settings are put back at the end of
    // each iteration so the next case starts clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BleDevice* device = makeDevice();
        c.configure(*light);
        frames.clear();
        const auto linked = start(upToPairing(device));
        settle();
        ASSERT_TRUE(linked->done && !linked->error) << linked->errorText().toStdString();
        // Cleared after pairing, so only lines from authentication count in the log checks below.
        logs.lines.clear();

        const auto result = start(device->authenticateConnection());
        settle();
        if (c.dropsMeanwhile) {
            EXPECT_FALSE(result->done);
            light->dropConnection();
            settle();
        }
        // For a 5000 ms limit the task must still be pending at 4999 ms and done at 5000 ms.
        if (c.failsAfter > 0ms) {
            advance(c.failsAfter - 1ms);
            EXPECT_FALSE(result->done);
            advance(1ms);
        }
        ASSERT_TRUE(result->done);
        if (c.dropsMeanwhile) {
            EXPECT_TRUE(result->failedWith<BluetoothException>()) << result->errorText().toStdString();
            EXPECT_FALSE(result->failedWith<AuthException>()) << "nothing was rejected";
            EXPECT_EQ(device->state(), BleDeviceState::offline);
        } else {
            EXPECT_TRUE(result->failedWith<AuthException>()) << result->errorText().toStdString();
            // The caller-facing text is the same for every non-drop case; only the recorded reason
            // and the diagnostics tell the cases apart.
            EXPECT_EQ(result->errorText(), QStringLiteral("BluetoothException(%1): 鉴权失败").arg(device->id()));
        }
        const QString reason = device->lastConnectionFailureReason().value_or(QString());
        EXPECT_TRUE(reason.startsWith(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_TRUE(diagnosed(*device, c.diagnostic));
        EXPECT_FALSE(device->isAuthenticationPending());
        // Only a light that answered wrongly is said to have rejected anything.
        const bool rejected = QLatin1String(c.reason).startsWith(QLatin1String("Authentication rejected"));
        EXPECT_EQ(diagnosed(*device, "authentication rejected"), rejected);
        EXPECT_EQ(logs.contains("Authentication rejected"), rejected) << logs.lines.join('\n').toStdString();

        // A late answer finds nothing waiting: no reply, no authorisation.
        advance(2000ms);
        // Without a drop the device stays in `authoring`; after a drop it is already offline.
        if (!c.dropsMeanwhile) {
            EXPECT_EQ(device->state(), BleDeviceState::authoring) << "left for the caller's clean-up";
        }
        // A single auth frame means the reply was never sent, even for the answer arriving at 6000
        // ms.
        EXPECT_EQ(framesOf(CT::auth), 1) << "only the challenge was sent";
        EXPECT_FALSE(light->isAuthenticated());

        const auto released = start(device->disconnectLight());
        settle();
        light->setRejectAuthentication(false);
        light->setSilent(false);
        light->setReplyDelay(0ms);
    }
}

TEST_F(ConnectPipelineTest, OnlyAnEightByteAnswerToThePendingChallengeCounts)
{
    BleDevice* device = makeDevice();
    // A silent light never answers, so only injected frames reach the pending challenge.
    light->setSilent(true);
    const auto linked = start(upToPairing(device));
    settle();
    ASSERT_TRUE(linked->done && !linked->error);
    const LightAuthTransform transform = *LightAuthTransform::fromSettings();

    const auto result = start(device->authenticateConnection());
    settle();
    // Seven- and nine-byte answers are dropped outright and do not end the wait.
    inject(*device, std::vector<int>(7, 1));
    inject(*device, std::vector<int>(9, 1));
    settle();
    EXPECT_FALSE(result->done) << "wrong lengths are ignored";
    advance(5000ms);
    ASSERT_TRUE(result->failedWith<AuthException>());

    // A correct answer with nothing pending is not taken.
    const std::vector<int> answer = AuthPayloads::challenge(0x11223344);
    // Builds a well-formed answer: the first four bytes of an arbitrary challenge stand as the
    // light's seed, followed by the correctly transformed reply. Since the wait already timed out,
    // it must still be refused.
    std::vector<int> valid(answer.begin(), answer.begin() + 4);
    for (int byte : AuthPayloads::reply(transform.apply(device->appSeed())))
        valid.push_back(byte);
    inject(*device, valid);
    settle();
    EXPECT_NE(device->state(), BleDeviceState::authored);
    EXPECT_EQ(framesOf(CT::auth), 1);
    EXPECT_TRUE(diagnosed(*device, "authPacket ignored: no authentication pending"));
}

TEST_F(ConnectPipelineTest, MissingAuthenticationSettingsFailAtOnce)
{
    BleDevice* device = makeDevice();
    const auto linked = start(upToPairing(device));
    settle();
    // With the addend variable removed and the settings reloaded, authentication must fail before
    // any challenge is sent.
    qunsetenv("QUORVEL_AUTH_ADDEND");
    LightAuthTransform::reload();
    const auto result = start(device->authenticateConnection());
    settle();
    ASSERT_TRUE(result->failedWith<AuthException>());
    EXPECT_TRUE(device->lastConnectionFailureReason()->startsWith("Authentication constants are not configured"));
    EXPECT_EQ(framesOf(CT::auth), 0);
}

TEST_F(ConnectPipelineTest, PhysicalFailuresLeaveTheLightOfflineAndFlagged)
{
    struct Case {
        const char* name;
        std::function<void()> configure;
        std::chrono::milliseconds failsAfter;
        const char* reason;
    };
    // Out-of-reach and silent-central failures wait for their timeouts (12000 ms and 15000 ms). A
    // powered-off central fails without delay.
    const Case cases[] = {
        {"light out of reach", [this] { light->setReachable(false); }, 12000ms,
         "Connection timed out after 12000 ms"},
        {"Bluetooth off", [this] { central->setStatus(BleCentralStatus::poweredOff); }, 0ms,
         "Connection failed"},
        {"central never answers", [this] { adapter->silentConnect = true; }, 15000ms,
         "Connection timeout while waiting for connected state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BleDevice* device = makeDevice();
        c.configure();
        const auto result = start(device->establishPhysicalConnection());
        settle();
        if (c.failsAfter > 0ms) {
            advance(c.failsAfter - 1ms);
            EXPECT_FALSE(result->done);
            // The device stays `connecting` until the deadline itself is reached.
            EXPECT_EQ(device->state(), BleDeviceState::connecting);
            advance(1ms);
        }
        ASSERT_TRUE(result->done);
        EXPECT_TRUE(result->error);
        EXPECT_TRUE(device->lastConnectionFailureReason()->startsWith(c.reason))
            << device->lastConnectionFailureReason()->toStdString();
        EXPECT_EQ(device->state(), BleDeviceState::offline);
        // Physical failures ask for reconnection, unlike a plain disconnect.
        EXPECT_TRUE(device->needsReconnect());
        EXPECT_EQ(storePhase(device), DeviceConnectionPhase::offline);
        EXPECT_TRUE(diagnosed(*device, "physicalConnection failed error="));

        // Restores every fault so the next case starts from a working radio.
        light->setReachable(true);
        central->setStatus(BleCentralStatus::ready);
        adapter->silentConnect = false;
        settle();
    }
}

TEST_F(ConnectPipelineTest, ADroppedLinkTakesTheLightOffline)
{
    BleDevice* device = makeDevice();
    const auto result = start(connectAll(device));
    settle();
    ASSERT_TRUE(result->value.value_or(false));
    // Turned on first, so the check below shows that the drop clears the power state.
    device->setPowerOnOff(true);

    light->dropConnection();
    settle();
    // A drop clears power, protocol readiness and the notification subscription along with the
    // link.
    EXPECT_EQ(device->state(), BleDeviceState::offline);
    EXPECT_TRUE(device->needsReconnect());
    EXPECT_FALSE(device->powerOnOff());
    EXPECT_FALSE(device->protocolReadyAt());
    EXPECT_FALSE(BleDeviceNotifications::notificationSubscription(device));
}

TEST_F(ConnectPipelineTest, DisconnectWaitsAtMostTwoSecondsForTheAdapter)
{
    BleDevice* device = makeDevice();
    const auto connected = start(connectAll(device));
    settle();
    ASSERT_TRUE(connected->value.value_or(false));
    // From here the adapter's disconnect never completes, so only the 2000 ms limit can end the
    // release.
    adapter->hangDisconnect = true;

    QList<DeviceConnectionPhase> phases;
    DeviceConnectionCoordinator::instance().trackDevice(device);
    auto* model = DeviceConnectionStore::instance().watchModel(device);
    QObject::connect(model, &DeviceConnectionModelObservable::changed, model,
                     [&] { phases << model->value().phase; });
    const auto released = start(device->disconnectLight());
    settle();
    advance(1999ms);
    EXPECT_FALSE(released->done);
    advance(1ms);
    ASSERT_TRUE(released->done);
    EXPECT_EQ(device->state(), BleDeviceState::offline);
    EXPECT_FALSE(device->needsReconnect()) << "a plain disconnect asks for no reconnection";
    // The observed store phases are exactly `disconnecting` then `offline`, with no intermediate
    // phase.
    EXPECT_EQ(phases, (QList<DeviceConnectionPhase>{DeviceConnectionPhase::disconnecting,
                                                    DeviceConnectionPhase::offline}));
    EXPECT_EQ(logs.count("[BleDevice] Adapter disconnect timeout for " + device->id()), 1);
}

TEST_F(ConnectPipelineTest, PairingWriteFailuresNameTheirCause)
{
    // An encryption error maps to a short cause. Any other message is kept behind the write
    // failure's own prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"GATT error: Encryption is insufficient", "Pairing write failed: encryption is insufficient"},
        {"link lost", "Pairing write failed: Write characteristic with response failed: link lost"},
    };
    for (const auto& [cause, reason] : cases) {
        SCOPED_TRACE(cause);
        BleDevice* device = makeDevice();
        adapter->failPairingWith = QString::fromUtf8(cause);
        const auto result = start(upToPairing(device));
        settle();
        ASSERT_TRUE(result->failedWith<BluetoothException>());
        EXPECT_EQ(result->errorText(), QStringLiteral("BluetoothException(%1): %2").arg(device->id(), reason));
        EXPECT_TRUE(device->lastConnectionFailureReason()->startsWith(QString::fromUtf8(reason)));
        // A pairing failure leaves the device in `pairing`, which is why each case disconnects
        // afterwards.
        EXPECT_EQ(device->state(), BleDeviceState::pairing) << "left for the caller's clean-up";
        const auto released = start(device->disconnectLight());
        settle();
    }
}

TEST(PostAuthInitialization, ModeSpecificQueries)
{
    // Temperature, sleep and wakeup share one query. `preScene` asks colour and temperature. An
    // unknown mode asks effect, temperature and colour.
    const std::pair<std::optional<LightMode>, QStringList> cases[] = {
        {LightMode::temperature, {"ColorTemperatureCommand"}},
        {LightMode::sleep, {"ColorTemperatureCommand"}},
        {LightMode::wakeup, {"ColorTemperatureCommand"}},
        {LightMode::color, {"ColorCommand"}},
        {LightMode::effect, {"EffectCommand"}},
        {LightMode::preScene, {"ColorCommand", "ColorTemperatureCommand"}},
        {std::nullopt, {"EffectCommand", "ColorTemperatureCommand", "ColorCommand"}},
    };
    for (const auto& [mode, expected] : cases) {
        QStringList names;
        for (const auto& query : BleDevice::_buildModeSpecificInitializationCommands(mode)) {
            names << query.className;
            // These are read queries; a payload would turn one into a set command.
            EXPECT_TRUE(query.command->payload().empty()) << "queries carry no payload";
        }
        EXPECT_EQ(names, expected) << (mode ? LightModes::name(*mode) : QStringLiteral("unknown")).toStdString();
    }
}

TEST_F(ConnectPipelineTest, AnUnansweredModeQueryFallsBackAfterThreeSeconds)
{
    // Without a handler, the current-mode answer is never processed, so the device waits out its
    // fallback.
    BleDeviceNotifications::setHandler(CommandType::currentMode, nullptr);
    BleDevice* device = makeDevice();
    const auto result = start(connectAll(device));
    settle();
    ASSERT_TRUE(result->value.value_or(false));
    frames.clear();

    device->schedulePostAuthInitialization();
    settle();
    // Scheduling again while the first run waits must be skipped, not start a second run.
    device->schedulePostAuthInitialization(); // while the first one waits
    settle();
    EXPECT_TRUE(diagnosed(*device, "postAuthInit skipped existingTask=true"));
    EXPECT_EQ(frameTypes(), (QList<CT>{CT::syncTimestamp, CT::currentMode}));

    advance(2999ms);
    EXPECT_EQ(frames.size(), 2u);
    advance(1ms);
    const QList<CT> types = frameTypes();
    ASSERT_GE(types.size(), 7);
    // Effect, temperature and colour are the queries for an unknown mode, sent 3000 ms after the
    // mode query.
    EXPECT_EQ(types.mid(2, 5), (QList<CT>{CT::powerOnOff, CT::brightness, CT::effect, CT::colorTemperature,
                                         CT::color}));
    EXPECT_EQ(frames[2].at - frames[1].at, 3000ms);
    EXPECT_EQ(logs.count("[BleDevice] 查询当前模式超时，按未知模式继续初始化: Desk strip"), 1);
    // A single sync proves the skipped second schedule sent nothing.
    EXPECT_EQ(framesOf(CT::syncTimestamp), 1);
}

TEST_F(ConnectPipelineTest, TheProbeStopsWhenTheLightDropsDuringItsPause)
{
    BleDevice* device = makeDevice();
    const auto result = start(connectAll(device));
    settle();
    ASSERT_TRUE(result->value.value_or(false));
    device->schedulePostAuthInitialization();
    settle();
    // The state queries are all out; the drop below falls in the 300 ms pause before the probe.
    ASSERT_EQ(frames.back().type, CT::getBootVer);

    light->dropConnection();
    settle();
    advance(2000ms);
    // No probe query goes out after the light is offline.
    EXPECT_EQ(framesOf(CT::getProtocolVersion), 0);
    EXPECT_TRUE(diagnosed(*device, "capabilityProbe stopped state=offline"));
    EXPECT_FALSE(device->isPostAuthInitRunning());

    // Skipped outright for a light that is not authorised.
    device->schedulePostAuthInitialization();
    EXPECT_TRUE(diagnosed(*device, "postAuthInit skipped linkPhase=offline accessPhase=unknown"));
}

TEST_F(ConnectPipelineTest, AMockLightNeedsNoRadio)
{
    // The `mock-7` id gives an already authorised device with no adapter, so it sends no frames.
    BleDevice* device = makeDevice(QStringLiteral("mock-7"));
    EXPECT_EQ(device->state(), BleDeviceState::authored);
    EXPECT_FALSE(device->adapter());
    device->schedulePostAuthInitialization();
    settle();
    advance(1000ms);
    EXPECT_TRUE(diagnosed(*device, "postAuthInit scheduled"));
    EXPECT_TRUE(diagnosed(*device, "capabilityProbe skipped mockDevice=true"));
    EXPECT_TRUE(diagnosed(*device, "postAuthInit completed"));
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(device->adapter());
}

} // namespace
