/*
 * Tests how DesktopRhythmLayout and its parts validate and look up data. Room and mixer
 * coordinates must lie in the closed cube from -1 to 1. The tests cover per-placement rules, the
 * constructor's InvalidArgumentError with its message and argument name, lookup order with the
 * mixer-position fallback, and pose and heading names. Most tests are tables whose cases each
 * change one thing in a valid helper value.
 */
#include "database_test_support.h"

#include "core/database/desktop_rhythm_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

namespace {

// A valid placement with only an id and an in-range position; the tables copy it and break one
// rule at a time.
LayoutDevicePlacement placement(const QString& id)
{
    return LayoutDevicePlacement{.deviceId = id, .position = {0.1, -0.2, 0.3}};
}

// A channel at the middle of the mixer cube; logical, when given, is the logical channel id that
// mixerPositionFor may resolve.
LayoutChannelLocation channel(const QString& id, int index, std::optional<int> logical = std::nullopt)
{
    return LayoutChannelLocation{.channelId = id, .channelIndex = index, .mixerPosition = {0.5, 0.5, 0.5},
                                 .logicalChannelId = logical};
}

// Builds a layout and returns the message of the InvalidArgumentError it throws, also storing the
// error's argument name when asked. An empty result means construction succeeded; any other
// exception type is not caught and fails the test.
QString buildError(std::vector<LayoutDevicePlacement> placements, std::vector<LayoutLogicalChannel> channels,
                   QString* argumentName = nullptr)
{
    try {
        DesktopRhythmLayout layout("desktop-rhythm-default", std::move(placements), std::move(channels));
    } catch (const InvalidArgumentError& error) {
        if (argumentName)
            *argumentName = error.name();
        return error.message();
    }
    return {};
}

} // namespace

TEST(DesktopRhythmLayout, PositionsMustBeFiniteInsideTheUnitCube)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Bounds are inclusive: exactly 1.0 and -1.0 pass, 1.0000001 and -1.0000001 fail, and NaN and
    // both infinities fail. Each value is tried on x, y and z in turn with the other two at 0.
    const struct {
        double value;
        bool valid;
    } cases[] = {{1.0, true}, {-1.0, true}, {0.0, true}, {1.0000001, false}, {-1.0000001, false},
                 {std::nan(""), false}, {inf, false}, {-inf, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ((LayoutRoomPosition{c.value, 0, 0}.isValid()), c.valid);
        EXPECT_EQ((LayoutRoomPosition{0, c.value, 0}.isValid()), c.valid);
        EXPECT_EQ((LayoutRoomPosition{0, 0, c.value}.isValid()), c.valid);
    }
}

TEST(DesktopRhythmLayout, PlacementValidity)
{
    // Copies the baseline placement and applies one change, so each failing case differs from a
    // valid placement in a single way.
    const auto with = [](auto change) {
        LayoutDevicePlacement p = placement("light");
        change(p);
        return p;
    };
    // A valid geometry; its segments are start and length pairs, as the negative-start and
    // zero-length cases below show by breaking one field each.
    const LayoutServiceGeometry geometry{.serviceId = "svc", .start = {-1, 0, 0}, .end = {1, 0, 0},
                                         .physicalSegments = {{0, 10}, {10, 5}}};
    const struct {
        const char* name;
        LayoutDevicePlacement placement;
        bool valid;
    } cases[] = {
        {"id and position only", placement("light"), true},
        {"geometry and channels", with([&](auto& p) {
             p.serviceGeometry = geometry;
             p.channels = {channel("c0", 0), channel("c1", 1, 4)};
         }),
         true},
        {"geometry without service id", with([&](auto& p) {
             p.serviceGeometry = geometry;
             p.serviceGeometry->serviceId.clear();
         }),
         true},
        {"empty device id", placement(""), false},
        {"position outside", with([](auto& p) { p.position.z = 1.5; }), false},
        {"geometry end outside", with([&](auto& p) {
             p.serviceGeometry = geometry;
             p.serviceGeometry->end.x = std::nan("");
         }),
         false},
        {"segment with negative start", with([&](auto& p) {
             p.serviceGeometry = geometry;
             p.serviceGeometry->physicalSegments.push_back({-1, 3});
         }),
         false},
        {"segment of length 0", with([&](auto& p) {
             p.serviceGeometry = geometry;
             p.serviceGeometry->physicalSegments.push_back({3, 0});
         }),
         false},
        {"channel without id", with([](auto& p) { p.channels = {channel("", 0)}; }), false},
        {"channel with negative index", with([](auto& p) { p.channels = {channel("c", -1)}; }), false},
        {"channel mixer position outside", with([](auto& p) {
             p.channels = {channel("c", 0)};
             p.channels[0].mixerPosition.y = -2;
         }),
         false},
        {"repeated channel id", with([](auto& p) { p.channels = {channel("c", 0), channel("c", 1)}; }), false},
        {"repeated channel index", with([](auto& p) { p.channels = {channel("a", 2), channel("b", 2)}; }), false},
    };
    // Channel ids and channel indexes are each checked for repeats within one placement, while a
    // channel's logical id, 4 here, needs no matching logical channel for the placement to be
    // valid.
    for (const auto& c : cases)
        EXPECT_EQ(c.placement.isValid(), c.valid) << c.name;
}

TEST(DesktopRhythmLayout, BuildingRejectsInvalidDataWithItsMessage)
{
    // A valid logical channel: id 1 at the mixer origin with one member, service "svc" index 0.
    // logical() makes variants of it that break one rule.
    const LayoutLogicalChannel good{.channelId = 1, .mixerPosition = {0, 0, 0}, .members = {{"svc", 0}}};
    const auto logical = [&](auto change) {
        LayoutLogicalChannel c = good;
        change(c);
        return c;
    };
    // The messages are compared as exact text, so rewording the layout's errors fails this test.
    // Duplicate placements get their own message, distinct from an invalid one.
    const QString badPlacement = "Each placement must have a device id and valid room coordinates.";
    const QString duplicate = "Only one placement is allowed for each device in a session.";
    const QString badChannel = "Logical channel ids must be unique with valid mixer coordinates.";
    const struct {
        const char* name;
        std::vector<LayoutDevicePlacement> placements;
        std::vector<LayoutLogicalChannel> channels;
        QString message;
        QString argument;
    } cases[] = {
        {"empty", {}, {}, {}, {}},
        {"valid", {placement("a"), placement("b")}, {good}, {}, {}},
        {"invalid placement", {placement("a"), placement("")}, {}, badPlacement, "placements"},
        {"same light twice", {placement("a"), placement("a")}, {}, duplicate, "placements"},
        {"repeated logical id", {}, {good, good}, badChannel, "logicalChannels"},
        {"negative logical id", {}, {logical([](auto& c) { c.channelId = -1; })}, badChannel, "logicalChannels"},
        {"logical position outside", {}, {logical([](auto& c) { c.mixerPosition.x = 3; })}, badChannel,
         "logicalChannels"},
        {"member without service", {}, {logical([](auto& c) { c.members.push_back({"", 1}); })}, badChannel,
         "logicalChannels"},
        {"member with negative index", {}, {logical([](auto& c) { c.members.push_back({"svc", -1}); })}, badChannel,
         "logicalChannels"},
    };
    for (const auto& c : cases) {
        QString argument;
        // An accepted case expects an empty message and argument name; a rejected one names the
        // argument at fault, "placements" or "logicalChannels".
        EXPECT_EQ(buildError(c.placements, c.channels, &argument), c.message) << c.name;
        EXPECT_EQ(argument, c.argument) << c.name;
    }
}

TEST(DesktopRhythmLayout, LookupsKeepTheGivenOrderAndFallBackToTheChannelsOwnPosition)
{
    const LayoutLogicalChannel group{.channelId = 3, .mixerPosition = {-0.5, 0.25, 1}, .members = {{"svc", 0}}};
    // Placements are given out of alphabetical order, so the check below shows the layout keeps
    // the given order rather than sorting by device id.
    const DesktopRhythmLayout layout("desktop-rhythm-default", {placement("z"), placement("a"), placement("m")},
                                     {group});
    std::vector<QString> order;
    for (const auto& p : layout.placements())
        order.push_back(p.deviceId);
    EXPECT_EQ(order, (std::vector<QString>{"z", "a", "m"}));
    ASSERT_NE(layout.placementFor("a"), nullptr);
    EXPECT_EQ(*layout.placementFor("a"), placement("a"));
    EXPECT_EQ(layout.placementFor("missing"), nullptr);
    EXPECT_EQ(layout.logicalChannels(), std::vector<LayoutLogicalChannel>{group});

    // mixerPositionFor uses the channel's own position when it has no logical id, the logical
    // channel's position when the id matches one (3 gives -0.5, 0.25, 1), and the channel's own
    // position again when the id matches none (7).
    const LayoutChannelLocation own = channel("c", 0);
    EXPECT_EQ(layout.mixerPositionFor(own), own.mixerPosition);
    EXPECT_EQ(layout.mixerPositionFor(channel("c", 0, 3)), group.mixerPosition);
    EXPECT_EQ(layout.mixerPositionFor(channel("c", 0, 7)), own.mixerPosition);
}

TEST(DesktopRhythmLayout, PoseAndHeadingAreStoredByName)
{
    // Names are exact, case-sensitive strings: parsing "Upright" or an empty name yields nullopt
    // rather than falling back to a value.
    EXPECT_EQ(layoutMountingPoseName(LayoutMountingPose::planar), "planar");
    EXPECT_EQ(layoutMountingPoseName(LayoutMountingPose::upright), "upright");
    EXPECT_EQ(layoutPlanarHeadingName(LayoutPlanarHeading::xAxis), "xAxis");
    EXPECT_EQ(layoutPlanarHeadingName(LayoutPlanarHeading::yAxis), "yAxis");
    EXPECT_EQ(layoutMountingPoseFromName("upright"), LayoutMountingPose::upright);
    EXPECT_EQ(layoutPlanarHeadingFromName("yAxis"), LayoutPlanarHeading::yAxis);
    EXPECT_EQ(layoutMountingPoseFromName("Upright"), std::nullopt);
    EXPECT_EQ(layoutPlanarHeadingFromName(""), std::nullopt);
}
