// The entertainment-space controller on simulated lights and a real
// database: building the room, edits, saves, and the preview on the lights.
#include "core/ble/ble_device.h"
#include "core/ble/device_capabilities.h"
#include "core/ble_protocol/device_info.h"
#include "core/database/app_database.h"
#include "core/database/database_errors.h"
#include "core/database/desktop_rhythm_layout_dao.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/utils/manual_clock.h"
#include "core/utils/service_registry.h"
#include "features/entertainment_space/controllers/entertainment_space_controller.h"
#include "features/entertainment_space/models/isometric_projection.h"
#include "features/entertainment_space/models/spatial_calibration_calculator.h"
#include "features/entertainment_space/services/desktop_rhythm_layout_repository.h"
#include "features/entertainment_space/services/layout_preview_output.h"
#include "features/entertainment_space/services/layout_save_queue.h"
#include "route/route_binding_scope.h"

#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "space_lights.h"
#include "support/simulated_light_set.h"
#include "support/temp_app_dirs.h"

#include <QSignalSpy>

#include <array>

#include <gtest/gtest.h>

using namespace quorvel;

namespace controller_test {

namespace {

// Session id used for every row here; rows() reads this session directly from the DAO, while
// stored() reads it back through the repository.
const QString kSession = QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId);

using Kind = test::SpaceLight;

// Gives each test a fresh device manager backed by the test database. It adds one prepared
// simulated light per kind and marks each as ready, and it tracks every controller opened together
// with a spy on that controller's save queue.
class EntertainmentSpaceTest : public ::testing::Test {
protected:
    // Four lamps by default. The placement tests expect them at x = -0.4, 0, 0.4 and 0.8.
    explicit EntertainmentSpaceTest(std::vector<Kind> kinds = {Kind::lamp, Kind::lamp, Kind::lamp, Kind::lamp})
        : lights(test::spaceLightProfiles(kinds))
    {
        // DeviceManager is a singleton. It is reset here and again in the destructor so that
        // lights from one test never reach the next.
        DeviceManager::resetForTesting();
        run(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            // The i-th simulated light, prepared for its kind before it is added. `devices` keeps
            // only raw pointers, and a removed light is deleted by the registry, so its entry must
            // not be used after removeDevice.
            BleDevice* device = lights.take(i);
            test::prepareSpaceLight(*device, kinds[i]);
            run(DeviceManager::instance().addDevice(device));
            // A light starts ready (controllable). The preview test moves one back to connecting.
            setReady(device, true);
            devices.push_back(device);
        }
    }
    // Teardown runs in steps: save queues drain, then controllers go, then the device manager,
    // then the registry. The settle after each step delivers the events and deferred deletes
    // posted by that step before the next step frees more objects.
    ~EntertainmentSpaceTest() override
    {
        // Saves still on their way finish before the file goes.
        for (const auto& c : controllers)
            idle(*c);
        controllers.clear();
        settle();
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }

    // Ten rounds of posted-event delivery, including deleteLater, so queued work finishes before
    // the test looks at the results.
    static void settle() { test::deliverPostedEvents({.rounds = 10, .deferredDeletes = true}); }
    template <typename T>
    static void run(QCoro::Task<T> task)
    {
        auto outcome = test::runTask(std::move(task));
        settle();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
    }

    // Replaces the light's connection model with phase ready or connecting, timestamped by the
    // manual clock, with the other optional fields empty.
    void setReady(BleDevice* device, bool ready)
    {
        DeviceConnectionStore::instance().updateModel(
            device, DeviceConnectionModel{device->id(),
                                          ready ? DeviceConnectionPhase::ready : DeviceConnectionPhase::connecting,
                                          std::nullopt, clock.now(), std::nullopt});
    }

    // A controller as the route makes it, its first load finished.
    EntertainmentSpaceController& open(std::optional<QSet<QString>> scope = std::nullopt)
    {
        // A scope of nullopt means every light. Every controller shares the fixture's repository,
        // so stored() sees what it saves.
        controllers.push_back(std::make_unique<EntertainmentSpaceController>(scope, EntertainmentSpaceType::tv, repository));
        EntertainmentSpaceController& c = *controllers.back();
        // The spy is made before onInit so that the save made by the first load's repair is
        // counted. saves[i] belongs to controllers[i].
        saves.push_back(std::make_unique<QSignalSpy>(&c.saveQueue(), &LayoutSaveQueue::saved));
        // The spy is attached before onInit so that an emission during the load is not missed.
        QSignalSpy loaded(&c, &EntertainmentSpaceController::roomLoaded);
        c.onInit();
        EXPECT_TRUE(test::waitUntil([&] { return loaded.size() > 0; }, 10000));
        // Waiting for the first save to reach the file means stored() and rows() already reflect
        // the repaired room.
        idle(c);
        return c;
    }

    // The saves asked for so far have reached the file.
    void idle(EntertainmentSpaceController& c)
    {
        // Polls for up to ten seconds, then settles so that the saved signals queued by the last
        // write reach the spies.
        EXPECT_TRUE(test::waitUntil([&] { return c.saveQueue().isIdle(); }, 10000));
        settle();
    }

    std::vector<DesktopRhythmLayoutPlacementRecord> rows() { return dao->fetchBySessionId(kSession); }
    DesktopRhythmLayout stored() { return repository->load(); }

    // Members are built in declaration order and destroyed in reverse. The temp directories
    // therefore exist before the database file is opened in them and outlive it, and the
    // controllers and spies go before the database.
    test::TempAppDirs dirs;
    ManualClock clock;
    test::SimulatedLightSet lights;
    AppDatabase database{AppDatabaseFiles{dirs.appDataDir() + "/quorvel_app.db", {}}};
    std::shared_ptr<DriftDesktopRhythmLayoutDao> dao = std::make_shared<DriftDesktopRhythmLayoutDao>(database);
    // Each call of the factory makes a persistence repository on the same DAO. The test without a
    // store replaces `repository` with a throwing one before open().
    std::shared_ptr<const DesktopRhythmLayoutRepository> repository = std::make_shared<DesktopRhythmLayoutRepository>(
        [dao = dao] { return std::make_shared<DriftDesktopRhythmLayoutPersistenceRepository>(dao); });
    std::vector<BleDevice*> devices;
    std::vector<std::unique_ptr<EntertainmentSpaceController>> controllers;
    std::vector<std::unique_ptr<QSignalSpy>> saves;
};

// Compares component by component, by default to 1e-9.
void expectNear(const Vector3D& a, const Vector3D& b, double eps = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST_F(EntertainmentSpaceTest, NewLightsArePlacedRepairedAndSavedOnce)
{
    // A fresh database has no placements, so every light is placed and repaired on this first
    // load.
    EntertainmentSpaceController& room = open();
    ASSERT_EQ(room.nodes().size(), 4u);
    // New lights step by 0.4 along x from -0.4. A fifth would land at 1.2, beyond the wall.
    const double xs[] = {-0.4, 0, 0.4, 0.8};
    for (int i = 0; i < 4; ++i) {
        const IsometricLightNode& n = room.nodes()[i];
        EXPECT_EQ(n.kind(), LightDeviceKind::floorLamp);
        EXPECT_EQ(n.mountingPose(), LayoutMountingPose::upright);
        // y alternates: even lights at -0.2, odd at 0.2. For example, i = 1 gives (0, 0.2, 0).
        expectNear(n.position(), {xs[i], i % 2 == 0 ? -0.2 : 0.2, 0});
        ASSERT_EQ(n.channelLocations().size(), 3u);
        for (int c = 0; c < 3; ++c)
            expectNear(n.channelLocations()[c].position, n.position() + Vector3D{0, 0, -0.4 + 0.4 * c});
        // The lamp's segment spans 0.76998 either side of its centre. The ceiling clamp in the
        // drag test uses the same extent.
        expectNear(n.serviceGeometry()->start, n.position() + Vector3D{0, 0, -0.76998});
        expectNear(n.serviceGeometry()->end, n.position() + Vector3D{0, 0, 0.76998});
        EXPECT_TRUE(n.hasHueF2PhysicalProfile());
    }
    // The whole repair is one save, not one per light.
    EXPECT_EQ(saves[0]->size(), 1);
    EXPECT_EQ(stored().placements().size(), 4u);
    EXPECT_EQ(room.roomModel().id, "living_room_1");

    // Opened again, the stored room needs no repair: nothing is saved.
    EntertainmentSpaceController& again = open();
    // The second controller reads the rows the first one saved, so its nodes match exactly.
    EXPECT_EQ(again.nodes(), room.nodes());
    EXPECT_EQ(saves[1]->size(), 0);
}

TEST_F(EntertainmentSpaceTest, DragsClampAndSnapAndAreStored)
{
    EntertainmentSpaceController& room = open();
    const QString id = devices[1]->id();
    // The dragged node is the selected one; with no selection a drag does nothing.
    room.selectNode(id);
    // Far to the right on screen and down: through the x wall.
    room.updatePositionPlanarDelta(4000, 0, 420, 300);
    const IsometricLightNode moved = *room.nodeById(id);
    // Both x and y are clamped to the room's edge at 1.0.
    EXPECT_DOUBLE_EQ(moved.position().x, 1.0);
    EXPECT_DOUBLE_EQ(moved.position().y, 1.0);
    // Up past the ceiling: the lamp's top stops at the room's top.
    room.updateHeightZDelta(-3000, 300);
    // Worked: the top is at z + 0.76998 and may reach at most 1, so z = 1 - 0.76998 = 0.23002.
    EXPECT_NEAR(room.nodeById(id)->position().z, 0.23002, 1e-9);
    idle(room);
    const DesktopRhythmLayout layout = stored();
    const auto* p = layout.placementFor(id);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->position.x, 1.0);
    EXPECT_NEAR(p->position.z, 0.23002, 1e-9);

    // A lamp dragged to 0.03 from the x wall snaps onto it.
    const QString left = devices[0]->id();
    room.selectNode(left);
    // Worked: -0.4 - 0.57 = -0.97, which is 0.03 from the wall at -1. The screen deltas below are
    // the ones this projection maps to a pure x move, so y stays -0.2.
    const double ax = -0.57;  // from x = -0.4
    room.updatePositionPlanarDelta(0.25 * ax * 420, IsometricProjection::kVerticalFloorScale * ax * 300, 420, 300);
    expectNear(room.nodeById(left)->position(), {-1.0, -0.2, 0});

    // Without a selection, or with an unknown id, nothing happens.
    room.selectNode("no such light");
    // An unknown id leaves the selection as it was, while an empty id clears it.
    EXPECT_EQ(room.selectedNodeId(), left);
    room.selectNode({});
    EXPECT_EQ(room.selectedNodeId(), QString());
    const auto before = room.nodes();
    room.updatePositionPlanarDelta(10, 10, 420, 300);
    room.updateMountingPose("no such light", LayoutMountingPose::planar);
    EXPECT_EQ(room.nodes(), before);
}

TEST_F(EntertainmentSpaceTest, ABurstOfDragUpdatesLeavesTheLastPositionStored)
{
    EntertainmentSpaceController& room = open();
    const QString id = devices[0]->id();
    room.selectNode(id);
    // Sixty alternating one- and three-pixel steps give the save queue a burst to coalesce.
    for (int i = 0; i < 60; ++i)
        room.updatePositionPlanarDelta(i % 2 ? 3 : -1, 1, 420, 300);
    const Vector3D last = room.nodeById(id)->position();
    idle(room);
    // Fewer saves than updates proves coalescing. The stored position still has to be the final
    // one.
    EXPECT_LT(saves[0]->size(), 60);
    const DesktopRhythmLayout layout = stored();
    const auto* p = layout.placementFor(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->position, (LayoutRoomPosition{last.x, last.y, last.z}));
}

TEST_F(EntertainmentSpaceTest, AScopedRoomKeepsTheOtherLightsStoredPlaces)
{
    // The unscoped first open stores all four lights, giving the baseline the scoped save must
    // keep.
    open();
    const DesktopRhythmLayout before = stored();
    // Scoped to one light, the room shows only that light's node.
    EntertainmentSpaceController& scoped = open(QSet<QString>{devices[2]->id()});
    ASSERT_EQ(scoped.nodes().size(), 1u);
    scoped.selectNode(devices[2]->id());
    scoped.updatePositionPlanarDelta(-20, 0, 420, 300);
    idle(scoped);
    const DesktopRhythmLayout after = stored();
    // A scoped save still leaves four rows: it replaces only what lies in its scope.
    ASSERT_EQ(after.placements().size(), 4u);
    for (int i : {0, 1, 3})
        EXPECT_EQ(*after.placementFor(devices[i]->id()), *before.placementFor(devices[i]->id()));
    EXPECT_NE(*after.placementFor(devices[2]->id()), *before.placementFor(devices[2]->id()));
}

TEST_F(EntertainmentSpaceTest, LightsBeyondTheRoomAreStoredOnItsWalls)
{
    // A fifth new lamp gets x = 1.2: stored at 1.0 with a line in the log.
    BleDevice* fifth = new BleDevice(1, QStringLiteral("02:51:5F:00:00:99"), QStringLiteral("Fifth"));
    // This light is added after the fixture's constructor, so it is neither prepared for a kind
    // nor marked ready.
    run(DeviceManager::instance().addDevice(fifth));
    // The capture starts before open() so it sees the log line written by the first load.
    test::LogCapture logs;
    EntertainmentSpaceController& room = open();
    ASSERT_EQ(room.nodes().size(), 5u);
    // The node keeps 1.2 in the room; only the stored copy is clamped.
    EXPECT_DOUBLE_EQ(room.nodes()[4].position().x, 1.2);
    const DesktopRhythmLayout layout = stored();
    const auto* p = layout.placementFor(fifth->id());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->position.x, 1.0);
    EXPECT_EQ(logs.count("[EntertainmentSpaceController] Points of 02:51:5F:00:00:99 outside the room"), 1);
}

TEST_F(EntertainmentSpaceTest, ARemovedLightLeavesTheRoom)
{
    EntertainmentSpaceController& room = open();
    // Attached after open(), so only the reload caused by the removal is counted.
    QSignalSpy loaded(&room, &EntertainmentSpaceController::roomLoaded);
    const QString removed = devices[3]->id();  // the registry deletes the light
    run(DeviceManager::instance().removeDevice(devices[3]));
    ASSERT_TRUE(test::waitUntil([&] { return loaded.size() > 0; }, 10000));
    ASSERT_EQ(room.nodes().size(), 3u);
    for (const IsometricLightNode& n : room.nodes())
        EXPECT_NE(n.id(), removed);
}

TEST_F(EntertainmentSpaceTest, AStoreThatCannotBeReadLeavesTheRoomAndTheStoreAlone)
{
    test::LogCapture logs;
    // Both rows name logical channel 1 with different mixer positions, so the stored layout cannot
    // be merged.
    const QString a = R"({"version":1,"logicalChannels":[{"channelId":1,"mixerPosition":{"x":0,"y":0,"z":0}}]})";
    const QString b = R"({"version":1,"logicalChannels":[{"channelId":1,"mixerPosition":{"x":0.5,"y":0,"z":0}}]})";
    // Record fields in order: session, device, x, y, z, pose, heading, cable near, channel JSON,
    // updated-at.
    dao->replaceSessionPlacements(kSession, {{kSession, devices[0]->id(), 0, 0, 0, "upright", "xAxis", true, a, 1},
                                             {kSession, devices[1]->id(), 0, 0, 0, "upright", "xAxis", true, b, 1}});
    const auto before = rows();
    EntertainmentSpaceController& room = open();
    // When the load fails the controller shows an empty room rather than placing the lights anew,
    // and it saves nothing.
    EXPECT_TRUE(room.nodes().empty());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(logs.count("Unable to load the stored layout: Conflicting logical channel coordinates"), 1);
}

TEST_F(EntertainmentSpaceTest, WithoutAStoreTheRoomIsBuiltAndNothingIsKept)
{
    // Replaced before open() so the controller gets a repository whose every use throws
    // StateError.
    repository = std::make_shared<DesktopRhythmLayoutRepository>(
        []() -> std::shared_ptr<DesktopRhythmLayoutPersistenceRepository> {
            throw StateError(QStringLiteral("AppDatabaseBootstrap is not initialized. Call initialize() first."));
        });
    test::LogCapture logs;
    EntertainmentSpaceController& room = open();
    // The room is still built from the known lights.
    EXPECT_EQ(room.nodes().size(), 4u);
    room.selectNode(devices[0]->id());
    room.updatePositionPlanarDelta(5, 5, 420, 300);
    idle(room);
    // No saved signal, no "save failed" log and no rows: the edit is simply not kept.
    EXPECT_EQ(saves[0]->size(), 0);
    EXPECT_EQ(logs.count("save failed"), 0);
    EXPECT_TRUE(rows().empty());
}

TEST_F(EntertainmentSpaceTest, PreviewColoursReachOnlyControllableLightsInOrder)
{
    // Light 3 is put back to connecting before the room opens, so the preview must pass it over.
    setReady(devices[3], false);
    EntertainmentSpaceController& room = open();
    settle();
    // Reads a light's current xyY colours as ARGB values, or an empty list when it has none.
    const auto colours = [&](int i) {
        QList<quint32> argb;
        for (const XYYColor& c : devices[i]->xyYColors().value_or(QList<XYYColor>{}))
            argb.append(c.rgbColor().rgba());
        return argb;
    };
    // Light 3's colours before any preview. Every delivery must leave them unchanged.
    const QList<quint32> unreachable = colours(3);
    // What each light holds as each delivery ends (the lights' own replies
    // come later).
    std::vector<std::array<QList<quint32>, 4>> seen;
    // Connected after open() and settle(), so only the three deliveries caused below are recorded.
    QObject::connect(&room.previewOutput(), &LayoutPreviewOutput::delivered,
                     [&] { seen.push_back({colours(0), colours(1), colours(2), colours(3)}); });
    room.setActiveTab(1);
    room.selectNode(devices[1]->id());
    room.setActiveTab(0);
    settle();
    // One delivery for each of the three calls: the tab change, the selection and the tab change
    // back.
    ASSERT_EQ(seen.size(), 3u);
    using namespace SpatialCalibrationCalculator;
    // Height tab: the lamp's three channels fitted to its five points.
    const QList<quint32> height{sampleVerticalColor(-0.4), sampleVerticalColor(-0.4), sampleVerticalColor(0),
                                sampleVerticalColor(0), sampleVerticalColor(0.4)};
    EXPECT_EQ(seen[0][1], height);
    EXPECT_EQ(seen[0][0], height);
    // The selected lamp shows the accent; the others their place along x.
    EXPECT_EQ(seen[1][1], QList<quint32>(5, EntertainmentSpaceController::kSelectedColor));
    EXPECT_EQ(seen[1][0], height);
    // In tab 0 each unselected lamp shows one colour on all five points, sampled at its own x:
    // -0.4 for light 0 and 0.4 for light 2.
    EXPECT_EQ(seen[2][0], QList<quint32>(5, sampleHorizontalColor(-0.4)));
    EXPECT_EQ(seen[2][2], QList<quint32>(5, sampleHorizontalColor(0.4)));
    EXPECT_EQ(seen[2][1], QList<quint32>(5, EntertainmentSpaceController::kSelectedColor));
    for (const auto& delivery : seen)
        EXPECT_EQ(delivery[3], unreachable);
}

TEST_F(EntertainmentSpaceTest, TheRouteRegistersOneControllerOfEveryLight)
{
    {
        // The binding lives only inside this block. The check after the block shows the controller
        // is unregistered when the scope ends.
        RouteBindingScope scope;
        EntertainmentSpaceBinding::dependencies(scope);
        EntertainmentSpaceController* c = EntertainmentSpaceController::to();
        ASSERT_TRUE(c);
        // The route's controller has no device scope, so it covers every light.
        EXPECT_FALSE(c->scopedDeviceIds());
        EXPECT_EQ(c->spaceType(), EntertainmentSpaceType::tv);
    }
    EXPECT_EQ(EntertainmentSpaceController::to(), nullptr);
    // Lets the deferred delete of the route's controller run before the fixture's teardown.
    settle();
}

TEST(LayoutPreviewOutput, PointColoursAreFittedToTheLight)
{
    const QList<quint32> three{1, 2, 3};
    // The expected lists match taking source index floor(i * 3 / count) for point i. For five
    // points that gives 0, 0, 1, 1, 2.
    EXPECT_EQ(LayoutPreviewOutput::fitToPointCount(three, 5), (QList<quint32>{1, 1, 2, 2, 3}));
    EXPECT_EQ(LayoutPreviewOutput::fitToPointCount(three, 1), (QList<quint32>{1}));
    // Zero points still yields one colour, the same as one point.
    EXPECT_EQ(LayoutPreviewOutput::fitToPointCount(three, 0), (QList<quint32>{1}));
    EXPECT_EQ(LayoutPreviewOutput::fitToPointCount(three, 3), three);
    // Fewer points keep the first colours: index floor(i * 3 / 2) gives 0 and 1.
    EXPECT_EQ(LayoutPreviewOutput::fitToPointCount(three, 2), (QList<quint32>{1, 2}));
}

class TvStripRoom : public EntertainmentSpaceTest {
protected:
    // One TV light and one strip, in that order. The strip is placed planar.
    TvStripRoom() : EntertainmentSpaceTest({Kind::tv, Kind::strip}) {}
};

TEST_F(TvStripRoom, ATvStripOnlyShakes)
{
    EntertainmentSpaceController& room = open();
    ASSERT_EQ(room.nodes().size(), 2u);
    EXPECT_EQ(room.nodes()[0].kind(), LightDeviceKind::tvLightstrip);
    EXPECT_EQ(room.nodes()[1].kind(), LightDeviceKind::lightstrip);
    EXPECT_EQ(room.nodes()[1].mountingPose(), LayoutMountingPose::planar);
    // A TV strip is placed at (0, 0.8, 0).
    expectNear(room.nodes()[0].position(), {0, 0.8, 0});
    const auto rowsBefore = rows();
    // Counted after open(), so the first load's save is excluded.
    const int savesBefore = int(saves[0]->size());
    room.selectNode(devices[0]->id());
    for (int i = 1; i <= 3; ++i) {
        room.updatePositionPlanarDelta(30, 10, 420, 300);
        room.updateHeightZDelta(10, 300);
        // Each refused drag or height change bumps shakeTick by one, so it reaches 2 * i after i
        // rounds.
        EXPECT_EQ(room.shakeTick(), 2 * i);
    }
    idle(room);
    expectNear(room.nodes()[0].position(), {0, 0.8, 0});
    EXPECT_EQ(saves[0]->size(), savesBefore);
    // The refused edits neither queue a save nor change any row.
    EXPECT_EQ(rows(), rowsBefore);
}

// A dragged light's channels go with it, in the room and in what is
// stored: the rhythm page samples each channel's colour where it is.
TEST_F(TvStripRoom, ADraggedStripTakesItsChannelsAlong)
{
    EntertainmentSpaceController& room = open();
    const QString id = devices[1]->id();
    const IsometricLightNode before = *room.nodeById(id);
    ASSERT_TRUE(before.serviceGeometry());
    ASSERT_EQ(before.channelLocations().size(), 3u);
    room.selectNode(id);
    room.updatePositionPlanarDelta(-30, 20, 420, 300);
    room.updateHeightZDelta(-40, 300);
    const IsometricLightNode after = *room.nodeById(id);
    // The whole move, taken from the node's centre and applied to every channel and to the
    // segment.
    const Vector3D moved = after.position() - before.position();
    ASSERT_GT(moved.length(), 0.05);
    // A nonzero z part shows that the height change moves the channels too, not only the planar
    // drag.
    ASSERT_GT(std::abs(moved.z), 0.05);
    for (std::size_t i = 0; i < 3; ++i)
        expectNear(after.channelLocations()[i].position, before.channelLocations()[i].position + moved);
    expectNear(after.serviceGeometry()->start, before.serviceGeometry()->start + moved);
    EXPECT_TRUE(after.derivedChannelLine());

    idle(room);
    const DesktopRhythmLayout layout = stored();
    const auto* p = layout.placementFor(id);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->channels.size(), 3u);
    const Vector3D first = after.channelLocations()[0].position;
    // The mixer position of the first stored channel matches the moved channel, so the move
    // reached the file.
    EXPECT_NEAR(layout.mixerPositionFor(p->channels[0]).x, first.x, 1e-9);
    EXPECT_NEAR(layout.mixerPositionFor(p->channels[0]).z, first.z, 1e-9);
}

// Turned to the other heading or upright, a strip runs along its new axis,
// in the room and in what is stored (its repaired channels and segment kept
// it on the old one, so the choice changed nothing).
TEST_F(TvStripRoom, ATurnedStripRunsAlongItsNewAxis)
{
    EntertainmentSpaceController& room = open();
    const QString id = devices[1]->id();
    const Vector3D centre = room.nodeById(id)->position();
    // Which coordinates of the segment and of the channels vary.
    const auto runsAlong = [&](int axis) {
        const IsometricLightNode node = *room.nodeById(id);
        const LightSegment s = node.segmentEndpoints();
        const std::array<double, 3> span{s.end.x - s.start.x, s.end.y - s.start.y, s.end.z - s.start.z};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::abs(span[std::size_t(i)]) > 0.5, i == axis) << "segment axis " << i;
        expectNear((s.start + s.end).scale(0.5), node.position());
        const auto& channels = node.channelLocations();
        ASSERT_EQ(channels.size(), 3u);
        const Vector3D d = channels.back().position - channels.front().position;
        const std::array<double, 3> step{d.x, d.y, d.z};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::abs(step[std::size_t(i)]) > 0.5, i == axis) << "channel axis " << i;
        // Evenly spaced around the light, so the painter draws them as a line.
        expectNear(channels[1].position, node.position());
        EXPECT_TRUE(node.derivedChannelLine());
        for (const Vector3D& end : {s.start, s.end})
            EXPECT_TRUE(std::abs(end.x) <= 1 && std::abs(end.y) <= 1 && std::abs(end.z) <= 1);
    };
    // A new strip starts planar along x.
    runsAlong(0);

    // The heading turns the strip about its centre, so the position is unchanged.
    room.updatePlanarHeading(id, LayoutPlanarHeading::yAxis);
    runsAlong(1);
    expectNear(room.nodeById(id)->position(), centre);
    // Lying at the ceiling, then stood up: it comes down until it fits, its
    // channels with it.
    room.selectNode(id);
    room.updateHeightZDelta(-3000, 300);
    // Lying planar, the strip has no extent in z, so its centre can reach the ceiling at exactly
    // 1.0.
    EXPECT_DOUBLE_EQ(room.nodeById(id)->position().z, 1.0);
    // Standing up gives the strip vertical extent, so its centre is lowered below 1.0 until both
    // ends fit. x and y stay where they were.
    room.updateMountingPose(id, LayoutMountingPose::upright);
    runsAlong(2);
    EXPECT_NEAR(room.nodeById(id)->position().x, centre.x, 1e-9);
    EXPECT_NEAR(room.nodeById(id)->position().y, centre.y, 1e-9);
    EXPECT_LT(room.nodeById(id)->position().z, 1.0);

    // The same choice again leaves the strip where it is; the cable side
    // only changes its flag.
    const IsometricLightNode upright = *room.nodeById(id);
    // A pose equal to the current one is a no-op. The cable side changes only its flag, not the
    // segment or the channels.
    room.updateMountingPose(id, LayoutMountingPose::upright);
    room.updateCableNear(id, false);
    EXPECT_EQ(room.nodeById(id)->segmentEndpoints().start, upright.segmentEndpoints().start);
    EXPECT_EQ(room.nodeById(id)->channelLocations(), upright.channelLocations());

    idle(room);
    const DesktopRhythmLayout layout = stored();
    const auto* p = layout.placementFor(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mountingPose, LayoutMountingPose::upright);
    ASSERT_TRUE(p->serviceGeometry);
    // The stored segment and channels run vertically as well, so the turn reached the file.
    EXPECT_GT(std::abs(p->serviceGeometry->end.z - p->serviceGeometry->start.z), 0.5);
    EXPECT_NEAR(p->serviceGeometry->end.x, p->serviceGeometry->start.x, 1e-9);
    ASSERT_EQ(p->channels.size(), 3u);
    EXPECT_GT(std::abs(p->channels[2].mixerPosition.z - p->channels[0].mixerPosition.z), 0.5);
}

} // namespace controller_test
