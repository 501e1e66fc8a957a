// Turning layouts and capture events into renderer channels, engine fixtures
// and rhythm segments.
#include "features/rhythm/rhythm_sync_frames.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A layout under the default session id with the given placements and an empty third part.
DesktopRhythmLayout layoutOf(std::vector<LayoutDevicePlacement> placements)
{
    return DesktopRhythmLayout(QString::fromLatin1(DesktopRhythmLayout::kDefaultSessionId), std::move(placements), {});
}

// A stored channel at (x, 0.1, 0.2); only x varies, so the tests tell channels apart by x.
LayoutChannelLocation stored(const QString& id, int index, double x)
{
    return LayoutChannelLocation{id, index, {x, 0.1, 0.2}, std::nullopt};
}

// A spatial output with a fixed y of 0.3; brightness is a 0 to 1 fraction that `musicSegments`
// scales to a byte.
DesktopSpatialSegmentOutput spatial(const QString& id, int index, double b, int code, double x)
{
    DesktopSpatialSegmentOutput s;
    s.deviceId = id;
    s.segmentIndex = index;
    s.brightness = b;
    s.transitionCode = code;
    s.x = x;
    s.y = 0.3;
    return s;
}

} // namespace

TEST(RhythmSyncFrames, ChannelsComeFromStoredLocationsGeometryOrTheDefaultPoint)
{
    LayoutDevicePlacement strip{.deviceId = "S", .position = {0, 0, 0}};
    strip.serviceGeometry = LayoutServiceGeometry{"svc", {-1, 0, 0}, {1, 0, 0}, {}};
    LayoutDevicePlacement storedThree{.deviceId = "T", .position = {0.5, 0.5, 0}};
    storedThree.channels = {stored("T:c2", 2, 0.9), stored("T:c0", 0, -0.9), stored("T:c1", 1, 0.0)};
    LayoutDevicePlacement storedTwo{.deviceId = "W", .position = {0.25, -0.5, 0.5}};
    storedTwo.channels = {stored("W:a", 0, 0.1), stored("W:b", 1, 0.2)};
    const DesktopRhythmLayout layout = layoutOf({strip, storedThree, storedTwo});

    // Geometry cut into equal cells, one channel in the middle of each.
    const auto s = RhythmSyncFrames::deviceSpatialChannels("S", 4, 0, layout);
    ASSERT_EQ(s.size(), 4);
    // The geometry runs from x −1 to 1; split into 4 cells of width 0.5, their centres are −1 +
    // 0.25 = −0.75, then −0.25, 0.25 and 0.75.
    const double xs[] = {-0.75, -0.25, 0.25, 0.75};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(s[k].position.x, xs[k]);
        // Generated ids are the device id, a colon and the segment index.
        EXPECT_EQ(s[k].channelId, QStringLiteral("S:%1").arg(k));
        EXPECT_EQ(s[k].index, k);
    }
    // Stored channels in index order at their mixer points.
    const auto t = RhythmSyncFrames::deviceSpatialChannels("T", 3, 1, layout);
    ASSERT_EQ(t.size(), 3);
    // Stored out of order (c2, c0, c1), they come back sorted by index.
    EXPECT_EQ(t[0].channelId, "T:c0");
    EXPECT_EQ(t[1].channelId, "T:c1");
    EXPECT_EQ(t[2].channelId, "T:c2");
    EXPECT_DOUBLE_EQ(t[0].position.x, -0.9);
    // Two stored for three segments: generated at the anchor.
    const auto w = RhythmSyncFrames::deviceSpatialChannels("W", 3, 2, layout);
    ASSERT_EQ(w.size(), 3);
    // `w[1]` sits at the anchor, not at its stored x of 0.2, so a short stored list is not mixed
    // with generated channels.
    EXPECT_EQ(w[2].channelId, "W:2");
    EXPECT_EQ(w[1].position, (LayoutRoomPosition{0.25, -0.5, 0.5}));
    // No placement: the default point of the index.
    const auto gone = RhythmSyncFrames::deviceSpatialChannels("AB12", 1, 4, layout);
    ASSERT_EQ(gone.size(), 1);
    EXPECT_EQ(gone[0].channelId, "AB12:0");
    // With no placement, the default point is x = −0.5 + 0.5 × index, y 0.8, z 0; index 4 gives
    // 1.5.
    EXPECT_EQ(gone[0].position, (LayoutRoomPosition{1.5, 0.8, 0.0}));
}

TEST(RhythmSyncFrames, FixturesFollowGeometryAnchorOrDefaultPoint)
{
    LayoutDevicePlacement strip{.deviceId = "S", .position = {0, 0, 0}};
    strip.serviceGeometry = LayoutServiceGeometry{"svc", {-1, 0, 0}, {1, 0.5, 0}, {}};
    const DesktopRhythmLayout layout = layoutOf({strip, LayoutDevicePlacement{.deviceId = "A", .position = {0.2, 0.3, 0.4}}});
    // A strip with geometry takes its start and end from that geometry; the segment count is
    // passed through.
    const auto f = RhythmSyncFrames::fixtureFor("S", 5, 0, layout);
    EXPECT_EQ(f.segmentCount, 5);
    EXPECT_DOUBLE_EQ(f.startX, -1);
    EXPECT_DOUBLE_EQ(f.endY, 0.5);
    // Without geometry, start and end both sit at the placement's position (0.2, 0.3, 0.4).
    const auto a = RhythmSyncFrames::fixtureFor("A", 1, 1, layout);
    EXPECT_DOUBLE_EQ(a.startZ, 0.4);
    EXPECT_DOUBLE_EQ(a.endX, 0.2);
    for (int i = 0; i < 3; ++i) {
        const auto d = RhythmSyncFrames::fixtureFor("X", 3, i, layout);
        // An unplaced device gets the per-index default point for both ends: x −0.5, 0 and 0.5 for
        // indexes 0 to 2.
        EXPECT_DOUBLE_EQ(d.startX, -0.5 + 0.5 * i);
        EXPECT_DOUBLE_EQ(d.endX, d.startX);
        EXPECT_DOUBLE_EQ(d.startY, 0.8);
        EXPECT_DOUBLE_EQ(d.startZ, 0.0);
    }
}

TEST(RhythmSyncFrames, MusicSegmentsTakeTheFirstSourceThatFits)
{
    CaptureFrameStats stats;
    // With this flag false, every brightness is 0, as the last section shows.
    stats.nativeDspValid = true;
    stats.seg1Brightness = 0.2;
    stats.seg2Brightness = 1.4;   // clamped to 255
    stats.seg3Brightness = -0.3;  // clamped to 0
    // Codes are clamped to 0..255 as well: 300 becomes 255, −5 becomes 0, and 7 stays 7.
    stats.seg1TransitionCode = 300;
    stats.seg2TransitionCode = -5;
    stats.seg3TransitionCode = 7;
    stats.seg1X = 0.1;
    stats.seg2X = 0.2;
    stats.seg3X = 0.3;
    const auto event = RhythmSyncFrames::eventSegments(stats);

    // Five segments and nothing spatial: 1, 2, 3, 1, 2.
    const auto five = RhythmSyncFrames::musicSegments("L", 5, stats, event, {});
    ASSERT_EQ(five.size(), 5u);
    // 0.2 × 255 = 51; for segments beyond the third, the sources 1, 2, 3 repeat in order.
    const int bytes[] = {51, 255, 0, 51, 255};
    const int codes[] = {255, 0, 7, 255, 0};
    const double xs[] = {0.1, 0.2, 0.3, 0.1, 0.2};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(five[std::size_t(k)].brightness, bytes[k]);
        EXPECT_EQ(five[std::size_t(k)].level, codes[k]);
        EXPECT_DOUBLE_EQ(five[std::size_t(k)].color.x, xs[k]);
    }

    // Complete spatial segments of the light, by index; others' ignored.
    stats.spatialSegments = {spatial("L", 2, 0.5, 9, 0.62), spatial("M", 0, 1, 1, 0.9), spatial("L", 0, 1.0, 3, 0.60),
                             spatial("L", 1, 0.0, 4, 0.61)};
    const auto own = RhythmSyncFrames::musicSegments("L", 3, stats, event, {});
    ASSERT_EQ(own.size(), 3u);
    EXPECT_DOUBLE_EQ(own[0].color.x, 0.60);
    EXPECT_DOUBLE_EQ(own[1].color.x, 0.61);
    EXPECT_DOUBLE_EQ(own[2].color.x, 0.62);
    EXPECT_EQ(own[0].brightness, 255);
    EXPECT_EQ(own[2].brightness, 128);  // 127.5 rounds away from zero
    EXPECT_EQ(own[2].level, 9);

    // Two for a three-segment light: the engine's outputs, then the event's.
    stats.spatialSegments = {spatial("L", 0, 1, 1, 0.9), spatial("L", 1, 1, 1, 0.9)};
    // The engine's list is out of index order but covers all three segments, so it is used and
    // sorted by index.
    const QList<SpatialSegmentOutput> engine{{"L", 1, 0.1, 2, 0.41, 0.3}, {"L", 0, 0.1, 2, 0.40, 0.3},
                                             {"L", 2, 0.1, 2, 0.42, 0.3}};
    const auto fromEngine = RhythmSyncFrames::musicSegments("L", 3, stats, event, engine);
    EXPECT_DOUBLE_EQ(fromEngine[0].color.x, 0.40);
    EXPECT_DOUBLE_EQ(fromEngine[2].color.x, 0.42);
    // Only two engine outputs for three segments, so the event segments are used instead, and
    // segment 0 takes `seg1X` = 0.1.
    const auto fromEvent = RhythmSyncFrames::musicSegments("L", 3, stats, event, engine.mid(0, 2));
    EXPECT_DOUBLE_EQ(fromEvent[0].color.x, 0.1);

    // Invalid engine values: brightness 0 everywhere.
    stats.nativeDspValid = false;
    stats.spatialSegments.clear();
    // The event segments are rebuilt from the invalid stats rather than reusing `event`.
    for (const auto& seg : RhythmSyncFrames::musicSegments("L", 3, stats, RhythmSyncFrames::eventSegments(stats), {}))
        EXPECT_EQ(seg.brightness, 0);
}

TEST(RhythmSyncFrames, ByteScaling)
{
    EXPECT_EQ(RhythmSyncFrames::byteOf(1.0), 255);
    // 0.5 × 255 = 127.5 rounds up to 128; negative values and NaN give 0.
    EXPECT_EQ(RhythmSyncFrames::byteOf(0.5), 128);
    EXPECT_EQ(RhythmSyncFrames::byteOf(-0.1), 0);
    EXPECT_EQ(RhythmSyncFrames::byteOf(std::nan("")), 0);
    // Each colour becomes its red, green and blue bytes in that order.
    EXPECT_EQ(RhythmSyncFrames::rgbBytes({QColor(255, 0, 127)}), (QList<int>{255, 0, 127}));
}
