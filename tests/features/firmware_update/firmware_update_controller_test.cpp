/*
 * Tests for the firmware update checker: the matching rule that picks an offered image, and the
 * controller's check flows over a registry of simulated lights. A scripted source stands in for
 * the update service and records each request with the manual clock's time, so tests can count
 * requests per model, space retries, inject failures and hold answers open. The fixture builds one
 * controller per test over that source and the device manager; start(false) skips onInit so the
 * test drives checks itself. The controller's log lines are asserted as part of the behavior, and
 * the last tests use the lazily registered controller and the real repository against the loopback
 * server.
 */
#include "firmware_test_support.h"

#include "core/ble/ble_device_responses.h"
#include "core/ble/pending_result.h"
#include "features/firmware_update/controllers/firmware_update_controller.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Status = FirmwareUpdateController::FirmwareCheckStatus;

// Defaults give file size 1024 and a range of 0 to 999999, wide enough that every light version in
// these tests fits.
FirmwareModel firmware(const QString& model, int version, FirmwareType type = FirmwareType::matter, int minFW = 0,
                       int maxFW = 999999, const QString& url = {})
{
    FirmwareModel f;
    f.model = model;
    f.version = version;
    f.fileSize = 1024;
    f.type = type;
    f.minFW = minFW;
    f.maxFW = maxFW;
    f.url = url;
    return f;
}

// Only model, version and type vary between tests; the other fields stay fixed.
DeviceInfo info(const QString& model, int version, FirmwareType type = FirmwareType::matter)
{
    return DeviceInfo{5, 1, 1, version, 1, model, type};
}

// The update service as the checker sees it: scripted answers per model, a
// failure count, and an optional gate that holds every answer.
class ScriptedSource : public FirmwareListSource {
public:
    // One request as the source saw it; the monotonic time lets tests check retry spacing as
    // differences between calls.
    struct Call {
        QString model;
        bool forced;
        std::chrono::milliseconds at;
    };

    // Order inside a call: record, wait on the gate if set, throw while failures remain, then
    // answer. So a failing call is still counted, and a held call is counted before it waits. An
    // unknown model answers nullopt.
    QCoro::Task<std::optional<QList<FirmwareModel>>> getFirmwareForModel(QString model, bool forceRefresh) override
    {
        calls.push_back({model, forceRefresh, Clock::instance().monotonic()});
        if (held) {
            PendingResult<bool> gate = *held;
            co_await gate;
        }
        if (failures > 0) {
            // Each call uses up one failure: failures = 2 makes the next two calls throw and the
            // third answer.
            --failures;
            throw std::runtime_error("service unreachable");
        }
        const auto it = lists.constFind(model);
        if (it == lists.cend())
            co_return std::nullopt;
        co_return *it;
    }

    int callsFor(const QString& model) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.model == model; }));
    }

    // Answers per model; a model with no entry answers nullopt.
    QHash<QString, QList<FirmwareModel>> lists;
    // Calls still to throw.
    int failures = 0;
    // When set, every call waits on it before answering or failing.
    std::optional<PendingResult<bool>> held;
    // Every request in arrival order, including failed ones.
    std::vector<Call> calls;
};

class FirmwareUpdateControllerTest : public FirmwareDevicesFixture {
protected:
    // The controller goes, and its queued events are flushed, before the base fixtures close the
    // registry it watches.
    ~FirmwareUpdateControllerTest() override
    {
        controller.reset();
        settle();
    }

    FirmwareUpdateController& start(bool init = true)
    {
        // With init false, onInit is not called; the cache test shows onInit is what loads the
        // cache and follows the device list.
        controller = std::make_unique<FirmwareUpdateController>(source, DeviceManager::instance());
        if (init)
            controller->onInit();
        settle();
        return *controller;
    }

    void check(const QString& id)
    {
        // Expects the check to finish within one settle; tests with retries drive the task by hand
        // instead.
        auto outcome = runTask(controller->checkDeviceForUpdates(id));
        settle();
        EXPECT_TRUE(outcome->done && !outcome->error);
    }

    ScriptedSource source;
    std::unique_ptr<FirmwareUpdateController> controller;
};

} // namespace

TEST(FirmwareMatchingRule, OffersTheHighestImageThatApplies)
{
    LogCapture logs;
    struct Case {
        const char* name;
        DeviceInfo light;
        QList<FirmwareModel> list;
        std::optional<int> version; // offered
        QString url;                // of the offered entry, when it matters
    };
    // For a light at version 10: range [0,9] fails since 10 > 9, [11,20] fails since 10 < 11,
    // [10,10] passes so both bounds count, and an equal version 10 is no update because the offer
    // must be strictly newer. Models compare exactly, so "00s2" and "00S2 " both miss.
    const Case cases[] = {
        {"strictly newer, highest wins", info("00S2", 10),
         {firmware("00S2", 10), firmware("00S2", 12), firmware("00S2", 11)}, 12, {}},
        {"equal version is no update", info("00S2", 10), {firmware("00S2", 10)}, std::nullopt, {}},
        {"above maxFW", info("00S2", 10), {firmware("00S2", 12, FirmwareType::matter, 0, 9)}, std::nullopt, {}},
        {"below minFW", info("00S2", 10), {firmware("00S2", 12, FirmwareType::matter, 11, 20)}, std::nullopt, {}},
        {"open lower bound", info("00S2", 10), {firmware("00S2", 12, FirmwareType::matter, -1, 2147483647)}, 12, {}},
        {"one-version range, both bounds inclusive", info("00S2", 10),
         {firmware("00S2", 12, FirmwareType::matter, 10, 10)}, 12, {}},
        {"other type", info("00S2", 10, FirmwareType::zigbee), {firmware("00S2", 12, FirmwareType::matter)},
         std::nullopt, {}},
        {"model compared exactly", info("00S2", 10), {firmware("00s2", 12), firmware("00S2 ", 13)}, std::nullopt, {}},
        {"equal versions: the last listed", info("00S2", 10),
         {firmware("00S2", 12, FirmwareType::matter, 0, 999999, "a"), firmware("00S2", 11),
          firmware("00S2", 12, FirmwareType::matter, 0, 999999, "b")},
         12, "b"},
        {"empty list", info("00S2", 10), {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below.
        SCOPED_TRACE(c.name);
        const auto update = FirmwareUpdateController::_checkForFirmwareUpdate(c.light, c.list);
        ASSERT_EQ(update.has_value(), c.version.has_value());
        if (!update)
            continue;
        EXPECT_EQ(update->firmware.version, *c.version);
        EXPECT_EQ(update->firmwareType, c.light.firmwareType);
        // The url tells equal versions apart: of two v12 entries, "a" and then "b", the later one
        // is offered.
        if (!c.url.isEmpty()) {
            EXPECT_EQ(update->firmware.url, c.url);
        }
    }
    // Each entry is logged with its four match flags; these two lines come from the above-maxFW
    // and open-lower-bound cases.
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController]   firmware: model=00S2 type=matter version=12 minFW=0 "
                              "maxFW=9 → modelMatch=true typeMatch=true versionMatch=true rangeMatch=false"));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController]   firmware: model=00S2 type=matter version=12 minFW=-1 "
                              "maxFW=2147483647 → modelMatch=true typeMatch=true versionMatch=true rangeMatch=true"));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] _checkForFirmwareUpdate: device=00S2 type=matter "
                              "version=10 firmwareList.length=3"));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] _checkForFirmwareUpdate: no compatible firmware found"));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] _checkForFirmwareUpdate: ✅ found update v12"));
}

TEST_F(FirmwareUpdateControllerTest, ALightIsOfferedItsBootImageBeforeItsApplication)
{
    // L1 runs application v100 with boot v3; although application v120 is newer, the boot image v5
    // (highest boot above 3) is offered first.
    BleDevice* light = addKnownLight("L1", "00S2", 100, FirmwareType::matter, 3);
    BleDevice* current = addKnownLight("L2", "00S2", 120);
    source.lists.insert("00S2", {firmware("00S2", 120), firmware("00S2", 5, FirmwareType::boot),
                                 firmware("00S2", 4, FirmwareType::boot)});
    start(false);
    check("L1");
    ASSERT_TRUE(light->updateModel());
    EXPECT_EQ(light->updateModel()->firmware.version, 5);
    EXPECT_EQ(light->updateModel()->firmwareType, FirmwareType::boot);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Device L1 boot has update: v5"));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] ✅ Device L1 final update: v5 (boot)"));

    // Up to date: an earlier offer is cleared.
    current->setUpdateModel(FirmwareUpdateModel{firmware("00S2", 200), FirmwareType::matter});
    // L2 already runs v120, the highest application image, so the v200 offer set just above is
    // removed.
    check("L2");
    EXPECT_FALSE(current->updateModel());
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Device L2 already up to date"));

    // A model without a list leaves the light's offer as it was.
    BleDevice* other = addKnownLight("L3", "ZZZZ", 1);
    other->setUpdateModel(FirmwareUpdateModel{firmware("ZZZZ", 2), FirmwareType::matter});
    check("L3");
    EXPECT_TRUE(other->updateModel());
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] No firmware available for ZZZZ"));

    // An unknown id is logged, not thrown.
    check("nobody");
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Device nobody not found or no deviceInfo"));
}

TEST_F(FirmwareUpdateControllerTest, PerLightChecksAskTheServiceAtMostHourly)
{
    BleDevice* light = addKnownLight("L1", "00S2", 10);
    source.lists.insert("00S2", {firmware("00S2", 11)});
    start(false);
    struct Step {
        std::chrono::milliseconds after;
        int calls; // for the model so far
    };
    // Advances add up: a fetch at 0; at 59 min and exactly 60 min still cached; at 60 min + 1 ms a
    // second fetch; 60 min after that, exactly on the interval, cached; 60 min + 1 ms later the
    // third. So the interval counts as still fresh at exactly 60 min.
    const Step steps[] = {{0ms, 1}, {59min, 1}, {1min, 1}, {1ms, 2}, {60min, 2}, {60min + 1ms, 3}};
    for (const Step& step : steps) {
        clock.advance(step.after);
        check("L1");
        EXPECT_EQ(source.callsFor("00S2"), step.calls) << step.after.count();
        // Per-light checks always pass force; after a skip the last recorded call is the earlier
        // forced one.
        EXPECT_TRUE(source.calls.back().forced);
    }
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] 🌐 Fetching network for 00S2: first connect this session"));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] ✅ Skip network for 00S2 (fetched 60min ago, interval=60min)"));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] 🌐 Fetching network for 00S2: interval expired (60min ago)"));
    EXPECT_EQ(light->updateModel()->firmware.version, 11);

    // A forced fetch that fails twice (2 s apart) still counts for the hour.
    source.failures = 2;
    // 61 min after the last fetch the interval has passed. The first attempt fails at once; no
    // call at 2 s − 1 ms and the fifth call at exactly 2 s show one retry 2 s later, which also
    // fails and ends the task.
    clock.advance(61min);
    auto outcome = runTask(controller->checkDeviceForUpdates("L1"));
    settle();
    EXPECT_EQ(source.callsFor("00S2"), 4);
    clock.advance(2s - 1ms);
    settle();
    EXPECT_EQ(source.callsFor("00S2"), 4);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(source.callsFor("00S2"), 5);
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] All retries failed for 00S2"));
    EXPECT_EQ(light->updateModel()->firmware.version, 11) << "the earlier list still serves";
    // 30 min after the failed attempt there is no request: the attempt still counts as the hour's
    // fetch.
    clock.advance(30min);
    check("L1");
    EXPECT_EQ(source.callsFor("00S2"), 5);
}

TEST_F(FirmwareUpdateControllerTest, TheFullCheckRetriesSavesAndAssigns)
{
    BleDevice* a = addKnownLight("L1", "00S2", 10);
    BleDevice* b = addKnownLight("L2", "A1B2", 3, FirmwareType::zigbee, 1);
    addKnownLight("L3", "NONE", 3);
    source.lists.insert("00S2", {firmware("00S2", 11)});
    source.lists.insert("A1B2", {firmware("A1B2", 4, FirmwareType::zigbee), firmware("A1B2", 9, FirmwareType::boot)});
    source.failures = 2;
    start(false);
    QSignalSpy statuses(controller.get(), &FirmwareUpdateController::statusChanged);

    // The first full check is left running, its first request failing and waiting; a second call
    // meanwhile returns at once with the skip log.
    auto running = runTask(controller->checkAllUpdates());
    settle();
    EXPECT_TRUE(controller->isChecking());
    EXPECT_EQ(controller->status(), Status::checking);
    auto second = runTask(controller->checkAllUpdates());
    settle();
    EXPECT_TRUE(second->done);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Already checking, skip"));

    // 7 s covers the retries at 2 s and at 4 s after that, 6 s in all.
    runFor(7s);
    ASSERT_TRUE(running->done);
    // Models in turn; the first failed twice, retried 2 s and then 4 s later.
    ASSERT_GE(source.calls.size(), 5u);
    EXPECT_EQ(source.calls[0].model, "00S2");
    EXPECT_EQ(source.calls[1].at - source.calls[0].at, 2s);
    EXPECT_EQ(source.calls[2].at - source.calls[1].at, 4s);
    // The full check does not force the source.
    EXPECT_FALSE(source.calls[0].forced);
    EXPECT_EQ(source.callsFor("00S2"), 3);
    EXPECT_EQ(source.callsFor("A1B2"), 1);
    EXPECT_EQ(source.callsFor("NONE"), 1);
    EXPECT_EQ(controller->status(), Status::success);
    EXPECT_FALSE(controller->isChecking());
    // Two changes: to checking, then to success.
    EXPECT_EQ(statuses.count(), 2);
    EXPECT_EQ(a->updateModel()->firmware.version, 11);
    EXPECT_EQ(b->updateModel()->firmware.version, 4) << "assigning checks the application image only";
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Check all updates completed"));
    // The full check saved the cache file, and the cache now counts as fresh.
    EXPECT_TRUE(QFile::exists(appFile(FirmwareCacheManager::kCacheFileName)));
    EXPECT_FALSE(controller->cacheManager().isCacheExpired());

    // Known models are not asked again by the next full check.
    const std::size_t asked = source.calls.size();
    // NONE answered nullopt and so holds no cached list; it is the one model asked again, while
    // models with lists are skipped.
    auto again = runTask(controller->checkAllUpdates());
    runFor(1s);
    EXPECT_TRUE(again->done);
    EXPECT_EQ(source.calls.size(), asked + 1) << "only the model that had no list";
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Model 00S2 already cached, skip request"));
}

TEST_F(FirmwareUpdateControllerTest, WithoutLightsTheFullCheckSucceedsAtOnce)
{
    start(false);
    auto outcome = runTask(controller->checkAllUpdates());
    settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(controller->status(), Status::success);
    EXPECT_FALSE(controller->isChecking());
    EXPECT_TRUE(source.calls.empty());
}

TEST_F(FirmwareUpdateControllerTest, StartsFromTheCacheAndFollowsTheDeviceList)
{
    BleDevice* light = addKnownLight("L1", "00S2", 10);
    {
        // A separate cache manager writes the cache file before the controller starts and is gone
        // when the block ends.
        FirmwareCacheManager cache;
        auto saving = runTask(cache.saveCache({{"00S2", {firmware("00S2", 14)}}}));
        settle();
    }
    start();
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Cache loaded: 1 models"));
    // The fresh-cache assignment comes 500 ms after init: nothing at 499 ms, done at 500 ms, with
    // no request to the source.
    clock.advance(499ms);
    settle();
    EXPECT_FALSE(logs.contains("Cache is fresh"));
    clock.advance(1ms);
    settle();
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Cache is fresh, assigning updates from cache"));
    EXPECT_EQ(light->updateModel()->firmware.version, 14);
    EXPECT_TRUE(source.calls.empty());

    // A light of a new model: fetched once, not forced, then assigned.
    source.lists.insert("A1B2", {firmware("A1B2", 2)});
    BleDevice* added = addKnownLight("L2", "A1B2", 1);
    settle();
    EXPECT_EQ(source.callsFor("A1B2"), 1);
    EXPECT_FALSE(source.calls.back().forced);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Device list changed callback: "));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] New models detected: {A1B2}"));
    EXPECT_EQ(added->updateModel()->firmware.version, 2);

    // A light of a known model only reassigns.
    addKnownLight("L3", "00S2", 14);
    settle();
    EXPECT_EQ(source.calls.size(), 1u);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] No new models, assigning updates from cache"));

    // Closed, it no longer follows the list.
    controller->onClose();
    addKnownLight("L4", "C3D4", 1);
    settle();
    EXPECT_EQ(source.callsFor("C3D4"), 0);
}

TEST_F(FirmwareUpdateControllerTest, AnExpiredCacheStartsAFullCheck)
{
    addKnownLight("L1", "00S2", 10);
    addKnownLight("L2", "A1B2", 1);
    source.lists.insert("A1B2", {firmware("A1B2", 2)});
    // A cache file written by hand, dated two days before the clock's now and holding 00S2 v11;
    // the test shows it is read as expired.
    writeFile(appFile(FirmwareCacheManager::kCacheFileName),
              json(QJsonObject{{"version", 3},
                               {"last_updated", clock.now().addDays(-2).toString(Qt::ISODateWithMs)},
                               {"firmwares", QJsonObject{{"00S2", QJsonArray{entry("00S2", 11)}}}}}));
    start();
    // 600 ms covers the 500 ms delay seen in the previous test.
    runFor(600ms);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Cache expired, fetching new data"));
    EXPECT_EQ(controller->status(), Status::success);
    // Not forced: the model the cache holds is not asked again.
    EXPECT_EQ(source.callsFor("00S2"), 0);
    EXPECT_EQ(source.callsFor("A1B2"), 1);
    EXPECT_FALSE(controller->cacheManager().isCacheExpired());
    EXPECT_EQ(DeviceManager::instance().getDevice("L1")->updateModel()->firmware.version, 11);
    EXPECT_EQ(DeviceManager::instance().getDevice("L2")->updateModel()->firmware.version, 2);
}

TEST_F(FirmwareUpdateControllerTest, RegisteredLazilyAndBuiltAgainAfterRemoval)
{
    ServiceRegistry::instance().reset();
    // Registering builds nothing; the init log first appears on the first find.
    FirmwareUpdateController::registerLazily();
    EXPECT_FALSE(logs.contains("[FirmwareUpdateController] Initializing cache..."));
    const std::shared_ptr<FirmwareUpdateController> first = FirmwareUpdateController::find();
    ASSERT_TRUE(first);
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Initializing cache..."));
    EXPECT_TRUE(logs.contains("[FirmwareUpdateController] Registering device list listener"));
    EXPECT_EQ(FirmwareUpdateController::find(), first);
    // Removing the DeviceFirmwareCheck entry drops the controller, so the next find builds a new
    // one.
    EXPECT_TRUE(ServiceRegistry::instance().remove<DeviceFirmwareCheck>());
    const std::shared_ptr<FirmwareUpdateController> second = FirmwareUpdateController::find();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
}

TEST_F(FirmwareUpdateControllerTest, ACheckStartedByAVersionReplyEndsWithTheRegistry)
{
    BleDevice* light = addKnownLight("L1", "00S2", 10);
    // The server never answers, so a check that reaches the real service stays waiting on its
    // request.
    server.setHandler([](const HttpTestRequest&) { return HttpTestResponse::stalled(); });
    ServiceRegistry::instance().reset();
    FirmwareUpdateController::registerLazily();
    // Turns null when the controller is destroyed, which lets the test see whether it outlived the
    // registry.
    QPointer<FirmwareUpdateController> checker = FirmwareUpdateController::find().get();
    ASSERT_TRUE(checker);
    // A boot-version reply from the light is what starts the check here.
    BleDeviceResponses::_handleGetBootVerPacket(*light, BlePacket(CommandType::getBootVer, {0, 7}));
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); })) << "the check waits on the service";

    ServiceRegistry::instance().reset();
    settle();
    EXPECT_FALSE(checker) << "the waiting check kept the checker past its registry";
    // The registry of lights goes next, as at exit; the check, once its
    // request ends, touches neither.
    DeviceManager::resetForTesting();
    // 40 s of clock in 1 s steps, with no device registry, gives timers in the pending request
    // their chance to fire; openRegistry then gives the fixture's teardown a registry to close.
    runFor(40s, 1s);
    openRegistry();
}

TEST_F(FirmwareUpdateControllerTest, ForegroundReturnRefreshesAfterFifteenMinutes)
{
    addKnownLight("L1", "00S2", 10);
    server.setHandler([](const HttpTestRequest& request) {
        return HttpTestResponse(200, singleAnswer({entry(request.query("model"), 11)}));
    });
    // The real repository, reset by the fixture; it plans a startup refresh after
    // kStartupRefreshDelay.
    FirmwareRepository& repository = FirmwareRepository::instance();
    settle();
    clock.advance(FirmwareRepository::kStartupRefreshDelay);
    settle();
    EXPECT_TRUE(logs.contains("[FirmwareRepository] refreshUpdateListInfo reason=startup"));
    ASSERT_TRUE(waitUntil([&] { return repository.lastNetworkRefresh().has_value(); }));
    EXPECT_EQ(server.requests.size(), 1);

    // At 14 min 59 s a resume is skipped, logged as 14min in whole minutes; one second later, at
    // exactly 15 min, the next resume refreshes, so the bound is inclusive.
    clock.advance(14min + 59s);
    repository.didChangeAppLifecycleState(AppLifecycleState::resumed);
    repository.didChangeAppLifecycleState(AppLifecycleState::paused);
    EXPECT_TRUE(logs.contains("[FirmwareRepository] skip foreground refresh: last network refresh 14min ago"));
    clock.advance(1s);
    const auto before = repository.lastNetworkRefresh();
    repository.didChangeAppLifecycleState(AppLifecycleState::resumed);
    EXPECT_TRUE(logs.contains("[FirmwareRepository] refreshUpdateListInfo reason=foreground-resume"));
    ASSERT_TRUE(waitUntil([&] { return repository.lastNetworkRefresh() != before; }));
    EXPECT_EQ(server.requests.size(), 2);
    // Both resumes are logged, but only the second reached the service.
    EXPECT_EQ(logs.count("[FirmwareRepository] AppLifecycleState.resumed"), 2);
}
