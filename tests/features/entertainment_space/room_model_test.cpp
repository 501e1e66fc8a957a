// The room's placement rules with the worked values of the room model.
#include "features/entertainment_space/models/entertainment_room_model.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

namespace room_model_test {

namespace {

// Tolerance for positions built by arithmetic such as 0.4 − 0.8 / 6, which are not exact in
// binary.
constexpr double kEps = 1e-9;

// Compares one component at a time so a failure names the axis, tagged with the case text.
void expectNear(const Vector3D& actual, const Vector3D& expected, const std::string& what = {})
{
    EXPECT_NEAR(actual.x, expected.x, kEps) << what;
    EXPECT_NEAR(actual.y, expected.y, kEps) << what;
    EXPECT_NEAR(actual.z, expected.z, kEps) << what;
}

IsometricLightNode::Fields fields(LightDeviceKind kind, Vector3D position = {}, int segments = 0)
{
    IsometricLightNode::Fields f;
    // The id "AB12" becomes the prefix of every channel id the node generates ("AB12:0", "AB12:1",
    // …), which the checks below rely on.
    f.device = {QStringLiteral("AB12"), QStringLiteral("Strip"), segments, 0};
    f.kind = kind;
    f.position = position;
    return f;
}

IsometricLightNode node(LightDeviceKind kind, Vector3D position = {}, int segments = 0)
{
    return IsometricLightNode(fields(kind, position, segments));
}

std::vector<SpatialLightChannel> channelsAt(const std::vector<Vector3D>& points)
{
    std::vector<SpatialLightChannel> channels;
    // Stored channels follow the same "AB12:i" scheme and index as the generated defaults, with no
    // logical channel id, so only their positions differ from defaults.
    for (int i = 0; i < int(points.size()); ++i)
        channels.push_back({QStringLiteral("AB12"), QStringLiteral("AB12:%1").arg(i), i, points[i], std::nullopt});
    return channels;
}

}  // namespace

TEST(RoomModel, DefaultChannelsFollowTheCableSideAndTheSegmentCount)
{
    struct Case {
        const char* what;
        LightDeviceKind kind;
        LayoutMountingPose pose;
        LayoutPlanarHeading heading;
        bool cableNear;
        int segments;
        std::optional<LightSegment> geometry;
        std::vector<Vector3D> expected;
    };
    // Without stored geometry, defaults sit at −0.4, 0 and 0.4 on the heading's axis, in reverse
    // order when the cable is far. Upright strips and any floor lamp use z instead. With a stored
    // segment, each of n cells gets its centre: for a segment of length 1 and 5 cells that is (i +
    // 0.5)/5 = 0.1 … 0.9, on the segment's x even though the heading says y, and not reversed
    // although the cable is far. A TV strip gets seven points spaced 0.8/6 apart.
    const Case cases[] = {
        {"strip along x, cable near", LightDeviceKind::lightstrip, LayoutMountingPose::planar, LayoutPlanarHeading::xAxis, true, 0,
         std::nullopt, {{-0.4, 0, 0}, {0, 0, 0}, {0.4, 0, 0}}},
        {"strip along x, cable far", LightDeviceKind::lightstrip, LayoutMountingPose::planar, LayoutPlanarHeading::xAxis, false, 0,
         std::nullopt, {{0.4, 0, 0}, {0, 0, 0}, {-0.4, 0, 0}}},
        {"strip along y", LightDeviceKind::lightstrip, LayoutMountingPose::planar, LayoutPlanarHeading::yAxis, true, 0,
         std::nullopt, {{0, -0.4, 0}, {0, 0, 0}, {0, 0.4, 0}}},
        {"upright strip", LightDeviceKind::lightstrip, LayoutMountingPose::upright, LayoutPlanarHeading::xAxis, true, 0,
         std::nullopt, {{0, 0, -0.4}, {0, 0, 0}, {0, 0, 0.4}}},
        {"floor lamp stands whatever its pose", LightDeviceKind::floorLamp, LayoutMountingPose::planar,
         LayoutPlanarHeading::xAxis, true, 0, std::nullopt, {{0, 0, -0.4}, {0, 0, 0}, {0, 0, 0.4}}},
        {"five cells of the stored segment", LightDeviceKind::lightstrip, LayoutMountingPose::planar,
         LayoutPlanarHeading::yAxis, false, 5, LightSegment{{0, 0, 0}, {1, 0, 0}},
         {{0.1, 0, 0}, {0.3, 0, 0}, {0.5, 0, 0}, {0.7, 0, 0}, {0.9, 0, 0}}},
        {"one segment at the position", LightDeviceKind::lightstrip, LayoutMountingPose::planar, LayoutPlanarHeading::xAxis,
         true, 1, std::nullopt, {{0, 0, 0}}},
        {"TV strip: seven", LightDeviceKind::tvLightstrip, LayoutMountingPose::planar, LayoutPlanarHeading::xAxis, true, 0,
         std::nullopt, {{-0.4, 0, 0}, {-0.4 + 0.8 / 6, 0, 0}, {-0.4 + 1.6 / 6, 0, 0}, {0, 0, 0}, {0.4 - 1.6 / 6, 0, 0},
                        {0.4 - 0.8 / 6, 0, 0}, {0.4, 0, 0}}},
    };
    for (const Case& c : cases) {
        auto f = fields(c.kind, {}, c.segments);
        f.mountingPose = c.pose;
        f.planarHeading = c.heading;
        f.isCableNear = c.cableNear;
        f.serviceGeometry = c.geometry;
        const auto channels = IsometricLightNode(f).generateDefaultChannels();
        // A count mismatch would make the indexed loop below read past the expected positions, so
        // it stops the case here.
        ASSERT_EQ(channels.size(), c.expected.size()) << c.what;
        for (int i = 0; i < int(channels.size()); ++i) {
            expectNear(channels[i].position, c.expected[i], c.what);
            EXPECT_EQ(channels[i].index, i);
            EXPECT_EQ(channels[i].channelId, QStringLiteral("AB12:%1").arg(i));
            EXPECT_FALSE(channels[i].logicalChannelId);
        }
    }
    // Without stored channels a light reports one, at its position.
    const auto lone = node(LightDeviceKind::lightstrip, {0.2, 0.1, 0}).channels();
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].channelId, QStringLiteral("AB12:0"));
    expectNear(lone[0].position, {0.2, 0.1, 0});
}

TEST(RoomModel, ChannelLinesAndSegmentEnds)
{
    struct Case {
        const char* what;
        std::vector<Vector3D> channels;
        bool line;
        LightSegment segment;
    };
    // A channel line needs at least three collinear, evenly spaced channels, and its segment
    // reaches half a spacing past each end: spacing 0.2 with ends ±0.2 gives ±0.3. Any rejected
    // layout falls back to the default channels at ±0.4, spacing 0.4, hence ±0.6. In the third
    // case the spacings are 0.1 and 0.10011, so the allowed difference is below 0.00011.
    const Case cases[] = {
        {"even line: half a cell beyond the ends", {{-0.2, 0, 0}, {0, 0, 0}, {0.2, 0, 0}}, true, {{-0.3, 0, 0}, {0.3, 0, 0}}},
        {"uneven spacing: default channels instead", {{-0.2, 0, 0}, {0, 0, 0}, {0.3, 0, 0}}, false, {{-0.6, 0, 0}, {0.6, 0, 0}}},
        {"spacing differs by just over the limit", {{0, 0, 0}, {0.1, 0, 0}, {0.20011, 0, 0}}, false, {{-0.6, 0, 0}, {0.6, 0, 0}}},
        {"bent", {{-0.2, 0, 0}, {0, 0, 0}, {0, 0.2, 0}}, false, {{-0.6, 0, 0}, {0.6, 0, 0}}},
        {"collapsed", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false, {{-0.6, 0, 0}, {0.6, 0, 0}}},
        {"two channels only", {{-0.2, 0, 0}, {0.2, 0, 0}}, false, {{-0.6, 0, 0}, {0.6, 0, 0}}},
    };
    for (const Case& c : cases) {
        auto f = fields(LightDeviceKind::lightstrip);
        f.channelLocations = channelsAt(c.channels);
        const IsometricLightNode n(f);
        EXPECT_EQ(n.derivedChannelLine().has_value(), c.line) << c.what;
        const LightSegment s = n.segmentEndpoints();
        expectNear(s.start, c.segment.start, c.what);
        expectNear(s.end, c.segment.end, c.what);
    }
    // One segment: a single point.
    const LightSegment point = node(LightDeviceKind::lightstrip, {0.1, 0.2, 0.3}, 1).segmentEndpoints();
    expectNear(point.start, {0.1, 0.2, 0.3});
    expectNear(point.end, {0.1, 0.2, 0.3});
    // Stored geometry wins.
    auto f = fields(LightDeviceKind::lightstrip);
    f.serviceGeometry = LightSegment{{0, 0, 0}, {0.5, 0, 0}};
    // Stored service geometry is returned unchanged, overriding both the channels and the
    // defaults.
    EXPECT_EQ(IsometricLightNode(f).segmentEndpoints(), *f.serviceGeometry);
}

TEST(RoomModel, PlacementClampsAndSnapsToOneWall)
{
    // A strip along x with default channels: half extents (0.6, 0, 0), so x
    // stays within [-0.4, 0.4] and y, z within [-1, 1].
    const IsometricLightNode strip = node(LightDeviceKind::lightstrip);
    struct Case {
        const char* what;
        Vector3D requested;
        Vector3D expected;
    };
    // Last case: x = −0.37 is 0.03 from its clamp limit −0.4, and z = 0.98 is 0.02 from the wall
    // at 1. Only the nearer wall snaps, so x is left as asked.
    const Case cases[] = {
        {"inside, far from walls", {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}},
        {"pushed through the x wall", {5, 0.2, 0.3}, {0.4, 0.2, 0.3}},
        {"0.03 from x, 0.02 from z: only z", {-0.37, 0.1, 0.98}, {-0.37, 0.1, 1.0}},
    };
    for (const Case& c : cases) {
        const PlacementResult placed = strip.constrainTo(c.requested);
        ASSERT_TRUE(placed.node) << c.what;
        expectNear(placed.node->position(), c.expected, c.what);
    }
    // The snap distance itself, on walls where it is exact.
    const Vector3D lo{0, 0, 0}, hi{1, 1, 1};
    // The snap distance is inclusive: 0.035 from the wall snaps and 0.0351 does not. A point far
    // from every wall is returned as given.
    EXPECT_EQ(snapNearestWall({0.035, 0.5, 0.5}, lo, hi), (Vector3D{0, 0.5, 0.5}));
    EXPECT_EQ(snapNearestWall({0.0351, 0.5, 0.5}, lo, hi), (Vector3D{0.0351, 0.5, 0.5}));
    EXPECT_EQ(snapNearestWall({0.5, 0.5, 0.5}, lo, hi), (Vector3D{0.5, 0.5, 0.5}));
    // Ties: the lower axis, then its minimum wall.
    EXPECT_EQ(snapNearestWall({0.02, 0.5, 0.02}, lo, hi), (Vector3D{0, 0.5, 0.02}));
    EXPECT_EQ(snapNearestWall({0.5, 0.02, 0.02}, lo, hi), (Vector3D{0.5, 0, 0.02}));
    // In a box only 0.02 wide, x is 0.01 from both walls, and the tie goes to the minimum wall,
    // 0.49.
    EXPECT_EQ(snapNearestWall({0.5, 0.5, 0.5}, {0.49, 0, 0}, {0.51, 1, 1}), (Vector3D{0.49, 0.5, 0.5}));

    // A non-finite request yields no node rather than a clamped one.
    EXPECT_FALSE(strip.constrainTo(Vector3D{NAN, 0, 0}).node);
    EXPECT_FALSE(strip.constrainTo(Vector3D{0, INFINITY, 0}).node);
    // Without a request the node's own position is constrained.
    EXPECT_NEAR(node(LightDeviceKind::lightstrip, {0.9, 0, 0}).constrainTo().node->position().x, 0.4, kEps);

    // Stored channels reaching beyond the room: it does not fit.
    auto wide = fields(LightDeviceKind::lightstrip);
    wide.channelLocations = channelsAt({{-0.9, 0, 0}, {0, 0, 0}, {1.05, 0, 0}});
    // Failure shows as an empty node, not as a clamped one, even for a request at the origin.
    EXPECT_FALSE(IsometricLightNode(wide).constrainTo(Vector3D{}).node);
    // An unnamed light is not placed.
    auto unnamed = fields(LightDeviceKind::lightstrip);
    unnamed.device.id.clear();
    // A cleared device id is enough for placement to fail.
    EXPECT_FALSE(IsometricLightNode(unnamed).constrainTo(Vector3D{}).node);

    // The TV strip stays at its anchor, whatever is asked.
    for (const Vector3D& asked : {Vector3D{0.3, -0.5, 0.2}, Vector3D{NAN, 0, 0}}) {
        const PlacementResult tv = node(LightDeviceKind::tvLightstrip, {0.1, 0.1, 0.1}).constrainTo(asked);
        ASSERT_TRUE(tv.node);
        // Unlike other lights, a non-finite request still succeeds here, because the request is
        // ignored and the anchor (0, 0.8, 0) is used.
        EXPECT_EQ(tv.node->position(), (Vector3D{0, 0.8, 0}));
    }
}

TEST(RoomModel, FloorLampProfile)
{
    auto f = fields(LightDeviceKind::floorLamp, {0.2, -0.3, 0.5});
    const IsometricLightNode lamp = IsometricLightNode(f).withHueF2PhysicalProfile();
    // The profile keeps x and y but not the stored z. The segment runs from −0.53996 up to 1.0,
    // and the position is its midpoint: (−0.53996 + 1.0) / 2 = 0.23002.
    expectNear(lamp.position(), {0.2, -0.3, 0.23002});
    ASSERT_TRUE(lamp.serviceGeometry());
    expectNear(lamp.serviceGeometry()->start, {0.2, -0.3, -0.53996});
    expectNear(lamp.serviceGeometry()->end, {0.2, -0.3, 1.0});
    EXPECT_EQ(lamp.physicalSegments(), IsometricLightNode::floorLampSections());
    EXPECT_TRUE(lamp.hasHueF2PhysicalProfile());
    // Applied once; the centre of stored geometry is used.
    EXPECT_EQ(lamp.withHueF2PhysicalProfile(), lamp);
    f.serviceGeometry = LightSegment{{0, 0, -0.4}, {0, 0, 0.2}};
    // With stored geometry from −0.4 to 0.2, the position becomes that geometry's centre, −0.1,
    // while the segment length is still forced to 1.53996.
    const IsometricLightNode fromGeometry = IsometricLightNode(f).withHueF2PhysicalProfile();
    expectNear(fromGeometry.position(), {0, 0, -0.1});
    EXPECT_NEAR(fromGeometry.serviceGeometry()->length(), 1.53996, 1e-12);
    // Other kinds are left alone.
    const IsometricLightNode strip = node(LightDeviceKind::lightstrip, {0, 0, 0.5});
    EXPECT_EQ(strip.withHueF2PhysicalProfile(), strip);
    // A profile needs the exact sections.
    auto wrongSections = fields(LightDeviceKind::floorLamp);
    wrongSections.serviceGeometry = lamp.serviceGeometry();
    // The same geometry with sections other than floorLampSections() is not the profile.
    wrongSections.physicalSegments = {{0, 3}, {3, 4}};
    EXPECT_FALSE(IsometricLightNode(wrongSections).hasHueF2PhysicalProfile());
}

TEST(RoomModel, CopiesMoveSegmentsAndChannels)
{
    const Vector3D delta{0.1, 0, 0};
    // No geometry: stored channels move along.
    auto f = fields(LightDeviceKind::lightstrip);
    f.channelLocations = channelsAt({{-0.2, 0, 0}, {0, 0, 0}, {0.2, 0, 0}});
    // f is at the origin, so moving to delta shifts by delta, and stored channels shift by the
    // same amount.
    const IsometricLightNode moved = IsometricLightNode(f).copyWith({.position = delta});
    for (int i = 0; i < 3; ++i)
        expectNear(moved.channelLocations()[i].position, f.channelLocations[i].position + delta);
    // Geometry: it moves, and the stored channels with it.
    f.serviceGeometry = LightSegment{{-0.3, 0, 0}, {0.3, 0, 0}};
    const IsometricLightNode withGeometry = IsometricLightNode(f).copyWith({.position = delta});
    // Geometry ±0.3 shifted by 0.1 on x gives −0.2 to 0.4.
    expectNear(withGeometry.serviceGeometry()->start, {-0.2, 0, 0});
    expectNear(withGeometry.serviceGeometry()->end, {0.4, 0, 0});
    for (int i = 0; i < 3; ++i)
        expectNear(withGeometry.channelLocations()[i].position, f.channelLocations[i].position + delta);
    // Given as they are, they stay.
    EXPECT_EQ(IsometricLightNode(f).copyWith({.position = delta, .channelLocations = f.channelLocations}).channelLocations(),
              f.channelLocations);
    // No stored channels: defaults around the new position, in the old
    // segment's cells when there is one.
    const IsometricLightNode bare = node(LightDeviceKind::lightstrip).copyWith({.position = delta});
    // With neither channels nor geometry, defaults are laid around the new position: 0.1 − 0.4 =
    // −0.3.
    expectNear(bare.channelLocations().front().position, {-0.3, 0, 0});
    auto g = fields(LightDeviceKind::lightstrip);
    g.serviceGeometry = LightSegment{{-0.3, 0, 0}, {0.3, 0, 0}};
    const IsometricLightNode cells = IsometricLightNode(g).copyWith({.position = delta});
    // With geometry, the first default is −0.2, the first cell centre of the 0.6-long segment
    // [−0.3, 0.3] split into three cells of 0.2.
    expectNear(cells.channelLocations().front().position, {-0.2, 0, 0});
    // A new pose lays the defaults out on its axis, ignoring the geometry.
    const IsometricLightNode upright = IsometricLightNode(g).copyWith({.mountingPose = LayoutMountingPose::upright});
    expectNear(upright.channelLocations().front().position, {0, 0, -0.4});
    expectNear(upright.channelLocations().back().position, {0, 0, 0.4});
    // Changing the pose alone keeps the kind.
    EXPECT_EQ(upright.kind(), LightDeviceKind::lightstrip);
}

TEST(RoomModel, RequiredChannelsAndLengths)
{
    struct Case {
        LightDeviceKind kind;
        int segments;
        int strip;
        int required;
        double length;
    };
    // The table pins each kind's channel count and physical length. A TV strip needs 7 and is 1.5
    // long. A light strip's length follows its strip total length while it needs 3. A floor lamp
    // has the profile's length 1.53996. A desk lamp needs as many channels as it has segments. All
    // four count as multi-channel.
    for (const Case& c : {Case{LightDeviceKind::tvLightstrip, 0, 0, 7, 1.5}, Case{LightDeviceKind::lightstrip, 0, 60, 3, 7.5},
                          Case{LightDeviceKind::floorLamp, 0, 5, 3, 1.53996}, Case{LightDeviceKind::deskLamp, 5, 0, 5, 1.08}}) {
        auto f = fields(c.kind, {}, c.segments);
        f.device.stripTotalLength = c.strip;
        const IsometricLightNode n(f);
        EXPECT_EQ(n.requiredChannelCount(), c.required);
        EXPECT_DOUBLE_EQ(n.physicalLengthMeters(), c.length);
        EXPECT_TRUE(n.isMultiChannel());
    }
    auto f = fields(LightDeviceKind::lightstrip);
    f.channelLocations = IsometricLightNode(f).generateDefaultChannels();
    // Required locations need as many channels as required, each with an id of the device's
    // "id:index" form. A foreign id or a missing channel fails.
    EXPECT_TRUE(IsometricLightNode(f).hasRequiredChannelLocations());
    f.channelLocations[1].channelId = QStringLiteral("other:1");
    EXPECT_FALSE(IsometricLightNode(f).hasRequiredChannelLocations());
    f.channelLocations.pop_back();
    EXPECT_FALSE(IsometricLightNode(f).hasRequiredChannelLocations());
}

} // namespace room_model_test
