// The layout store's mapping on a real SQLite file.
#include "core/database/app_database.h"
#include "core/database/database_errors.h"
#include "core/database/desktop_rhythm_layout_dao.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"

#include "support/log_capture.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace layout_repository_test {

namespace {

// The session every row here is read and written under.
const QString kSession = QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId);

// The repository and DAO work on a real SQLite file in a temporary app data directory. store()
// writes rows beneath the repository, and rows() reads them back raw.
class LayoutRepositoryTest : public ::testing::Test {
protected:
    test::TempAppDirs dirs;
    AppDatabase database{AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}}};
    std::shared_ptr<DriftDesktopRhythmLayoutDao> dao = std::make_shared<DriftDesktopRhythmLayoutDao>(database);
    DesktopRhythmLayoutRepository repository{
        [this] { return std::make_shared<DriftDesktopRhythmLayoutPersistenceRepository>(dao); }};

    std::vector<DesktopRhythmLayoutPlacementRecord> rows() { return dao->fetchBySessionId(kSession); }

    // Rows written as another program could have left them.
    void store(const std::vector<std::pair<QString, QString>>& devicesAndDocuments, const QString& pose = "planar")
    {
        std::vector<DesktopRhythmLayoutPlacementRecord> records;
        for (const auto& [device, document] : devicesAndDocuments)
            records.push_back({kSession, device, 0.25, -0.5, 0, pose, "yAxis", true, document, 7});
        dao->replaceSessionPlacements(kSession, records);
    }
};

// Upright, yAxis and cable near at (x, 0.1, -0.2), with no geometry or channels.
LayoutDevicePlacement placement(const QString& id, double x)
{
    LayoutDevicePlacement p;
    p.deviceId = id;
    p.position = {x, 0.1, -0.2};
    p.mountingPose = LayoutMountingPose::upright;
    p.planarHeading = LayoutPlanarHeading::yAxis;
    p.isCableNear = true;
    return p;
}

// Covers every field. Lamp AA has a service geometry with three segments and two channels, one
// without a logical id. Strip BB has an empty service id and no segments. CC has neither. Logical
// channel 5 has two members and 9 has none.
DesktopRhythmLayout fullLayout()
{
    LayoutDevicePlacement lamp = placement("AA", 0.1);
    lamp.serviceGeometry = LayoutServiceGeometry{"svc-1", {0.1, 0.1, -0.9}, {0.1, 0.1, 0.6}, {{0, 3}, {3, 4}, {7, 3}}};
    lamp.channels = {{"AA:0", 0, {0.1, 0.1, -0.4}, 5}, {"AA:1", 1, {0.1, 0.1, 1.0 / 3}, std::nullopt}};
    LayoutDevicePlacement strip = placement("BB", -0.75);
    strip.mountingPose = LayoutMountingPose::planar;
    strip.planarHeading = LayoutPlanarHeading::xAxis;
    strip.isCableNear = false;
    strip.serviceGeometry = LayoutServiceGeometry{{}, {-1, 0, 0}, {-0.5, 0, 0}, {}};
    strip.channels = {{"BB:0", 0, {-0.9, 0, 0}, 5}};
    LayoutDevicePlacement bare = placement("CC", 1.0);
    return DesktopRhythmLayout(kSession, {lamp, strip, bare},
                               {{5, {0.1, 0.1, -0.4}, {{"svc-1", 0}, {"BB:local-service", 0}}}, {9, {0, 0, 0}, {}}});
}

}  // namespace

TEST_F(LayoutRepositoryTest, ALayoutRoundTripsByteForByte)
{
    const DesktopRhythmLayout layout = fullLayout();
    // The timestamp is written to every row's updated-at.
    repository.save(layout, 1700000000123);
    const auto first = rows();
    // One row per placement, in the layout's order.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].deviceId, "AA");
    EXPECT_EQ(first[0].mountingPose, "upright");
    EXPECT_EQ(first[0].planarHeading, "yAxis");
    EXPECT_EQ(first[1].isCableNear, false);
    for (const auto& row : first)
        EXPECT_EQ(row.updatedAt, 1700000000123);
    // Every row, including CC's, ends with the same list of all logical channels.
    const QString logical = R"("logicalChannels":[{"channelId":5,"mixerPosition":{"x":0.1,"y":0.1,"z":-0.4},)"
                            R"("members":[{"serviceId":"svc-1","index":0},{"serviceId":"BB:local-service","index":0}]},)"
                            R"({"channelId":9,"mixerPosition":{"x":0.0,"y":0.0,"z":0.0},"members":[]}]})";
    EXPECT_EQ(first[0].channelLocationsJson,
              R"({"version":1,"serviceGeometry":{"serviceId":"svc-1","start":{"x":0.1,"y":0.1,"z":-0.9},)"
              R"("end":{"x":0.1,"y":0.1,"z":0.6},"physicalSegments":[{"start":0,"length":3},{"start":3,"length":4},)"
              R"({"start":7,"length":3}]},"channels":[{"channelId":"AA:0","channelIndex":0,"logicalChannelId":5,)"
              R"("mixerPosition":{"x":0.1,"y":0.1,"z":-0.4}},{"channelId":"AA:1","channelIndex":1,)"
              R"("mixerPosition":{"x":0.1,"y":0.1,"z":0.3333333333333333}}],)" + logical);
    // A placement with nothing still writes version 1, a null service geometry and an empty
    // channel list.
    EXPECT_EQ(first[2].channelLocationsJson, R"({"version":1,"serviceGeometry":null,"channels":[],)" + logical);
    // An empty service id is written as JSON null.
    EXPECT_TRUE(first[1].channelLocationsJson.contains(R"("serviceGeometry":{"serviceId":null,"start":{"x":-1.0,)"));

    const DesktopRhythmLayout loaded = repository.load();
    EXPECT_EQ(loaded.placements(), layout.placements());
    EXPECT_EQ(loaded.logicalChannels(), layout.logicalChannels());
    // Saving the loaded layout must reproduce the rows exactly, showing that no field is lost or
    // reformatted.
    repository.save(loaded, 1700000000123);
    EXPECT_EQ(rows(), first);
}

TEST_F(LayoutRepositoryTest, ForeignOrDamagedDocumentsCostOnlyTheirPart)
{
    struct Case {
        const char* what;
        QString document;
        bool geometry;
        int channels;
        int logical;
    };
    const QString geometry = R"("serviceGeometry":{"start":{"x":0,"y":0,"z":0},"end":{"x":1,"y":0,"z":0}})";
    const QString channel = R"("channels":[{"channelId":"D:0","channelIndex":0,"mixerPosition":{"x":0,"y":0,"z":0}}])";
    const QString logical = R"("logicalChannels":[{"channelId":2,"mixerPosition":{"x":0,"y":0,"z":0}}])";
    // Each case keeps the row's placement and drops only the parts it cannot read. A wrong
    // version, invalid JSON or "[]" drop the whole document. A bad channel, segment, member or
    // coordinate drops only the list or geometry that contains it.
    const Case cases[] = {
        {"the column's default", "[]", false, 0, 0},
        {"version 2", "{\"version\":2," + geometry + "," + channel + "," + logical + "}", false, 0, 0},
        {"not JSON", "{\"version\":1,", false, 0, 0},
        {"whole", "{\"version\":1," + geometry + "," + channel + "," + logical + "}", true, 1, 1},
        {"channel index as text",
         "{\"version\":1," + geometry + R"(,"channels":[{"channelId":"D:0","channelIndex":"0","mixerPosition":{"x":0,"y":0,"z":0}}],)" +
             logical + "}",
         true, 0, 1},
        {"segment without a length",
         R"({"version":1,"serviceGeometry":{"start":{"x":0,"y":0,"z":0},"end":{"x":1,"y":0,"z":0},"physicalSegments":[{"start":1}]},)" +
             channel + "}",
         false, 1, 0},
        {"member without an index", "{\"version\":1," + channel +
                                         R"(,"logicalChannels":[{"channelId":2,"mixerPosition":{"x":0,"y":0,"z":0},"members":[{"serviceId":"s"}]}]})",
         false, 1, 0},
        {"position with a text coordinate",
         R"({"version":1,"serviceGeometry":{"start":{"x":"0","y":0,"z":0},"end":{"x":1,"y":0,"z":0}}})", false, 0, 0},
    };
    for (const Case& c : cases) {
        // store() replaces the session, so each case is read alone.
        store({{"D", c.document}});
        const DesktopRhythmLayout loaded = repository.load();
        ASSERT_EQ(loaded.placements().size(), 1u) << c.what;
        const LayoutDevicePlacement& p = loaded.placements()[0];
        // Position and heading come from the row's own columns, so they survive any document.
        EXPECT_EQ(p.position, (LayoutRoomPosition{0.25, -0.5, 0})) << c.what;
        EXPECT_EQ(p.planarHeading, LayoutPlanarHeading::yAxis);
        EXPECT_EQ(p.serviceGeometry.has_value(), c.geometry) << c.what;
        EXPECT_EQ(int(p.channels.size()), c.channels) << c.what;
        EXPECT_EQ(int(loaded.logicalChannels().size()), c.logical) << c.what;
    }
    // Fractions are dropped; a channel without a logical id has none; JSON
    // integers read as doubles.
    store({{"D", R"({"version":1,"channels":[{"channelId":"D:0","channelIndex":1.7,"logicalChannelId":3.9,"mixerPosition":{"x":1,"y":0,"z":-1}},)"
                 R"({"channelId":"D:1","channelIndex":2,"logicalChannelId":"4","mixerPosition":{"x":0,"y":0,"z":0}}]})"}});
    const auto channels = repository.load().placements()[0].channels;
    ASSERT_EQ(channels.size(), 2u);
    // Fractions are cut, not rounded: 1.7 becomes 1 and 3.9 becomes 3.
    EXPECT_EQ(channels[0].channelIndex, 1);
    EXPECT_EQ(channels[0].logicalChannelId, 3);
    EXPECT_EQ(channels[0].mixerPosition, (LayoutRoomPosition{1.0, 0, -1.0}));
    // A logical id given as text leaves the channel without one, while the channel itself is kept.
    EXPECT_FALSE(channels[1].logicalChannelId);
}

TEST_F(LayoutRepositoryTest, ARowThatCannotBeReadIsLeftOutAlone)
{
    test::LogCapture logs;
    const QString good = R"({"version":1,"channels":[]})";
    // B's channel entry is a bare number, so its whole row is unreadable.
    store({{"A", good}, {"B", R"({"version":1,"channels":[7]})"}, {"C", good}});
    auto loaded = repository.load();
    ASSERT_EQ(loaded.placements().size(), 2u);
    // The readable rows keep their stored order.
    EXPECT_EQ(loaded.placements()[0].deviceId, "A");
    EXPECT_EQ(loaded.placements()[1].deviceId, "C");
    EXPECT_EQ(logs.count("[DesktopRhythmLayoutRepository] skipped the stored row of B"), 1);

    // Both documents are readable, but the pose column is not a known pose.
    store({{"A", good}, {"B", good}}, "sideways");
    EXPECT_TRUE(repository.load().placements().empty());
    // One log line for each row skipped.
    EXPECT_EQ(logs.count("unknown mounting pose \"sideways\""), 2);
    // Reading changes nothing in the store.
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(LayoutRepositoryTest, LogicalChannelsMergeAcrossRowsOrConflict)
{
    const auto withLogical = [](const char* z, const char* member) {
        return QString(R"({"version":1,"logicalChannels":[{"channelId":5,"mixerPosition":{"x":0.5,"y":0,"z":%1},"members":[{"serviceId":"%2","index":0}]}]})")
            .arg(z, member);
    };
    store({{"A", withLogical("0.1", "a")}, {"B", withLogical("0.1", "b")}});
    // Logical channel 5 with equal coordinates in two rows becomes one channel.
    const auto merged = repository.load().logicalChannels();
    ASSERT_EQ(merged.size(), 1u);
    // Members come from the later row only (B); they are not combined with A's.
    EXPECT_EQ(merged[0].members, (std::vector<LayoutLogicalChannelMember>{{"b", 0}}));

    // Coordinates are compared exactly: a difference of one unit in the last place is already a
    // conflict.
    store({{"A", withLogical("0.1", "a")}, {"B", withLogical("0.10000000000000002", "b")}});
    const auto before = rows();
    try {
        repository.load();
        FAIL() << "conflicting channels loaded";
    } catch (const LayoutFormatError& error) {
        EXPECT_STREQ(error.what(), "Conflicting logical channel coordinates");
    }
    // A failed load writes nothing.
    EXPECT_EQ(rows(), before);
}

TEST_F(LayoutRepositoryTest, SavesReplaceTheSessionOrKeepLightsOutsideTheRoom)
{
    repository.save(fullLayout(), 1);
    // Without a light, its row goes.
    repository.save(DesktopRhythmLayout(kSession, {placement("AA", 0.3)}, {}), 2);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].positionX, 0.3);

    // A room of AA and BB keeps CC's stored place, and drops BB's.
    repository.save(fullLayout(), 3);
    // Only rows whose ids are in the scope are replaced. AA is rewritten, BB is dropped because
    // the layout lacks it, and CC is kept untouched.
    repository.save(DesktopRhythmLayout(kSession, {placement("AA", -0.3)}, {}), 4, QSet<QString>{"AA", "BB"});
    const DesktopRhythmLayout kept = repository.load();
    ASSERT_EQ(kept.placements().size(), 2u);
    EXPECT_EQ(kept.placementFor("AA")->position.x, -0.3);
    EXPECT_EQ(*kept.placementFor("CC"), fullLayout().placements()[2]);
    // The stored logical channels stay with the lights that name them.
    EXPECT_EQ(kept.logicalChannels(), fullLayout().logicalChannels());

    // An unreadable store is not overwritten by a room that keeps others.
    store({{"ZZ", R"({"version":1,"logicalChannels":[{"channelId":1,"mixerPosition":{"x":0,"y":0,"z":0}}]})"},
           {"ZY", R"({"version":1,"logicalChannels":[{"channelId":1,"mixerPosition":{"x":1,"y":0,"z":0}}]})"}});
    const auto before = rows();
    // A scoped save has to read the stored rows to keep those outside its scope. When they cannot
    // be merged it throws before writing anything.
    EXPECT_THROW(repository.save(DesktopRhythmLayout(kSession, {placement("AA", 0)}, {}), 5, QSet<QString>{"AA"}),
                 LayoutFormatError);
    EXPECT_EQ(rows(), before);
}

TEST(LayoutRepositoryWithoutStore, BothWaysFailWithTheStoresError)
{
    // A factory that throws stands for an app database that is not yet initialized.
    DesktopRhythmLayoutRepository repository([]() -> std::shared_ptr<DesktopRhythmLayoutPersistenceRepository> {
        throw StateError(QStringLiteral("AppDatabaseBootstrap is not initialized. Call initialize() first."));
    });
    // The store's own error reaches the caller unchanged from both load and save.
    EXPECT_THROW(repository.load(), StateError);
    EXPECT_THROW(repository.save(DesktopRhythmLayout(kSession, {}, {}), 1), StateError);
}

} // namespace layout_repository_test
