/*
 * Tests the DeviceManager light registry: initialization, adding, updating, removing, reordering,
 * app lifecycle changes and capability writes, all against a real database file in a temporary app
 * directory. Each registry operation is a QCoro task that run() drives to completion. It then
 * flushes posted events and deferred deletes and returns the exception text, or nothing.
 * CountingRepository sits between the registry and the real repository so tests can count
 * capability writes and make chosen writes throw. Tests check stored rows directly through a
 * separate DAO. Watcher connections are checked by counting the log lines each state change
 * produces.
 */
#include "core/ble/ble_device.h"
#include "core/ble/reconnect_scheduler.h"
#include "core/database/app_database.h"
#include "core/database/area_dao.h"
#include "core/database/database_errors.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/devices/device_program_cleanup.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "support/async_test_support.h"
#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// Delivers everything queued, including what was left for deletion.
void settle()
{
    // Deferred deletes are included because removed or replaced lights are released with
    // deleteLater. Assertions about their deletion only hold after this runs.
    test::deliverPostedEvents({.deferredDeletes = true});
}

// Runs a registry operation to its end; the failure text, or nothing.
std::optional<QString> run(QCoro::Task<> task)
{
    // runTask runs the task on the current thread. The EXPECT below checks that it finished
    // instead of stalling on an await, and settle runs before returning so deletions queued by the
    // operation are done.
    const auto outcome = test::runTask(std::move(task));
    settle();
    EXPECT_TRUE(outcome->done);
    if (!outcome->error)
        return std::nullopt;
    try {
        // Rethrowing is the way to get the message out of the stored exception_ptr; a
        // DatabaseError therefore yields its message text, such as "disk full".
        std::rethrow_exception(outcome->error);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// The real repository, counting what reaches it and failing on request.
class CountingRepository : public DeviceRepository {
public:
    // Wraps a repository built on a DriftDeviceDao over the same database, so passed-through
    // writes land in the real file that row() reads.
    explicit CountingRepository(AppDatabase& database)
        : m_inner(std::make_shared<DriftDeviceDao>(database))
    {
    }
    // Counts every call that reaches the repository, before it is passed on, so it measures
    // attempts rather than successful writes.
    int capabilityWrites = 0;
    // When a flag is set, the matching write throws before touching the database, so the stored
    // row stays as it was. The message is what run() returns.
    bool failUpserts = false;
    bool failOrders = false;
    bool failDeletes = false;

    // Reads are passed through unchanged and never fail.
    std::vector<DeviceRecord> fetchAllDevices() override { return m_inner.fetchAllDevices(); }
    void upsertDevice(const DeviceRecord& record) override
    {
        if (failUpserts)
            throw DatabaseError(QStringLiteral("disk full"), 13, 13); // SQLITE_FULL
        m_inner.upsertDevice(record);
    }
    void updateDeviceCapabilities(const DeviceRecord& record) override
    {
        ++capabilityWrites;
        m_inner.updateDeviceCapabilities(record);
    }
    void updateDeviceSortOrders(const DeviceSortOrders& sortOrders) override
    {
        if (failOrders)
            throw DatabaseError(QStringLiteral("disk full"), 13, 13);
        m_inner.updateDeviceSortOrders(sortOrders);
    }
    void deleteDevice(const QString& id) override
    {
        if (failDeletes)
            throw DatabaseError(QStringLiteral("disk full"), 13, 13);
        m_inner.deleteDevice(id);
    }

private:
    DriftDeviceRepository m_inner;
};

// Records each id handed to clearDevice and finishes at once, so a removal awaiting it never
// suspends.
class RecordingProgramCleanup : public DeviceProgramCleanup {
public:
    QStringList cleared;
    QCoro::Task<> clearDevice(QString deviceId) override
    {
        cleared << deviceId;
        co_return;
    }
};

class DeviceManagerTest : public ::testing::Test {
protected:
    // The singleton may still hold state from an earlier test in the same process, so it is reset
    // before the database is opened.
    DeviceManagerTest()
    {
        DeviceManager::resetForTesting();
        openDatabase();
    }

    ~DeviceManagerTest() override
    {
        // The registry is reset and the deletions that reset queues are flushed before the service
        // registry is cleared, which also drops any cleanup service a test installed.
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    // A fresh registry over the same database file, as after a restart.
    void restart()
    {
        // The manager was initialized with the repository, so it is reset first. The repository
        // and then the database are released before a new database object opens the same path.
        DeviceManager::resetForTesting();
        repository.reset();
        database.reset();
        openDatabase();
    }

    void openDatabase()
    {
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}});
        // The repository shares the fixture's database by reference, so it must be released before
        // the database, as restart() does.
        repository = std::make_shared<CountingRepository>(*database);
    }

    DeviceManager& manager() { return DeviceManager::instance(); }

    void initialize() { ASSERT_EQ(run(manager().initialize(repository)), std::nullopt); }

    // The caller owns the returned object until addDevice adopts it as a child of the registry.
    // Tests that never register a light, or whose add fails, delete it themselves.
    BleDevice* light(const QString& id, const QString& name = QStringLiteral("Light"))
    {
        return new BleDevice(1, id, name);
    }

    std::optional<DeviceRecord> row(const QString& id)
    {
        // Reads through a fresh DAO, bypassing CountingRepository, so checking a row never changes
        // the counters and is never failed by its flags.
        for (const DeviceRecord& record : DriftDeviceDao(*database).fetchAllDevices()) {
            if (record.id == id)
                return record;
        }
        return std::nullopt;
    }

    QStringList ids() const
    {
        QStringList list;
        for (const BleDevice* device : DeviceManager::instance().devices())
            list << device->id();
        return list;
    }

    // Counts captured log lines containing the fragment. The registry's watcher logs "状态变化" once
    // per flag change, so the count shows how many watchers are connected.
    int logCount(const QString& fragment) const { return logs.count(fragment); }

    test::TempAppDirs dirs;
    ManualClock clock;
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<CountingRepository> repository;
    test::LogCapture logs;
};

TEST_F(DeviceManagerTest, PersistingBeforeInitialisationIsAStateError)
{
    BleDevice* device = light("AA:01");
    // All four operations must be refused with the same message before initialize() has run.
    const std::function<QCoro::Task<>()> operations[] = {
        [&] { return manager().addDevice(device); },
        [&] { return manager().updateDevice(device); },
        [&] { return manager().removeDevice(device); },
        [&] { return manager().updateDeviceOrder({}); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(run(operation()), QStringLiteral("DeviceManager is not initialized."));
    EXPECT_TRUE(manager().devices().isEmpty()) << "a light is listed only after its row was written";
    EXPECT_EQ(manager().deviceListVersion(), 0);
    delete device;
}

TEST_F(DeviceManagerTest, LightsSurviveARestartInTheirOrder)
{
    initialize();
    BleDevice* desk = light("AA:01", "Desk");
    BleDevice* mock = light("mock-2", "Shelf");
    ASSERT_EQ(run(manager().addDevice(desk)), std::nullopt);
    ASSERT_EQ(run(manager().addDevice(mock)), std::nullopt);
    // Each add raises the list version, giving 2. The rename below leaves it alone and the reorder
    // raises it to 3.
    EXPECT_EQ(manager().deviceListVersion(), 2);
    EXPECT_EQ(desk->parent(), &manager()) << "the registry owns its lights";
    desk->setName("Desk lamp");
    ASSERT_EQ(run(manager().updateDevice(desk)), std::nullopt);
    ASSERT_EQ(run(manager().updateDeviceOrder({mock, desk})), std::nullopt);
    EXPECT_EQ(manager().deviceListVersion(), 3);

    restart();
    initialize();
    // After the restart the list follows the saved reorder. The version counter starts again at 0,
    // and the shelf light, now first, has sort order 1.
    ASSERT_EQ(ids(), (QStringList{"mock-2", "AA:01"}));
    BleDevice* restoredDesk = manager().getDevice("AA:01");
    EXPECT_EQ(restoredDesk->name(), "Desk lamp");
    EXPECT_EQ(manager().getDevice("mock-2")->capabilities()->protocolVersion(), 2);
    EXPECT_EQ(row("mock-2")->sortOrder, 1);
    EXPECT_TRUE(restoredDesk->needsReconnect()) << "an offline light is flagged for reconnection";
    EXPECT_TRUE(restoredDesk->autoReconnectEnabled());
    EXPECT_TRUE(DeviceConnectionStore::instance().isTracked("AA:01"));
    EXPECT_EQ(manager().deviceListVersion(), 0);
    EXPECT_FALSE(manager().reconnectScheduler().isRunning()) << "nothing before the first frame";
}

TEST_F(DeviceManagerTest, LoadingRepairsGapsAndDuplicatesInTheStoredOrder)
{
    DriftDeviceDao dao(*database);
    // Stored orders 7, 3, 3 leave a gap and a tie. Loading yields a, b, c and rewrites them as 1,
    // 2, 3; the tie at 3 comes out with a ahead of b.
    for (const auto& [id, order] : {std::pair{"c", 7}, std::pair{"b", 3}, std::pair{"a", 3}}) {
        DeviceRecord record;
        record.id = id;
        record.name = id;
        record.sortOrder = order;
        dao.upsertDevice(record);
    }
    initialize();
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(row("a")->sortOrder, 1);
    EXPECT_EQ(row("b")->sortOrder, 2);
    EXPECT_EQ(row("c")->sortOrder, 3);
}

TEST_F(DeviceManagerTest, ReAddingALightKeepsItsPlaceRoomAndCapabilities)
{
    initialize();
    ASSERT_EQ(run(manager().addDevice(light("AA:01", "Desk"))), std::nullopt);
    ASSERT_EQ(run(manager().addDevice(light("AA:02", "Floor"))), std::nullopt);
    AreaRecord room;
    room.id = "room-1";
    room.name = "Study";
    // The area row is written before the device row that names it.
    DriftAreaDao(*database).upsertArea(room);
    DeviceRecord stored = *row("AA:01");
    stored.areaId = "room-1";
    stored.colorPointCount = 5;
    stored.rhythmSegmentCount = 3;
    // The area and segment counts are written directly to the row, so the assertions below show
    // that a re-add merges into the stored row instead of overwriting it.
    DriftDeviceDao(*database).upsertDevice(stored);
    BleDevice* old = manager().getDevice("AA:01");

    BleDevice* again = light("AA:01", "Desk again");
    // The new object takes the old one's place in the list and in storage. Only the name comes
    // from the new object; area, counts and creation time come from the existing row.
    ASSERT_EQ(run(manager().addDevice(again)), std::nullopt);
    EXPECT_EQ(ids(), (QStringList{"AA:01", "AA:02"}));
    EXPECT_EQ(manager().getDevice("AA:01"), again);
    EXPECT_EQ(manager().deviceListVersion(), 2) << "a replacement is not a structural change";
    const DeviceRecord kept = *row("AA:01");
    EXPECT_EQ(kept.name, "Desk again");
    EXPECT_EQ(kept.areaId, QStringLiteral("room-1"));
    EXPECT_EQ(kept.colorPointCount, 5);
    EXPECT_EQ(kept.rhythmSegmentCount, 3);
    EXPECT_EQ(kept.createdAt, stored.createdAt);

    // One watcher pair: the new object's changes are heard once, the old one's not at all.
    const int before = logCount("状态变化");
    again->storeNeedsReconnect(true);
    EXPECT_EQ(logCount("状态变化"), before + 1);
    old->storeNeedsReconnect(true);
    EXPECT_EQ(logCount("状态变化"), before + 1);
    // Adding the object that is already registered must not connect a second watcher, so one flag
    // change still logs a single line.
    ASSERT_EQ(run(manager().addDevice(again)), std::nullopt);
    again->storeNeedsReconnect(false);
    EXPECT_EQ(logCount("状态变化"), before + 2);
}

TEST_F(DeviceManagerTest, RemovingForgetsTheLightEverywhere)
{
    auto programs = std::make_shared<RecordingProgramCleanup>();
    // The cleanup service has to be registered before removal, because removal asks the service
    // registry for it.
    ServiceRegistry::instance().put<DeviceProgramCleanup>(programs);
    initialize();
    BleDevice* first = light("AA:01");
    BleDevice* second = light("AA:02");
    ASSERT_EQ(run(manager().addDevice(first)), std::nullopt);
    ASSERT_EQ(run(manager().addDevice(second)), std::nullopt);
    const QPointer<BleDevice> removed(first);

    // Removing the first of two lights deletes its row, renumbers the survivor to 1, hands its id
    // to the cleanup service, and moves the version from 2 to 3.
    ASSERT_EQ(run(manager().removeDevice(first)), std::nullopt);
    EXPECT_EQ(ids(), QStringList{"AA:02"});
    EXPECT_FALSE(row("AA:01"));
    EXPECT_EQ(row("AA:02")->sortOrder, 1) << "the remaining lights are renumbered";
    EXPECT_EQ(programs->cleared, QStringList{"AA:01"});
    EXPECT_EQ(manager().deviceListVersion(), 3);
    settle();
    EXPECT_FALSE(removed) << "deleted once its disconnect finished";
    EXPECT_FALSE(DeviceConnectionStore::instance().isTracked("AA:01"));

    // With the cleanup service gone, removal still succeeds and only logs that the clean-up was
    // skipped.
    ServiceRegistry::instance().remove<DeviceProgramCleanup>({}, true);
    ASSERT_EQ(run(manager().removeDevice(second)), std::nullopt);
    EXPECT_TRUE(manager().devices().isEmpty());
    EXPECT_EQ(manager().deviceListVersion(), 4);
    EXPECT_EQ(logCount("skipping program clean-up for AA:02"), 1);
}

TEST_F(DeviceManagerTest, AFailedWriteLeavesTheListAsItWas)
{
    initialize();
    repository->failUpserts = true;
    BleDevice* device = light("AA:01");
    // The upsert throws before the light is listed, so the list stays empty, the version stays 0
    // and the object is not adopted.
    EXPECT_EQ(run(manager().addDevice(device)), QStringLiteral("disk full"));
    EXPECT_TRUE(manager().devices().isEmpty());
    EXPECT_EQ(manager().deviceListVersion(), 0);
    delete device;
}

TEST_F(DeviceManagerTest, ARefusedCallBeforeInitialisationLeavesNothingBehind)
{
    // Lights the registry does not own: a refused call must neither list nor
    // touch them (the registry's destructor would read them after they died).
    BleDevice* first = light("AA:01");
    BleDevice* second = light("AA:02");
    // The flag is set before the refused calls so the assertions below can show the refused
    // removal did not clear it.
    first->storeNeedsReconnect(true);
    EXPECT_EQ(run(manager().updateDeviceOrder({first, second})), QStringLiteral("DeviceManager is not initialized."));
    EXPECT_EQ(run(manager().removeDevice(first)), QStringLiteral("DeviceManager is not initialized."));
    EXPECT_TRUE(manager().devices().isEmpty());
    EXPECT_TRUE(first->autoReconnectEnabled());
    EXPECT_TRUE(first->needsReconnect());
    delete first;
    delete second;
    // These lights were never listed, so resetting after deleting them leaves the registry holding
    // no pointer to them.
    DeviceManager::resetForTesting();
}

TEST_F(DeviceManagerTest, RefusedWritesLeaveListFlagsAndWatchersAsTheyWere)
{
    initialize();
    BleDevice* first = light("AA:01");
    BleDevice* second = light("AA:02");
    ASSERT_EQ(run(manager().addDevice(first)), std::nullopt);
    ASSERT_EQ(run(manager().addDevice(second)), std::nullopt);
    first->storeNeedsReconnect(true);
    const int version = manager().deviceListVersion();
    // Toggles the flag twice and expects exactly two log lines, which holds only if the light has
    // exactly one watcher connected.
    const auto watchersHear = [&](BleDevice* device) {
        const int before = logCount("状态变化");
        device->storeNeedsReconnect(!device->needsReconnect());
        device->storeNeedsReconnect(!device->needsReconnect());
        return logCount("状态变化") == before + 2;
    };

    // A failed sort-order write leaves both the list order and the stored order as they were.
    repository->failOrders = true;
    EXPECT_EQ(run(manager().updateDeviceOrder({second, first})), QStringLiteral("disk full"));
    EXPECT_EQ(ids(), (QStringList{"AA:01", "AA:02"})) << "an order never saved is not shown";
    EXPECT_EQ(row("AA:01")->sortOrder, 1);
    repository->failOrders = false;

    // A failed delete leaves the light listed, still reconnecting, still watched and still
    // tracked.
    repository->failDeletes = true;
    EXPECT_EQ(run(manager().removeDevice(first)), QStringLiteral("disk full"));
    EXPECT_EQ(ids(), (QStringList{"AA:01", "AA:02"}));
    EXPECT_TRUE(first->autoReconnectEnabled()) << "a light still listed keeps reconnecting";
    EXPECT_TRUE(first->needsReconnect());
    EXPECT_TRUE(watchersHear(first));
    EXPECT_TRUE(DeviceConnectionStore::instance().isTracked("AA:01"));
    repository->failDeletes = false;

    repository->failUpserts = true;
    BleDevice* replacement = light("AA:02", "Renamed");
    // The replacement object carries the same id, but its failed write keeps the registered
    // object. The row keeps the default name "Light", and the test still owns the replacement.
    EXPECT_EQ(run(manager().updateDevice(replacement)), QStringLiteral("disk full"));
    EXPECT_EQ(manager().getDevice("AA:02"), second) << "the registered object stays";
    EXPECT_TRUE(watchersHear(second));
    EXPECT_EQ(row("AA:02")->name, QStringLiteral("Light"));
    delete replacement;
    EXPECT_EQ(manager().deviceListVersion(), version);

    // Only a reordering of the registered lights is taken.
    repository->failUpserts = false;
    BleDevice* stranger = light("AA:09");
    // Writes succeed again here, so these refusals come from the checks on the list itself: a list
    // containing a light that is not registered, and one that leaves out a registered light.
    EXPECT_TRUE(run(manager().updateDeviceOrder({second, stranger})).has_value());
    EXPECT_TRUE(run(manager().updateDeviceOrder({first})).has_value());
    EXPECT_EQ(ids(), (QStringList{"AA:01", "AA:02"}));
    delete stranger;
    ASSERT_EQ(run(manager().updateDeviceOrder({second, first})), std::nullopt);
    EXPECT_EQ(ids(), (QStringList{"AA:02", "AA:01"}));
    EXPECT_EQ(row("AA:02")->sortOrder, 1);
}

TEST_F(DeviceManagerTest, ControllableLightsAndModelNumbers)
{
    initialize();
    ASSERT_EQ(run(manager().addDevice(light("AA:01"))), std::nullopt);
    // A light with an AA id is offline after being added, so there is no current device and no
    // model number to report.
    EXPECT_EQ(manager().getCurrentDevice(), nullptr) << "an offline light cannot be controlled";
    EXPECT_TRUE(manager().getAllModelNumbers().isEmpty());

    BleDevice* mock = light("mock-1");
    // A light whose id starts with mock- is expected to count as connected and controllable at
    // once, and it reports the one model number asserted below.
    ASSERT_EQ(run(manager().addDevice(mock)), std::nullopt);
    EXPECT_EQ(manager().getConnectedDevices(), QList<BleDevice*>{mock});
    EXPECT_EQ(manager().getCurrentDevice(), mock);
    EXPECT_EQ(manager().getAllModelNumbers(), QSet<QString>{"00S2"});
}

TEST_F(DeviceManagerTest, ReturningFromTheBackgroundRefreshesControllableLights)
{
    initialize();
    BleDevice* mock = light("mock-1");
    ASSERT_EQ(run(manager().addDevice(mock)), std::nullopt);
    ASSERT_EQ(run(manager().addDevice(light("AA:01"))), std::nullopt);
    // Counts the mock light's diagnostic lines ending in "postAuthInit scheduled", one for each
    // refresh the registry starts on that light.
    const auto scheduled = [mock] {
        int n = 0;
        for (const QString& line : mock->connectionDiagnostics())
            n += line.endsWith("postAuthInit scheduled") ? 1 : 0;
        return n;
    };

    // Resumed, inactive, resumed with no pause in between must not trigger a refresh.
    manager().didChangeAppLifecycleState(AppLifecycleState::resumed);
    manager().didChangeAppLifecycleState(AppLifecycleState::inactive);
    manager().didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(scheduled(), 0) << "never went to the background";

    // One pause and resume gives one refresh. The extra resume without a pause adds none, and the
    // log counts only the mock light as connected.
    manager().didChangeAppLifecycleState(AppLifecycleState::paused);
    manager().didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    manager().didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(scheduled(), 1);
    EXPECT_EQ(logCount("[DeviceManager] App resumed, refreshing 1 connected devices"), 1);
}

TEST_F(DeviceManagerTest, AProtocolVersionChangeIsStoredOnlyForARegisteredLight)
{
    initialize();
    BleDevice* device = light("AA:01");
    ASSERT_EQ(run(manager().addDevice(device)), std::nullopt);
    // Changing the protocol version on a registered light is written through the repository once.
    device->capabilities()->updateProtocolVersion(3);
    EXPECT_EQ(repository->capabilityWrites, 1);
    EXPECT_EQ(row("AA:01")->protocolVersion, 3);

    // Held as a QPointer because the capabilities object may be deleted together with the removed
    // light. The change after removal must not reach the repository.
    const QPointer<DeviceCapabilities> capabilities(device->capabilities());
    ASSERT_EQ(run(manager().removeDevice(device)), std::nullopt);
    if (capabilities)
        capabilities->updateProtocolVersion(4);
    EXPECT_EQ(repository->capabilityWrites, 1);
}

} // namespace
