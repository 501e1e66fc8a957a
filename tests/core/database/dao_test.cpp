// Reads, writes and transaction rules of the DAOs and repositories, on a
// real database file.

#include "database_test_support.h"

#include "core/database/area_repository.h"
#include "core/database/desktop_rhythm_layout_persistence_repository.h"
#include "core/database/device_repository.h"
#include "core/database/effect_preset_persistence_repository.h"
#include "core/database/program_schedule_repository.h"
#include "core/database/scene_repository.h"
#include "core/utils/manual_clock.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Gives each test a fresh database file in temporary folders, with every repository and DAO built
// over that one AppDatabase, and a ManualClock whose time the write paths are expected to stamp
// into updatedAt.
class DaoTest : public ::testing::Test {
protected:
    // m_dirs is declared before m_database, so the folder exists when this path is built; members
    // initialise in declaration order, not in list order.
    DaoTest() : m_database({m_dirs.appDataDir() + QStringLiteral("/quorvel_app.db"), {}}) {}

    qint64 nowMs() const { return m_clock.now().toMSecsSinceEpoch(); }
    // Row count of a fixed table name; each call opens its own session and reads the single
    // count(*) value.
    qint64 count(const char* table)
    {
        auto session = m_database.session();
        SqliteStatement statement = session->prepare((std::string("SELECT count(*) FROM ") + table + ";").c_str());
        statement.step();
        return statement.columnInt64(0);
    }

    // Minimal light with a fixed name, icon and times (createdAt 100, updatedAt 200), so a fetched
    // row can be compared whole against a second call with the same arguments.
    static DeviceRecord device(const QString& id, qint64 sortOrder, std::optional<QString> areaId = std::nullopt)
    {
        return DeviceRecord{.id = id, .name = "Light " + id, .deviceIcon = 2, .sortOrder = sortOrder,
                            .createdAt = 100, .updatedAt = 200, .areaId = std::move(areaId)};
    }
    static AreaRecord area(const QString& id, qint64 sortOrder)
    {
        return AreaRecord{.id = id, .name = "Room " + id, .sortOrder = sortOrder, .createdAt = 1, .updatedAt = 2};
    }
    // Scene whose colours derive from their position p: displayOrder 10p, cieX 0.1(p+1), rgb
    // 0xFF102030 + p. For p = 2 that gives 20, 0.3 and 0xFF102032, so rebuilding with the same
    // position gives an equal colour record.
    static SceneWithColorsRecord scene(qint64 id, qint64 sortOrder, std::vector<qint64> positions)
    {
        SceneWithColorsRecord s{SceneRecord{.id = id, .name = QStringLiteral("Scene %1").arg(id),
                                            .sceneType = "gradient", .brightness = 0.75, .sortOrder = sortOrder,
                                            .colorTemperature = 3000, .createdAt = 10, .updatedAt = 20},
                                {}};
        for (qint64 position : positions) {
            s.colors.push_back(SceneColorRecord{.sceneId = id, .position = position, .displayOrder = position * 10,
                                                .cieX = 0.1 * double(position + 1), .cieY = 0.3, .rgbValue = 0xFF102030 + position,
                                                .normalizedX = -0.5, .normalizedY = 0.5});
        }
        return s;
    }

    // Member order matters: the folders and clock come first, then the database, then the DAOs and
    // repositories built from it.
    TempAppDirs m_dirs;
    ManualClock m_clock;
    AppDatabase m_database;
    std::shared_ptr<DriftDeviceDao> m_deviceDao = std::make_shared<DriftDeviceDao>(m_database);
    DriftDeviceRepository m_devices{m_deviceDao};
    // Kept as a member, unlike the scene DAO, so tests can call fetchDevicesInArea directly.
    std::shared_ptr<DriftAreaDao> m_areaDao = std::make_shared<DriftAreaDao>(m_database);
    DriftAreaRepository m_areas{m_areaDao};
    DriftSceneRepository m_scenes{std::make_shared<DriftSceneDao>(m_database)};
    DriftProgramScheduleRepository m_schedules{std::make_shared<DriftProgramScheduleDao>(m_database)};
    std::shared_ptr<DriftEffectPresetDao> m_presetDao = std::make_shared<DriftEffectPresetDao>(m_database);
    DriftEffectPresetPersistenceRepository m_presets{m_presetDao};
    DriftDesktopRhythmLayoutPersistenceRepository m_layouts{std::make_shared<DriftDesktopRhythmLayoutDao>(m_database)};
};

} // namespace

TEST_F(DaoTest, DevicesRoundTripAndOrderBySortOrderThenId)
{
    // The area must exist first, since a device's areaId is checked against it as a foreign key.
    m_areas.upsertArea(area("kitchen", 0));
    DeviceRecord full{.id = "b", .name = "Strip", .deviceIcon = 9, .sortOrder = 1, .createdAt = 5, .updatedAt = 6,
                      .areaId = "kitchen", .protocolVersion = 3, .deviceMicrophoneAvailability = 1,
                      .phoneMicrophoneRhythmAvailability = 2, .colorPointCount = 5, .deviceType = 4,
                      .supports2ByteBrightness = true, .powerStatsAvailability = 1,
                      .lightStripLengthAvailability = 2, .rhythmSegmentCount = 6};
    m_devices.upsertDevice(full);
    m_devices.upsertDevice(device("c", 1));
    m_devices.upsertDevice(device("a", 1));
    m_devices.upsertDevice(device("z", 0));

    const auto devices = m_devices.fetchAllDevices();
    std::vector<QString> ids;
    for (const auto& d : devices)
        ids.push_back(d.id);
    // Sorted by sortOrder, then id: z has 0, while a, b and c share 1, so their ids break the tie.
    EXPECT_EQ(ids, (std::vector<QString>{"z", "a", "b", "c"}));
    // The fully populated record, including every optional capability field, must come back field
    // for field.
    EXPECT_EQ(devices[2], full);
    EXPECT_EQ(devices[0], device("z", 0));

    // An upsert rewrites every column of the existing row.
    DeviceRecord renamed = full;
    renamed.name = "Renamed";
    renamed.areaId.reset();
    renamed.createdAt = 77;
    m_devices.upsertDevice(renamed);
    EXPECT_EQ(m_devices.fetchAllDevices()[2], renamed);
    // Still four rows: the upsert matched on id instead of adding a row, and the cleared areaId
    // and changed createdAt took effect.
    EXPECT_EQ(count("devices"), 4);
}

TEST_F(DaoTest, DeviceWritesKeepTheirScope)
{
    m_areas.upsertArea(area("den", 0));
    m_devices.upsertDevice(device("a", 0, "den"));
    m_devices.upsertDevice(device("b", 1));
    m_schedules.replaceDeviceSchedules("a", {ProgramScheduleRecord{.deviceId = "a", .slotIndex = 0}});

    // Capabilities only: name, icon, area, sort order and createdAt stay.
    DeviceRecord capabilities{.id = "a", .name = "ignored", .deviceIcon = 99, .sortOrder = 99, .createdAt = 99,
                              .updatedAt = 555, .areaId = std::nullopt, .protocolVersion = 4,
                              .deviceMicrophoneAvailability = 2, .phoneMicrophoneRhythmAvailability = 1,
                              .colorPointCount = 3, .deviceType = 8, .supports2ByteBrightness = true,
                              .powerStatsAvailability = 2, .lightStripLengthAvailability = 1, .rhythmSegmentCount = 4};
    m_devices.updateDeviceCapabilities(capabilities);
    // An id with no row is ignored, not inserted, so the count below stays at two.
    m_devices.updateDeviceCapabilities(DeviceRecord{.id = "missing", .name = "x"});
    // The expected row keeps the new capability fields and updatedAt 555 from the record, and the
    // five protected fields from the stored light.
    DeviceRecord expected = capabilities;
    expected.name = "Light a";
    expected.deviceIcon = 2;
    expected.sortOrder = 0;
    expected.createdAt = 100;
    expected.areaId = "den";
    EXPECT_EQ(m_devices.fetchAllDevices()[0], expected);
    EXPECT_EQ(count("devices"), 2);

    // Sort orders: listed lights get their order and one common time;
    // unknown ids are skipped; an empty list is fine.
    m_devices.updateDeviceSortOrders({{"b", -1}, {"nobody", 3}, {"a", 7}});
    m_devices.updateDeviceSortOrders({});
    const auto devices = m_devices.fetchAllDevices();
    ASSERT_EQ(devices.size(), 2u);
    // b now sorts first with -1, ahead of a at 7.
    EXPECT_EQ(devices[0].id, "b");
    EXPECT_EQ(devices[0].sortOrder, -1);
    EXPECT_EQ(devices[1].sortOrder, 7);
    EXPECT_EQ(devices[0].updatedAt, nowMs());
    EXPECT_EQ(devices[1].updatedAt, nowMs());

    // Deleting a light leaves its program slots alone.
    m_devices.deleteDevice("a");
    EXPECT_EQ(count("devices"), 1);
    // The slot written for a at the start is still returned after a is deleted.
    EXPECT_EQ(m_schedules.fetchByDeviceId("a").size(), 1u);
}

TEST_F(DaoTest, AreasAndAssignments)
{
    AreaRecord custom{.id = "office", .name = "Office", .iconKey = "desk", .areaType = "zone", .sortOrder = 2,
                      .activeRhythmMode = "music", .brightness = 0.25, .selectedPaletteId = "p1", .createdAt = 3,
                      .updatedAt = 4};
    m_areas.upsertArea(custom);
    m_areas.upsertArea(area("bedroom", 1));
    // Areas come back by sortOrder, so bedroom at 1 precedes office at 2 whatever the insert
    // order.
    EXPECT_EQ(m_areas.fetchAllAreas(), (std::vector<AreaRecord>{area("bedroom", 1), custom}));

    for (const char* id : {"a", "b", "c"})
        m_devices.upsertDevice(device(id, 0));
    // Moving the clock on means the updatedAt checks below can only pass if the assignment stamps
    // the current time.
    m_clock.advance(std::chrono::seconds(5));
    // unknown matches no light and is skipped without an error.
    m_areas.assignDevicesToArea("office", {"a", "b", "unknown"});
    auto inOffice = m_areaDao->fetchDevicesInArea("office");
    ASSERT_EQ(inOffice.size(), 2u);
    EXPECT_EQ(inOffice[0].updatedAt, nowMs());
    EXPECT_EQ(inOffice[1].updatedAt, nowMs());
    // All three lights share sortOrder 0, so index 2 is c, the light not listed.
    EXPECT_EQ(m_devices.fetchAllDevices()[2].areaId, std::nullopt) << "lights not listed keep their area";

    // No area: exactly the listed lights leave it, at one common time.
    m_clock.advance(std::chrono::seconds(5));
    m_areas.assignDevicesToArea(std::nullopt, {"a"});
    inOffice = m_areaDao->fetchDevicesInArea("office");
    ASSERT_EQ(inOffice.size(), 1u);
    EXPECT_EQ(inOffice[0].id, "b");
    const auto all = m_devices.fetchAllDevices();
    // all[0] is a, the one light taken out of the area, restamped at the later clock time.
    EXPECT_EQ(all[0].areaId, std::nullopt);
    EXPECT_EQ(all[0].updatedAt, nowMs());
}

TEST_F(DaoTest, UnknownAreaFailsOnTheForeignKeyAndChangesNothing)
{
    m_areas.upsertArea(area("den", 0));
    m_devices.upsertDevice(device("a", 0, "den"));
    m_devices.upsertDevice(device("b", 1));
    const auto before = m_devices.fetchAllDevices();

    try {
        // garage was never created, so the foreign key rejects the assignment.
        m_areas.assignDevicesToArea("garage", {"b", "a"});
        FAIL() << "expected a foreign key failure";
    } catch (const DatabaseError& error) {
        // The error carries SQLite's extended code, and its message names the failed constraint.
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("FOREIGN KEY")) << error.what();
    }
    EXPECT_THROW(m_devices.upsertDevice(device("c", 2, "garage")), DatabaseError);
    // Neither failed write left a trace: every row equals the snapshot, including b, which was
    // listed first in the failed assignment.
    EXPECT_EQ(m_devices.fetchAllDevices(), before);
}

TEST_F(DaoTest, ScenesLoadInTwoQueriesWithColoursByPosition)
{
    // Colours are handed over out of position order to show that reads sort them.
    m_scenes.replaceScene(scene(2, 5, {2, 0, 1}));
    m_scenes.replaceScene(scene(1, 3, {}));
    SceneWithColorsRecord full = scene(3, 4, {0});
    full.scene.iconKey = "forest";
    full.scene.speed = 12;
    full.scene.autoPlay = true;
    full.scene.presetId = 8;
    full.scene.activeDeviceIds = "[\"a\",\"b\"]";
    full.colors[0].displayOrder.reset();
    m_scenes.replaceScene(full);

    // Scenes come back by sortOrder: scene 1 (3), scene 3 (4), scene 2 (5).
    const auto scenes = m_scenes.fetchAllScenes();
    ASSERT_EQ(scenes.size(), 3u);
    EXPECT_EQ(scenes[0].scene.id, 1);
    EXPECT_TRUE(scenes[0].colors.empty());
    // The record with a null displayOrder and every optional scene field set must round-trip
    // unchanged.
    EXPECT_EQ(scenes[1], full);
    std::vector<qint64> positions;
    for (const auto& c : scenes[2].colors)
        positions.push_back(c.position);
    EXPECT_EQ(positions, (std::vector<qint64>{0, 1, 2}));
    // The colour at position 1 matches a fresh one built for position 1, so values stay attached
    // to their position.
    EXPECT_EQ(scenes[2].colors[1], scene(2, 5, {1}).colors[0]);
}

TEST_F(DaoTest, ReplacingASceneKeepsItsRowAndRenewsItsColours)
{
    m_scenes.replaceScene(scene(1, 0, {0, 1, 2}));
    qint64 maxColorId = 0;
    {
        auto session = m_database.session();
        // Records the highest colour id so the rewrite can be shown to insert new rows instead of
        // editing old ones.
        SqliteStatement s = session->prepare("SELECT max(id) FROM scene_colors;");
        s.step();
        maxColorId = s.columnInt64(0);
    }

    // Updating in place is what lets this succeed with foreign keys on: a
    // delete of the scene row would fail while its colours still point at it.
    SceneWithColorsRecord updated = scene(1, 0, {0, 1});
    updated.scene.name = "Renamed";
    m_scenes.replaceScene(updated);
    EXPECT_EQ(m_scenes.fetchAllScenes(), std::vector<SceneWithColorsRecord>{updated});
    {
        auto session = m_database.session();
        SqliteStatement s = session->prepare("SELECT min(id) FROM scene_colors;");
        s.step();
        EXPECT_GT(s.columnInt64(0), maxColorId) << "new colour rows get new ids";
    }

    updated.colors.clear();
    // An empty colour list removes every colour row but leaves the scene row.
    m_scenes.replaceScene(updated);
    EXPECT_TRUE(m_scenes.fetchAllScenes()[0].colors.empty());
    EXPECT_EQ(count("scene_colors"), 0);
}

TEST_F(DaoTest, FailedSceneReplacementRollsBackTheWholeScene)
{
    const SceneWithColorsRecord original = scene(1, 0, {0, 1});
    m_scenes.replaceScene(original);

    // Position 1 repeats, so the write fails on a colour; the check below requires the new name
    // and sortOrder 9 to be undone as well.
    SceneWithColorsRecord broken = scene(1, 9, {0, 1, 1});
    broken.scene.name = "Broken";
    EXPECT_THROW(m_scenes.replaceScene(broken), DatabaseError);
    EXPECT_EQ(m_scenes.fetchAllScenes(), std::vector<SceneWithColorsRecord>{original});

    // The database stays usable after the rollback.
    m_scenes.replaceScene(scene(2, 1, {0}));
    EXPECT_EQ(m_scenes.fetchAllScenes().size(), 2u);
}

TEST_F(DaoTest, SceneColoursBelongToTheSceneBeingReplaced)
{
    m_scenes.replaceScene(scene(1, 0, {0}));
    SceneWithColorsRecord s = scene(2, 1, {0, 1});
    s.colors[1].sceneId = 1; // stray id: must not land in scene 1
    // An id with no scene row is overridden too, and does not trip the foreign key.
    s.colors[0].sceneId = 404;
    m_scenes.replaceScene(s);

    const auto scenes = m_scenes.fetchAllScenes();
    ASSERT_EQ(scenes.size(), 2u);
    // Scene 1 still has only its own colour.
    EXPECT_EQ(scenes[0].colors.size(), 1u);
    ASSERT_EQ(scenes[1].colors.size(), 2u);
    EXPECT_EQ(scenes[1].colors[0].sceneId, 2);
    EXPECT_EQ(scenes[1].colors[1].sceneId, 2);
}

TEST_F(DaoTest, DeletingASceneRemovesItsColours)
{
    m_scenes.replaceScene(scene(1, 0, {0, 1}));
    m_scenes.replaceScene(scene(2, 1, {0}));
    m_scenes.deleteScene(1);
    // Deleting an id with no scene is not an error.
    m_scenes.deleteScene(12345);
    const auto scenes = m_scenes.fetchAllScenes();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].scene.id, 2);
    // Only scene 2's single colour remains, so scene 1's two colours went with it.
    EXPECT_EQ(count("scene_colors"), 1);
}

TEST_F(DaoTest, ProgramSchedulesAreReplacedPerLight)
{
    const auto slot = [](const QString& device, qint64 index, bool enabled) {
        return ProgramScheduleRecord{.deviceId = device, .slotIndex = index, .timestamp = 1000 + index,
                                     .wakeOrSleep = 1, .fadeTime = 30, .style = 2, .enabled = enabled,
                                     .reserved = 7, .updatedAt = 99};
    };
    m_schedules.replaceDeviceSchedules("a", {slot("a", 2, true), slot("a", 0, false)});
    m_schedules.replaceDeviceSchedules("b", {slot("b", 0, true)});
    // Slots given as 2 then 0 come back ordered by slotIndex.
    EXPECT_EQ(m_schedules.fetchByDeviceId("a"),
              (std::vector<ProgramScheduleRecord>{slot("a", 0, false), slot("a", 2, true)}));

    // A repeated slot fails and keeps the previous slots.
    EXPECT_THROW(m_schedules.replaceDeviceSchedules("a", {slot("a", 1, true), slot("a", 1, false)}), DatabaseError);
    EXPECT_EQ(m_schedules.fetchByDeviceId("a").size(), 2u);

    // Slots are stored under the light named by the call.
    m_schedules.replaceDeviceSchedules("a", {slot("b", 5, true)});
    // The record naming b is stored under a, and b's own slot is untouched.
    EXPECT_EQ(m_schedules.fetchByDeviceId("a"), std::vector<ProgramScheduleRecord>{slot("a", 5, true)});
    EXPECT_EQ(m_schedules.fetchByDeviceId("b"), std::vector<ProgramScheduleRecord>{slot("b", 0, true)});

    m_schedules.replaceDeviceSchedules("a", {});
    // An empty list clears only a's slots; b keeps its one.
    EXPECT_TRUE(m_schedules.fetchByDeviceId("a").empty());
    EXPECT_EQ(m_schedules.fetchByDeviceId("b").size(), 1u);
}

TEST_F(DaoTest, EffectPresetsOrderBySectionThenItem)
{
    const auto preset = [](const QString& id, qint64 section, qint64 item) {
        return EffectPresetRecord{.id = id, .sectionKey = "s", .sectionTitleKey = "st", .sectionSortOrder = section,
                                  .titleKey = "t_" + id, .subtitleKey = "sub", .effectTypeValue = 3,
                                  .visualKind = "wave", .accentColorValue = 0xFF00AAFF, .defaultBrightness = 60,
                                  .defaultSpeed = 4, .defaultColorRgbValue = 0xFFFFFFFF, .defaultColorX = 0.31,
                                  .defaultColorY = 0.33, .temperature = 2700, .isCustomColorEntry = true,
                                  .itemSortOrder = item, .createdAt = 1, .updatedAt = 2};
    };
    EffectPresetRecord plain = preset("p0", 0, 9);
    // plain clears the optional colour fields to show that null columns round-trip.
    plain.defaultColorRgbValue.reset();
    plain.defaultColorX.reset();
    plain.defaultColorY.reset();
    plain.temperature.reset();
    plain.isCustomColorEntry = false;
    // Presets order by sectionSortOrder, then itemSortOrder, so plain (0, 9) precedes p2 (1, 0)
    // and p3 (1, 1).
    m_presets.upsertPreset(preset("p3", 1, 1));
    m_presets.upsertPreset(preset("p2", 1, 0));
    m_presets.upsertPreset(plain);
    EXPECT_EQ(m_presets.fetchAllPresets(),
              (std::vector<EffectPresetRecord>{plain, preset("p2", 1, 0), preset("p3", 1, 1)}));

    EffectPresetRecord changed = preset("p2", 2, 0);
    changed.titleKey = "renamed";
    // Moving p2 to section 2 puts it after p3, and the upsert replaces its row instead of adding
    // one.
    m_presets.upsertPreset(changed);
    m_presetDao->deletePreset("p0");
    EXPECT_EQ(m_presets.fetchAllPresets(), (std::vector<EffectPresetRecord>{preset("p3", 1, 1), changed}));
}

TEST_F(DaoTest, LayoutPlacementsAreReplacedPerSession)
{
    const QString session = "desktop-rhythm-default";
    const auto placement = [](const QString& sessionId, const QString& device) {
        return DesktopRhythmLayoutPlacementRecord{.sessionId = sessionId, .deviceId = device, .positionX = -1.0,
                                                  .positionY = 0.5, .positionZ = 1.0, .mountingPose = "upright",
                                                  .planarHeading = "yAxis", .isCableNear = true,
                                                  .channelLocationsJson = "{\"version\":1}", .updatedAt = 42};
    };
    m_layouts.replaceSessionPlacements(session, {placement(session, "c"), placement(session, "a")});
    m_layouts.replaceSessionPlacements("other", {placement("other", "x")});
    // Placements come back ordered by deviceId, a before c, and the other session's row is not
    // included.
    EXPECT_EQ(m_layouts.fetchBySessionId(session),
              (std::vector<DesktopRhythmLayoutPlacementRecord>{placement(session, "a"), placement(session, "c")}));

    // Mixed sessions are refused before anything is written.
    try {
        m_layouts.replaceSessionPlacements(session, {placement(session, "b"), placement("other", "b")});
        FAIL() << "mixed sessions must be refused";
    } catch (const InvalidArgumentError& error) {
        EXPECT_EQ(error.message(), "Every placement must belong to the supplied session.");
        // name() reports the argument that failed the check, records.
        EXPECT_EQ(error.name(), "records");
    }
    // A repeated light fails on the key and changes nothing.
    EXPECT_THROW(m_layouts.replaceSessionPlacements(session, {placement(session, "b"), placement(session, "b")}),
                 DatabaseError);
    // Still a and c from the first replacement: neither refused call removed them.
    EXPECT_EQ(m_layouts.fetchBySessionId(session).size(), 2u);

    m_layouts.replaceSessionPlacements(session, {});
    EXPECT_TRUE(m_layouts.fetchBySessionId(session).empty());
    EXPECT_EQ(m_layouts.fetchBySessionId("other").size(), 1u);
}

TEST_F(DaoTest, TextThatLooksLikeSqlIsStoredAsData)
{
    // These strings must be stored and matched as plain text: they come back unchanged, and the
    // quote-laden ids in the later calls match no row.
    const QString hostile = "x'); DROP TABLE devices; --";
    const QString quoteAndPercent = "\" OR 1=1 -- %_ 客厅灯 💡";
    m_devices.upsertDevice(DeviceRecord{.id = hostile, .name = quoteAndPercent, .areaId = std::nullopt});
    m_devices.upsertDevice(device("plain", 1));
    m_devices.updateDeviceSortOrders({{"' OR '1'='1", 50}});
    m_presetDao->deletePreset("' OR 1=1 --");
    m_devices.deleteDevice("plain' OR '1'='1");

    const auto devices = m_devices.fetchAllDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, hostile);
    EXPECT_EQ(devices[0].name, quoteAndPercent);
    // plain keeps sort order 1 because neither the sort update nor the delete matched it.
    EXPECT_EQ(devices[1].sortOrder, 1);
    EXPECT_TRUE(m_areaDao->fetchDevicesInArea("' OR 1=1 --").empty());
}

TEST_F(DaoTest, AnUndecodableRowIsSkippedWithALogLine)
{
    m_devices.upsertDevice(device("good-1", 0));
    m_devices.upsertDevice(device("good-2", 2));
    m_scenes.replaceScene(scene(1, 0, {0, 1}));
    {
        // What another tool or a damaged page could leave: values of the
        // wrong kind in otherwise valid rows.
        auto session = m_database.session();
        // Puts a text value in the integer column device_icon through raw SQL, so no record type
        // stands in the way; after the two good rows it becomes rowid 3.
        session->exec("INSERT INTO devices (id, name, device_icon, sort_order, created_at, updated_at) "
                      "VALUES ('bad', 'Bad', 'not a number', 1, 0, 0);");
        // Makes only the position-1 colour undecodable, so scene 1 should load with its other
        // colour.
        session->exec("UPDATE scene_colors SET cie_x = 'oops' WHERE position = 1;");
    }
    // Collects the log lines written from here on into lines.
    LogCapture log;
    const auto devices = m_devices.fetchAllDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "good-1");
    EXPECT_EQ(devices[1].id, "good-2");
    const auto scenes = m_scenes.fetchAllScenes();
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].colors.size(), 1u);

    // One line per skipped row: the device and the colour.
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_EQ(log.lines[0],
              "[Database] Skipped an undecodable row of devices (rowid 3): column device_icon holds TEXT, expected INTEGER");
    EXPECT_TRUE(log.lines[1].startsWith("[Database] Skipped an undecodable row of scene_colors")) << log.lines[1].toStdString();
}
