/*
 * Drives AreaManager against a real database file in a temporary folder. The fixture seeds two
 * areas and three devices through the DAOs and puts L1 and L2 in the living room. Only then does
 * it call onInit, so the manager's cached list starts from those rows. Tests compare that cache
 * with what a fresh DAO reads back, and use SQL triggers on a separate connection to make writes
 * fail, proving a failed write leaves both unchanged. A restart is checked by reopening the file
 * and building a new manager over it.
 */
#include "registries_test_support.h"

#include "core/database/area_dao.h"
#include "core/database/database_errors.h"
#include "core/database/device_dao.h"
#include "core/registries/area_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class AreaManagerTest : public ::testing::Test {
protected:
    // Members are built first, in declaration order: dirs before the database, and the database
    // before the manager that keeps a pointer to it. The body runs only after all of them exist.
    AreaManagerTest()
    {
        DriftAreaDao areas(database.db());
        areas.upsertArea({.id = "living", .name = "Living room", .sortOrder = 1, .createdAt = 1000, .updatedAt = 1000});
        areas.upsertArea({.id = "bed", .name = "Bedroom", .iconKey = "bed", .sortOrder = 2, .createdAt = 2000,
                          .updatedAt = 2000});
        DriftDeviceDao devices(database.db());
        // Sort orders run 1, 2, 3 for L1, L2, L3, which is why fetchAllDevices later puts L1
        // first.
        int order = 0;
        for (const char* id : {"L1", "L2", "L3"})
            devices.upsertDevice({.id = id, .name = id, .sortOrder = ++order});
        areas.assignDevicesToArea(QStringLiteral("living"), {"L1", "L2"});
        manager.onInit();
    }

    // Reads through a new DAO rather than the manager, so it shows what was written, not what was
    // cached.
    QStringList storedIds(const QString& area)
    {
        QStringList ids;
        for (const DeviceRecord& device : DriftAreaDao(database.db()).fetchDevicesInArea(area))
            ids.append(device.id);
        return ids;
    }

    LogCapture logs;
    // Fixed at 1'800'000'000'000 ms. Updates made while this clock exists are expected to carry
    // exactly that time.
    ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000)};
    TempAppDirs dirs;
    TestDatabase database{dirs};
    AreaManager manager{&database.db()};
};

} // namespace

TEST_F(AreaManagerTest, LoadsAreasAndTheirLights)
{
    ASSERT_EQ(manager.areas().size(), 2);
    EXPECT_EQ(manager.areas().at(0).name, "Living room");
    // Stored milliseconds come back as a QDateTime with the same epoch value.
    EXPECT_EQ(manager.areas().at(0).createdAt.toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(manager.areas().at(1).iconData(), 62900);
    EXPECT_EQ(manager.getDeviceIdsForArea("living"), (QStringList{"L1", "L2"}));
    EXPECT_TRUE(manager.getDeviceIdsForArea("bed").isEmpty());
    // An unknown area yields an empty list, not an error.
    EXPECT_TRUE(manager.getDeviceIdsForArea("nowhere").isEmpty());
}

TEST_F(AreaManagerTest, LightsOfAnAreaComeFromTheRegistry)
{
    auto directory = std::make_shared<FakeDeviceDirectory>();
    auto l2 = makeLight("L2"), l1 = makeLight("L1"), l3 = makeLight("L3");
    directory->list = {l2.get(), l3.get()}; // L1 is no longer paired
    // Before a directory is registered there is nothing to look lights up in, so the result is
    // empty.
    EXPECT_TRUE(manager.getDevicesForArea("living").isEmpty()) << "no registry, no lights";
    ServiceRegistry::instance().put<DeviceDirectory>(directory);
    // The directory's devices are filtered by the area's ids. L1 is in the room but not
    // registered, and L3 is registered but in no listed room, which leaves only L2.
    EXPECT_EQ(manager.getDevicesForArea("living"), QList<BleDevice*>{l2.get()});
    EXPECT_TRUE(manager.getDevicesForArea("bed").isEmpty());
    // The registry is process-wide, so the fake is taken out again before the next test.
    ServiceRegistry::instance().remove<DeviceDirectory>({}, true);
}

TEST_F(AreaManagerTest, RhythmModeIsStoredAndShown)
{
    manager.updateAreaRhythmMode("bed", "phone");
    EXPECT_EQ(manager.areas().at(1).activeRhythmMode, "phone");
    // The change stamps updatedAt from the clock, while createdAt keeps its seeded 2000.
    EXPECT_EQ(manager.areas().at(1).updatedAt, clock.now());
    const auto stored = DriftAreaDao(database.db()).fetchAllAreas();
    EXPECT_EQ(stored.at(1).activeRhythmMode, "phone");
    EXPECT_EQ(stored.at(1).createdAt, 2000);
    EXPECT_EQ(stored.at(1).updatedAt, 1'800'000'000'000);

    const auto before = manager.areas();
    // An unknown id changes nothing and does not throw.
    manager.updateAreaRhythmMode("nowhere", "device");
    EXPECT_EQ(manager.areas(), before);

    // The trigger makes every update of the areas table abort, so the write throws and the cached
    // list must still equal the snapshot.
    database.exec("CREATE TRIGGER refuse BEFORE UPDATE ON areas BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    EXPECT_THROW(manager.updateAreaRhythmMode("bed", "device"), DatabaseError);
    EXPECT_EQ(manager.areas(), before) << "a failed write changes nothing";
}

TEST_F(AreaManagerTest, AssigningLightsMovesThemInAndOut)
{
    // The list replaces the room's members, so L1, which is not named, leaves the living room.
    manager.updateAreaDevices("living", {"L2", "L3"});
    EXPECT_EQ(manager.getDeviceIdsForArea("living"), (QStringList{"L2", "L3"}));
    EXPECT_EQ(storedIds("living"), (QStringList{"L2", "L3"}));

    // Putting L3 in the bedroom also takes it out of the living room, since a device row holds
    // only one area id.
    manager.updateAreaDevices("bed", {"L3"});
    EXPECT_EQ(storedIds("living"), QStringList{"L2"}) << "a light is in one room at a time";

    // A restart reads the same rooms.
    database.reopen();
    // A new manager over the reopened file must rebuild the same rooms from storage alone.
    AreaManager fresh(&database.db());
    fresh.onInit();
    EXPECT_EQ(fresh.getDeviceIdsForArea("living"), QStringList{"L2"});
    EXPECT_EQ(fresh.getDeviceIdsForArea("bed"), QStringList{"L3"});
    const auto devices = DriftDeviceDao(database.db()).fetchAllDevices();
    EXPECT_FALSE(devices.at(0).areaId.has_value()) << "L1 left the living room";
}

TEST_F(AreaManagerTest, FailedAssignmentChangesNothing)
{
    // Only L3's move is refused. The removal of L1 and L2 from the room happens in the same
    // failing write, so it must be undone with it.
    database.exec("CREATE TRIGGER refuse BEFORE UPDATE OF area_id ON devices WHEN NEW.id = 'L3' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    EXPECT_THROW(manager.updateAreaDevices("living", {"L3"}), DatabaseError);
    EXPECT_EQ(manager.getDeviceIdsForArea("living"), (QStringList{"L1", "L2"}));
    EXPECT_EQ(storedIds("living"), (QStringList{"L1", "L2"})) << "the lights that would have left stay";

    // An area id with no row is rejected by the database, and the living room's members are
    // untouched.
    EXPECT_THROW(manager.updateAreaDevices("nowhere", {"L1"}), DatabaseError) << "no such room";
    EXPECT_EQ(storedIds("living"), (QStringList{"L1", "L2"}));
}

TEST(AreaManagerWithoutDatabase, LoadingLogsAndAssigningThrows)
{
    LogCapture logs;
    // No database pointer is given, so both calls reach the bootstrap path.
    AreaManager manager; // the bootstrap database is never set up in this program
    // Loading catches the error, logs it and leaves the list empty, whereas the write below throws
    // StateError.
    manager.loadAreas();
    EXPECT_TRUE(manager.areas().isEmpty());
    EXPECT_TRUE(logs.contains("Error loading areas from DB: AppDatabaseBootstrap is not initialized. Call initialize() first."));
    EXPECT_THROW(manager.updateAreaDevices("a", {"b"}), StateError);
}

TEST_F(AreaManagerTest, SavingARoomWritesNameIconAndLightsTogether)
{
    // A room without a row yet: it is created, last in order.
    manager.saveArea("area_living_room", "Den", "tv", {"L1", "L3"});
    ASSERT_EQ(manager.areas().size(), 3);
    const AreaModel created = manager.areas().at(2);
    EXPECT_EQ(created.id, "area_living_room");
    EXPECT_EQ(created.name, "Den");
    EXPECT_EQ(created.iconKey, "tv");
    EXPECT_EQ(created.sortOrder, 3);
    EXPECT_EQ(created.createdAt, clock.now());
    EXPECT_EQ(storedIds("area_living_room"), (QStringList{"L1", "L3"}));
    EXPECT_EQ(storedIds("living"), QStringList{"L2"}) << "L1 moved over";

    // An existing room keeps what the sheet does not edit.
    manager.updateAreaRhythmMode("bed", "device");
    // Advancing the clock makes updatedAt differ from the time of the earlier rhythm-mode write.
    clock.advance(std::chrono::minutes(1));
    // The existing row keeps its rhythm mode and createdAt; only the name, icon, devices and
    // updatedAt change.
    manager.saveArea("bed", "Guest room", "bear", {});
    const AreaModel bed = manager.areas().at(1);
    EXPECT_EQ(bed.name, "Guest room");
    EXPECT_EQ(bed.iconKey, "bear");
    EXPECT_EQ(bed.activeRhythmMode, "device");
    EXPECT_EQ(bed.createdAt.toMSecsSinceEpoch(), 2000);
    EXPECT_EQ(bed.updatedAt, clock.now());

    database.reopen();
    AreaManager fresh(&database.db());
    fresh.onInit();
    ASSERT_EQ(fresh.areas().size(), 3);
    EXPECT_EQ(fresh.areas().at(2).name, "Den");
    EXPECT_EQ(fresh.areas().at(2).iconKey, "tv");
    EXPECT_EQ(fresh.getDeviceIdsForArea("area_living_room"), (QStringList{"L1", "L3"}));
}

TEST_F(AreaManagerTest, AFailedRoomSaveChangesNothing)
{
    const auto before = manager.areas();
    // The trigger refuses L3's area change, which both saves below need.
    database.exec("CREATE TRIGGER refuse BEFORE UPDATE OF area_id ON devices WHEN NEW.id = 'L3' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    EXPECT_THROW(manager.saveArea("new_room", "Attic", "stair", {"L1", "L3"}), DatabaseError);
    EXPECT_THROW(manager.saveArea("living", "Lounge", "bed", {"L3"}), DatabaseError);
    EXPECT_EQ(manager.areas(), before);
    // The new room's row is not left behind, so the area insert and the device moves fail as one.
    EXPECT_EQ(DriftAreaDao(database.db()).fetchAllAreas().size(), 2u) << "no row for the new room";
    EXPECT_EQ(DriftAreaDao(database.db()).fetchAllAreas().at(0).name, "Living room");
    EXPECT_EQ(storedIds("living"), (QStringList{"L1", "L2"}));
    EXPECT_EQ(manager.getDeviceIdsForArea("living"), (QStringList{"L1", "L2"}));
}
