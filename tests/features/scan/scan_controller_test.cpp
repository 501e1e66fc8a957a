// Scanning and pairing end to end: the controller against simulated lights
// through the real adapter, connect pipeline and device registry.
#include "scan_test_support.h"

#include "core/ble/ble_device_factory.h"
#include "core/ble/ble_exceptions.h"
#include "features/scan/scan_controller.h"

#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class ScanControllerTest : public ScanFixture {
protected:
    // The constructor builds the controller, subscribes to its pairing states and initialises it,
    // so every test starts from a controller that has already run onInit once.
    ScanControllerTest()
    {
        controller = std::make_unique<ScanController>();
        // The connection is made before onInit, so states published during initialisation are
        // recorded too. A cleared state adds no entry. The controller is also the receiver, so the
        // connection ends when the controller is destroyed.
        QObject::connect(controller.get(), &ScanController::pairingStateChanged, controller.get(), [this] {
            if (controller->pairingState())
                pairingStates.append(*controller->pairingState());
        });
        controller->onInit();
        settle();
    }
    ~ScanControllerTest() override
    {
        // The controller is destroyed and settled in this destructor body. That runs before
        // ScanFixture's own teardown, so any work the controller posts while closing still finds
        // the simulated adapter and registry in place.
        controller.reset();
        settle();
    }

    std::shared_ptr<TaskOutcome> startScan(bool resetResults = true)
    {
        // The task returned by startScan is driven through runTask. Callers then check the
        // outcome's done and error fields.
        auto outcome = runTask(controller->startScan(resetResults));
        settle();
        return outcome;
    }

    QStringList resultIds() const
    {
        // Ids are collected in the controller's list order, so comparing against a QStringList
        // also checks the order, for example the first light before the second.
        QStringList ids;
        for (const ScanResultItem& item : controller->scanResults())
            ids << item.id();
        return ids;
    }

    bool pairingEnded() const
    {
        const auto& state = controller->pairingState();
        // Only the two terminal phases count. An absent state or any intermediate phase means the
        // pairing has not ended.
        return state && (state->phase == PairingSessionPhase::success || state->phase == PairingSessionPhase::failure);
    }

    std::unique_ptr<ScanController> controller;
    // Every pairing state the controller published, in order.
    QList<PairingSessionState> pairingStates;
};

TEST_F(ScanControllerTest, PairsAuthenticatesAndStoresEveryNewLight)
{
    // The two lights advertise different signal strengths, -52 and -70. The rssi check below can
    // therefore tell their registry entries apart.
    SimulatedLight* first = addLight(1, -52);
    SimulatedLight* second = addLight(2, -70);

    auto scan = startScan();
    ASSERT_TRUE(scan->done);
    ASSERT_FALSE(scan->error);
    EXPECT_TRUE(controller->isScanning());

    ASSERT_TRUE(runUntil([&] { return controller->scanResults().size() == 2; }));
    // The extra 200 ms runs the loop past the second result before the registry, storage and
    // authentication checks.
    runFor(200ms);

    EXPECT_EQ(resultIds(), (QStringList{first->id(), second->id()}));
    for (SimulatedLight* light : {first, second}) {
        BleDevice* device = DeviceManager::instance().getDevice(light->id());
        ASSERT_NE(device, nullptr) << light->id().toStdString();
        EXPECT_EQ(device->accessPhase(), BleAccessPhase::authorized);
        EXPECT_TRUE(light->isAuthenticated());
        EXPECT_TRUE(storedDevice(light->id()));
        // The registered device carries the rssi from its light's profile, so -52 for the first
        // light and -70 for the second.
        EXPECT_EQ(device->rssi(), light->profile().rssi);
    }
    // Each pairing walked the stages in order and ended in success; the scan
    // came back after it.
    QList<PairingSessionPhase> phases;
    for (const PairingSessionState& state : pairingStates) {
        // Only the first light's states are kept, and a phase repeated back to back is kept once.
        // For example, preparing, preparing, physicalConnecting becomes preparing,
        // physicalConnecting.
        if (state.device && state.device->id() == first->id() && (phases.isEmpty() || phases.last() != state.phase))
            phases << state.phase;
    }
    EXPECT_EQ(phases, (QList<PairingSessionPhase>{PairingSessionPhase::preparing, PairingSessionPhase::physicalConnecting,
                                                  PairingSessionPhase::protocolSettingUp,
                                                  PairingSessionPhase::pairingCommand,
                                                  PairingSessionPhase::authenticating, PairingSessionPhase::persisting,
                                                  PairingSessionPhase::success}));
    // The state still published after both pairings is the last session's, and it ended in
    // success.
    EXPECT_EQ(controller->pairingState()->phase, PairingSessionPhase::success);
    EXPECT_TRUE(controller->isScanning());
    EXPECT_EQ(controller->flowPhase(), ScanFlowPhase::scanning);
    EXPECT_TRUE(controller->errorMessage().isEmpty());

    // Forgetting a light drops it from the list and from the registry. (With
    // the scan running it would be found again as a new light.)
    runTask(controller->stopScan());
    // The device is looked up again from the registry by id rather than kept from before. The 3 s
    // run gives the removal time to reach the list, the registry and storage.
    controller->removeDevice(DeviceManager::instance().getDevice(first->id()));
    runFor(3s);
    EXPECT_EQ(resultIds(), QStringList{second->id()});
    EXPECT_FALSE(DeviceManager::instance().hasDevice(first->id()));
    EXPECT_FALSE(storedDevice(first->id()));
}

TEST_F(ScanControllerTest, NeverPairsALightTheRegistryKnows)
{
    SimulatedLight* known = addLight(1);
    DeviceRecord record;
    record.id = known->id();
    record.name = known->profile().name;
    record.deviceIcon = known->profile().productKind;
    // The known light is registered straight through DeviceManager from a DeviceRecord, without
    // any pairing. The factory's unique_ptr is released into addDevice, and the task must finish
    // without error before the scan starts.
    auto adding = runTask(DeviceManager::instance().addDevice(BleDeviceFactory::fromDbDevice(record).release()));
    settle();
    ASSERT_TRUE(adding->done && !adding->error);

    startScan();
    runFor(4s); // advertisements at once and every second

    // At least three skip lines for this id must appear over 4 s, one per advertisement, and no
    // pairing-start line at all.
    EXPECT_GE(logs.count(QStringLiteral("[ScanController] 设备已配对，跳过: ") + known->id()), 3);
    EXPECT_EQ(logs.count(QStringLiteral("[ScanController] 开始配对: ")), 0);
    EXPECT_FALSE(controller->pairingState().has_value());
    EXPECT_FALSE(known->isPaired());
    EXPECT_TRUE(controller->scanResults().isEmpty());
}

TEST_F(ScanControllerTest, AScanAskedForDuringPairingStartsAfterItKeepingTheList)
{
    SimulatedLight* first = addLight(1);
    startScan();
    ASSERT_TRUE(runUntil([&] { return controller->scanResults().size() == 1; }));

    // Asked while the second light authenticates: nothing scans until it is done.
    SimulatedLight* second = addLight(2);
    std::shared_ptr<TaskOutcome> request;
    bool scanningMeanwhile = true;
    ScanFlowPhase phaseMeanwhile = ScanFlowPhase::idle;
    // startScan is requested from inside the signal handler, only once thanks to the !request
    // guard, when the second light reaches authenticating. The adapter's scanning flag and the
    // flow phase are recorded at that moment.
    QObject::connect(controller.get(), &ScanController::pairingStateChanged, controller.get(), [&] {
        const auto& state = controller->pairingState();
        if (!request && state && state->phase == PairingSessionPhase::authenticating) {
            request = runTask(controller->startScan(true));
            scanningMeanwhile = adapter->isScanning();
            phaseMeanwhile = controller->flowPhase();
        }
    });
    // By the time the pairing ends, the deferred request has already completed without error
    // rather than staying pending.
    ASSERT_TRUE(runUntil([&] { return request && pairingEnded(); }));
    EXPECT_TRUE(request->done);
    EXPECT_FALSE(request->error);
    EXPECT_FALSE(scanningMeanwhile);
    EXPECT_EQ(phaseMeanwhile, ScanFlowPhase::pairing);
    EXPECT_EQ(logs.count(QStringLiteral("[ScanController] 配对进行中，延后扫描请求: ") + second->id()), 1);

    // After settling, the deferred scan runs. Although it was asked with resetResults true, the
    // list still holds both lights in discovery order.
    settle();
    EXPECT_EQ(controller->pairingState()->phase, PairingSessionPhase::success);
    EXPECT_TRUE(adapter->isScanning());
    EXPECT_TRUE(controller->isScanning());
    EXPECT_EQ(resultIds(), (QStringList{first->id(), second->id()}));
}

// A stage that fails ends the pairing with its stage and the light's own
// reason, disconnected and unregistered; the scan comes back without losing
// the lights paired before.
struct FailureCase {
    const char* name;
    // breakLight is applied when the bad light's pairing reaches preparing, so the break is in
    // place before the link is tried.
    std::function<void(SimulatedLight*)> breakLight;
    PairingFailureStage stage;
    // reasonStart is matched as a prefix of the reason, so any detail after it may vary.
    const char* reasonStart;
};

// PrintTo makes gtest print a case by its name instead of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class PairingFailureTest : public ScanControllerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PairingFailureTest, EndsWithTheStageAndReasonAndResumesTheScan)
{
    const FailureCase& failure = GetParam();
    SimulatedLight* good = addLight(1);
    startScan();
    ASSERT_TRUE(runUntil([&] { return controller->scanResults().size() == 1; }));

    SimulatedLight* bad = addLight(2);
    std::optional<PairingSessionState> failed;
    QString errorAtFailure;
    BleLinkPhase linkAtFailure = BleLinkPhase::connected;
    quint32 seed = 0;
    QObject::connect(controller.get(), &ScanController::pairingStateChanged, controller.get(), [&] {
        const auto& state = controller->pairingState();
        // States of other lights and every state after the first failure are ignored. The break is
        // applied at preparing, and the failure's state, link phase and seed are captured.
        if (failed || !state || !state->device || state->device->id() != bad->id())
            return;
        if (state->phase == PairingSessionPhase::preparing)
            failure.breakLight(bad);
        if (state->phase == PairingSessionPhase::failure) {
            failed = *state;
            linkAtFailure = state->device->linkPhase();
            // The seed is taken at failure so the test can check later that it appears in no text.
            seed = state->device->appSeed();
            // A light still unknown would be paired again at its next advertisement.
            bad->setReachable(false);
        }
    });
    QObject::connect(controller.get(), &ScanController::errorMessageChanged, controller.get(), [&] {
        // Only the first error message published is kept, for comparison with the failure's
        // reason.
        if (errorAtFailure.isEmpty())
            errorAtFailure = controller->errorMessage();
    });
    ASSERT_TRUE(runUntil([&] { return failed.has_value(); }));

    ASSERT_TRUE(failed->failureStage.has_value());
    EXPECT_EQ(*failed->failureStage, failure.stage);
    ASSERT_TRUE(failed->reason.has_value());
    EXPECT_TRUE(failed->reason->startsWith(QLatin1String(failure.reasonStart))) << failed->reason->toStdString();
    ASSERT_TRUE(failed->result.has_value());
    EXPECT_FALSE(failed->result->success);
    EXPECT_EQ(failed->result->failureStage, failure.stage);
    // The page's error message is the failure reason with surrounding whitespace trimmed.
    EXPECT_EQ(errorAtFailure, failed->reason->trimmed());
    EXPECT_EQ(linkAtFailure, BleLinkPhase::offline);
    // Exactly one failure line is logged, carrying the light's name, its id and the stage as
    // rendered by toString.
    EXPECT_EQ(logs.count(QStringLiteral("[PairingSession] 首次配对失败: Simulated light 2 (") + bad->id()
                         + QStringLiteral("), stage=") + toString(failure.stage)),
              1);

    // After 200 ms the failed light is gone from the registry and storage and is unlinked. The
    // scan is running again, with only the good light listed.
    runFor(200ms);
    EXPECT_FALSE(DeviceManager::instance().hasDevice(bad->id()));
    EXPECT_FALSE(storedDevice(bad->id()));
    EXPECT_FALSE(bad->isLinked());
    EXPECT_TRUE(controller->isScanning());
    EXPECT_EQ(resultIds(), QStringList{good->id()});

    // The challenge seed is a secret: no reason and no log line shows it.
    QByteArray bytes;
    // The seed's four bytes are built most significant first. Seed 0x0A0B0C0D gives the forms
    // "0a0b0c0d" and "0a 0b 0c 0d"; each is searched case-insensitively in the reason and counted
    // in the logs.
    for (int shift : {24, 16, 8, 0})
        bytes.append(char((seed >> shift) & 0xFF));
    for (const QString& form : {QString::fromLatin1(bytes.toHex()), QString::fromLatin1(bytes.toHex(' '))}) {
        EXPECT_FALSE(failed->reason->contains(form, Qt::CaseInsensitive));
        EXPECT_EQ(logs.count(form), 0) << form.toStdString();
    }
}

// An unreachable link fails at physicalConnection. A rejecting or silent light fails at
// authentication, each with its own reason prefix. Test names come from the name field.
INSTANTIATE_TEST_SUITE_P(
    Stages, PairingFailureTest,
    ::testing::Values(
        FailureCase{"UnreachableLink", [](SimulatedLight* light) { light->setReachable(false); },
                    PairingFailureStage::physicalConnection, "Connection timed out"},
        FailureCase{"RejectedAuthentication", [](SimulatedLight* light) { light->setRejectAuthentication(true); },
                    PairingFailureStage::authentication, "Authentication rejected by device"},
        FailureCase{"SilentLight", [](SimulatedLight* light) { light->setSilent(true); },
                    PairingFailureStage::authentication, "Authentication response timeout"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ScanControllerTest, RetriesALinkThatFailedAfter300And1000Milliseconds)
{
    SimulatedLight* light = addLight(1);
    QList<std::pair<PairingSessionPhase, std::chrono::milliseconds>> timeline;
    QObject::connect(controller.get(), &ScanController::pairingStateChanged, controller.get(), [&] {
        const auto& state = controller->pairingState();
        if (!state)
            return;
        if (state->phase == PairingSessionPhase::preparing)
            central->setStatus(BleCentralStatus::unauthorized); // every link attempt now fails
        timeline.append({state->phase, clock.monotonic()});
    });
    startScan();
    ASSERT_TRUE(runUntil([&] { return pairingEnded(); }));

    std::vector<std::chrono::milliseconds> attemptsAt;
    for (const auto& [phase, at] : timeline) {
        if (phase == PairingSessionPhase::physicalConnecting)
            attemptsAt.push_back(at);
    }
    // The first attempt is announced twice: when the session starts and when it runs.
    ASSERT_EQ(attemptsAt.size(), 4u);
    // Entries 1 to 3 are the real attempts. Their gaps must be at least 300 ms and then 1000 ms,
    // and stay under those plus two kStep of slack.
    EXPECT_GE(attemptsAt[2] - attemptsAt[1], 300ms);
    EXPECT_LT(attemptsAt[2] - attemptsAt[1], 300ms + 2 * kStep);
    EXPECT_GE(attemptsAt[3] - attemptsAt[2], 1000ms);
    EXPECT_LT(attemptsAt[3] - attemptsAt[2], 1000ms + 2 * kStep);

    const PairingSessionState& state = *controller->pairingState();
    EXPECT_EQ(state.phase, PairingSessionPhase::failure);
    EXPECT_EQ(state.failureStage, PairingFailureStage::physicalConnection);
    EXPECT_TRUE(state.reason->startsWith(QLatin1String("Connection failed"))) << state.reason->toStdString();
    // Two log lines with willRetry=true and one with willRetry=false confirm three attempts in
    // all, with no retry after the last.
    EXPECT_EQ(logs.count(QStringLiteral("willRetry=true")), 2);
    EXPECT_EQ(logs.count(QStringLiteral("willRetry=false")), 1);
    EXPECT_FALSE(DeviceManager::instance().hasDevice(light->id()));
}

TEST_F(ScanControllerTest, BluetoothOffStopsTheScanAndOnResumesIt)
{
    startScan();
    ASSERT_TRUE(controller->isScanning());

    // With the power off, the controller drops its scan, the adapter stops and the flow goes back
    // to idle.
    central->setStatus(BleCentralStatus::poweredOff);
    settle();
    EXPECT_FALSE(controller->isBluetoothOn());
    EXPECT_FALSE(controller->isScanning());
    EXPECT_FALSE(adapter->isScanning());
    EXPECT_EQ(controller->flowPhase(), ScanFlowPhase::idle);

    SimulatedLight* light = addLight(1);
    // Turning the power back on resumes the scan without another startScan, and the light added
    // while it was off is found and registered.
    central->setStatus(BleCentralStatus::ready);
    settle();
    EXPECT_TRUE(controller->isBluetoothOn());
    EXPECT_TRUE(controller->isScanning());
    EXPECT_TRUE(adapter->isScanning());
    ASSERT_TRUE(runUntil([&] { return controller->scanResults().size() == 1; }));
    EXPECT_TRUE(DeviceManager::instance().hasDevice(light->id()));
}

// Why a scan cannot start, thrown and kept for the page.
struct StartFailureCase {
    const char* name;
    BleCentralStatus status;
    BleErrorType type;
    const char* message;
    // bluetoothOn is the controller's expected Bluetooth flag after the failed start; it is false
    // in every case listed here.
    bool bluetoothOn;
};

void PrintTo(const StartFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanStartFailureTest : public ScanControllerTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(ScanStartFailureTest, ThrowsATypedTranslatedException)
{
    const StartFailureCase& failure = GetParam();
    // The status is set and settled before startScan, so the controller already sees it when the
    // scan is asked for.
    central->setStatus(failure.status);
    settle();
    auto scan = startScan();
    runFor(6s); // an adapter that never settles is given up after 5 s

    ASSERT_TRUE(scan->done);
    // errorAs extracts the BleException from the outcome's error. Its type and message are
    // checked, and the same message must be kept as the controller's errorMessage.
    const auto error = errorAs<BleException>(scan->error);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorType(), failure.type);
    EXPECT_EQ(error->message(), QString::fromUtf8(failure.message));
    EXPECT_EQ(controller->errorMessage(), QString::fromUtf8(failure.message));
    EXPECT_FALSE(controller->isScanning());
    EXPECT_EQ(controller->isBluetoothOn(), failure.bluetoothOn);
    EXPECT_EQ(controller->flowPhase(), ScanFlowPhase::idle);
    EXPECT_FALSE(adapter->isScanning());
}

// The unknown status is reported after the 5 s wait with the same type and message as poweredOff.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ScanStartFailureTest,
    ::testing::Values(
        StartFailureCase{"Off", BleCentralStatus::poweredOff, BleErrorType::bluetoothOff, "Please turn on Bluetooth", false},
        StartFailureCase{"NoAdapter", BleCentralStatus::unsupported, BleErrorType::bluetoothOff,
                         "Bluetooth is not available on this device", false},
        StartFailureCase{"Refused", BleCentralStatus::unauthorized, BleErrorType::permissionDenied,
                         "Bluetooth permission was denied", false},
        StartFailureCase{"NeverSettles", BleCentralStatus::unknown, BleErrorType::bluetoothOff,
                         "Please turn on Bluetooth", false}),
    [](const ::testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

TEST_F(ScanControllerTest, StartingTwiceKeepsOneScan)
{
    startScan();
    ASSERT_TRUE(controller->isScanning());
    // A second start while scanning completes without error and logs the already-scanning line
    // once.
    auto again = startScan();
    EXPECT_TRUE(again->done && !again->error);
    EXPECT_EQ(logs.count(QStringLiteral("[ScanController] 已在扫描中")), 1);
    EXPECT_TRUE(controller->isScanning());

    SimulatedLight* light = addLight(1);
    ASSERT_TRUE(runUntil([&] { return pairingEnded(); }));
    // Only one pairing-start line appears, so the light is paired by a single scan, not twice.
    EXPECT_EQ(logs.count(QStringLiteral("[ScanController] 开始配对: ")), 1);
    EXPECT_TRUE(DeviceManager::instance().hasDevice(light->id()));
}

TEST_F(ScanControllerTest, AClosedControllerScansNoMore)
{
    // The page may still ask while it leaves, after its route closed the controller.
    controller->onClose();
    // After onClose, startScan still resolves done with no error, but neither the controller nor
    // the adapter scans.
    auto scan = startScan();
    EXPECT_TRUE(scan->done && !scan->error);
    EXPECT_FALSE(adapter->isScanning());
    EXPECT_FALSE(controller->isScanning());
}

} // namespace

TEST_F(ScanControllerTest, ALightThatKeepsFailingWaitsLongerWhileOthersArePaired)
{
    SimulatedLight* failing = addLight(1);
    failing->setRejectAuthentication(true);
    int attempts = 0;
    // attempts counts only the failing light's entries into preparing, one per pairing attempt.
    QObject::connect(controller.get(), &ScanController::pairingStateChanged, controller.get(), [&] {
        const auto& state = controller->pairingState();
        if (state && state->device && state->device->id() == failing->id()
            && state->phase == PairingSessionPhase::preparing)
            ++attempts;
    });
    startScan();
    ASSERT_TRUE(runUntil([&] { return attempts == 1 && pairingEnded(); }));

    // A good light that appears while the failing one waits is paired.
    SimulatedLight* good = addLight(2);
    // The good light must register within 5 s while the failing one is tried at most twice in that
    // time.
    ASSERT_TRUE(runUntil([&] { return DeviceManager::instance().hasDevice(good->id()); }, 5s));
    EXPECT_LE(attempts, 2);

    // Over a minute the failing light is tried at 2, 4, 8, 16 and 30 s
    // intervals, and the log grows by the same amount in each half.
    const auto logBytes = [&] {
        // logBytes sums the character counts (QString size) of every captured log line.
        qsizetype bytes = 0;
        for (const QString& line : logs.lines)
            bytes += line.size();
        return bytes;
    };
    const int attemptsBefore = attempts;
    const qsizetype start = logBytes();
    runFor(30s);
    const qsizetype firstHalf = logBytes() - start;
    runFor(30s);
    // secondHalf is the log growth over the second 30 s. It may exceed the first half's growth by
    // at most 20000 characters, and the failing light gets 2 to 6 attempts over the minute.
    const qsizetype secondHalf = logBytes() - start - firstHalf;
    EXPECT_GE(attempts - attemptsBefore, 2);
    EXPECT_LE(attempts - attemptsBefore, 6) << "bounded by the growing wait";
    EXPECT_LE(secondHalf, firstHalf + 20000) << firstHalf << " then " << secondHalf;
    EXPECT_FALSE(DeviceManager::instance().hasDevice(failing->id()));
    EXPECT_TRUE(controller->isScanning());
}
