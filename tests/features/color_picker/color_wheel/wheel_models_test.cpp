// The wheel's value types: interaction state, bubble grouping, palette
// snapshots, the scatter layout's arithmetic and the picker frame.

#include "core/ble/ble_device.h"
#include "core/registries/scene_view_model.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/models/color_wheel_bubble_topology.h"
#include "features/color_picker/color_wheel/models/color_wheel_palette_snapshot.h"
#include "features/color_picker/color_wheel/models/color_wheel_state_machine.h"
#include "features/color_picker/layout/color_picker_frame_layout.h"
#include "support/error_of.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace quorvel;
using test::errorOf;

namespace {

using Topology = ColorWheelBubbleTopology;
using Group = ControlBubbleGroup;

// Builds a test colour from a chromaticity and an ARGB value; the second point is the same for
// every colour, so test colours differ only in xy and display colour.
XYYColor color(double x, double y, QRgb rgb)
{
    return XYYColor::fromComponents(QPointF(x, y), QPointF(0.1, 0.1), QColor::fromRgb(rgb));
}

} // namespace

// One machine is driven through a fixed sequence of events, so each row's expected state depends
// on all the rows before it.
TEST(ColorWheelStateMachine, OnlyModeChangesNotifyAndEachEventKeepsTheOtherIndices)
{
    using Mode = ColorWheelInteractionMode;
    // A row gives the event, whether `changed` must fire exactly once, and the full state
    // afterwards; rows with a null `logLine` leave the log unchecked rather than requiring it to
    // be empty.
    struct Step {
        const char* name;
        std::function<void(ColorWheelStateMachine&)> event;
        bool notifies;
        Mode mode;
        std::optional<int> dragging, candidate, splitting;
        const char* logLine; // nullptr: none
    };
    // One machine walks through every event; each row is the state after it.
    const Step steps[] = {
        {"drag start", [](auto& m) { m.onDragStart(2); }, false, Mode::edit, 2, {}, {},
         "[ColorWheelFSM] onDragStart bubble=2 mode=edit"},
        {"candidate", [](auto& m) { m.onMergeCandidate(2, 4); }, false, Mode::edit, 2, 4, {},
         "[ColorWheelFSM] onMergeCandidate dragged=2 target=4 mode=edit"},
        {"commit keeps the drag", [](auto& m) { m.onMergeCommit(2, 4); }, false, Mode::edit, 2, {}, {},
         "[ColorWheelFSM] onMergeCommit dragged=2 target=4 mode=edit"},
        {"edit in edit", [](auto& m) { m.enterEditMode(); }, true, Mode::edit, 2, {}, {}, nullptr},
        {"split enter keeps the drag", [](auto& m) { m.onSplitEnter(0); }, true, Mode::splitting, 2, {}, 0,
         "[ColorWheelFSM] onSplitEnter bubble=0 mode=splitting"},
        {"candidate while splitting", [](auto& m) { m.onMergeCandidate(2, 0); }, false, Mode::splitting, 2, 0, 0,
         nullptr},
        {"preview clears split and candidate", [](auto& m) { m.enterPreviewMode(); }, true, Mode::preview, 2, {}, {},
         nullptr},
        {"preview again", [](auto& m) { m.enterPreviewMode(); }, true, Mode::preview, 2, {}, {}, nullptr},
        {"drag end", [](auto& m) { m.onDragEnd(2); }, false, Mode::preview, {}, {}, {},
         "[ColorWheelFSM] onDragEnd bubble=2 mode=preview"},
        {"split exit", [](auto& m) { m.onSplitExit(); }, true, Mode::edit, {}, {}, {},
         "[ColorWheelFSM] onSplitExit mode=edit"},
    };

    // The machine must start at a default-constructed session state, which the first row builds
    // on.
    ColorWheelStateMachine machine;
    EXPECT_EQ(machine.state(), ColorWheelInteractionSessionState{});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A fresh spy and log capture per row make the count and the log lines cover only that
        // row's event.
        QSignalSpy changed(&machine, &ColorWheelStateMachine::changed);
        test::LogCapture log;
        step.event(machine);
        EXPECT_EQ(changed.count(), step.notifies ? 1 : 0);
        EXPECT_EQ(machine.state().mode, step.mode);
        EXPECT_EQ(machine.state().draggingBubbleIndex, step.dragging);
        EXPECT_EQ(machine.state().mergeCandidateBubbleIndex, step.candidate);
        EXPECT_EQ(machine.state().splittingBubbleIndex, step.splitting);
        if (step.logLine) {
            // The captured log must be exactly this one line, so an event that logs must not emit
            // any extra lines.
            EXPECT_EQ(log.lines, QStringList{QString::fromLatin1(step.logLine)});
        }
    }
}

// Each case fixes positions for some bubble indices and a distance threshold, then compares the
// grouping that `fromPositions` returns with a whole expected topology.
TEST(ColorWheelBubbleTopology, FromPositionsGroupsControlBubblesWithinTheThreshold)
{
    struct Case {
        const char* name;
        QMap<int, QPointF> positions;
        double threshold;
        Topology expected;
    };
    // In the first case (0.3, 0.4) is exactly 0.5 from the origin, so a distance equal to the
    // threshold joins. In the chained case 0 and 4 are 0.16 apart, beyond 0.1, yet end in one
    // group through bubble 2, so grouping is transitive. In the last case bubble 1 sits on bubble
    // 0, yet the result is the default topology, so odd indices are ignored.
    const Case cases[] = {
        {"exactly at the threshold joins", {{0, {0.0, 0.0}}, {2, {0.3, 0.4}}, {4, {-0.9, 0.0}}}, 0.5,
         Topology({Group(0, {0, 2}), Group(4, {4})})},
        {"0 and 4 close, 2 far", {{0, {0.5, 0.5}}, {2, {-0.5, -0.5}}, {4, {0.51, 0.5}}}, 0.1,
         Topology({Group(0, {0, 4}), Group(2, {2})})},
        {"chained pairs give one group", {{0, {0.0, 0.0}}, {2, {0.08, 0.0}}, {4, {0.16, 0.0}}}, 0.1,
         Topology({Group(0, {0, 2, 4})})},
        {"threshold 0 joins equal positions only", {{0, {0.2, 0.2}}, {2, {0.2, 0.2}}, {4, {0.2, 0.2000001}}}, 0.0,
         Topology({Group(0, {0, 2}), Group(4, {4})})},
        {"a bubble without a position stays single", {{2, {0.0, 0.0}}, {4, {0.0, 0.0}}}, 0.1,
         Topology({Group(0, {0}), Group(2, {2, 4})})},
        {"only the control bubbles count", {{0, {0.0, 0.0}}, {1, {0.0, 0.0}}, {2, {1.0, 0.0}}}, 0.1,
         Topology::default5Point()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Topology::fromPositions(c.positions, c.threshold), c.expected);
    }

    // An empty map still raises, so the threshold is checked before any grouping; `errorOf`
    // returns the thrown message.
    EXPECT_EQ(errorOf([] { Topology::fromPositions({}, -0.01); }),
              "Invalid argument (overlapThreshold): must be non-negative: -0.01");
}

// The expected results show three rules. Merging moves the dragged bubble's whole group into the
// target's group under the target's main. A merge inside one group, with an unknown bubble, or one
// that would yield four members returns the topology unchanged. Splitting a group's main promotes
// the next member to main of the rest.
TEST(ColorWheelBubbleTopology, MergeKeepsTheTargetsMainAndSplitTakesOneBubbleOut)
{
    const Topology pair({Group(0, {0, 2}), Group(4, {4})});
    const Topology all({Group(0, {0, 2, 4})});
    struct Case {
        const char* name;
        std::function<Topology()> operation;
        Topology expected;
    };
    const Case cases[] = {
        {"main of a pair onto a single", [&] { return pair.mergeGroups(0, 4); }, Topology({Group(4, {0, 2, 4})})},
        {"member of a pair onto a single", [&] { return pair.mergeGroups(2, 4); }, Topology({Group(4, {0, 2, 4})})},
        {"single onto a pair", [&] { return pair.mergeGroups(4, 2); }, Topology({Group(0, {0, 2, 4})})},
        {"same group", [&] { return pair.mergeGroups(0, 2); }, pair},
        {"bubble in no group", [&] { return pair.mergeGroups(1, 4); }, pair},
        {"two pairs would make four",
         [] { return Topology({Group(0, {0, 2}), Group(4, {4, 6})}).mergeGroups(0, 4); },
         Topology({Group(0, {0, 2}), Group(4, {4, 6})})},
        {"split the main", [&] { return all.splitMember(0); }, Topology({Group(0, {0}), Group(2, {2, 4})})},
        {"split the last", [&] { return all.splitMember(4); }, Topology({Group(0, {0, 2}), Group(4, {4})})},
        {"split the middle", [&] { return all.splitMember(2); }, Topology({Group(0, {0, 4}), Group(2, {2})})},
        {"split a single", [&] { return pair.splitMember(4); }, pair},
        {"split an unknown bubble", [&] { return pair.splitMember(3); }, pair},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest evaluates the streamed message only on failure, so the second call runs only to
        // print the actual topology.
        EXPECT_EQ(c.operation(), c.expected) << c.operation().toString().toStdString();
    }
    // Groups are printed in order, separated by " | ", with members joined by commas.
    EXPECT_EQ(pair.toString(), QStringLiteral("Topology(Group(main: 0, members: 0,2) | Group(main: 4, members: 4))"));
}

// A snapshot always has five entries. It comes from the light's stored colours unless a non-empty
// scene is attached, and is padded by repeating the last colour.
TEST(ColorWheelPaletteSnapshot, PadsTheLightsOrTheScenesColoursToFive)
{
    const DeviceColorValue fallback = ColorWheelViewController::defaultDeviceColor();
    const XYYColor a = color(0.6, 0.3, 0xFFFF2000);
    const XYYColor b = color(0.2, 0.6, 0xFF10E020);

    BleDevice light(1, QStringLiteral("mock-snapshot"), QStringLiteral("Lamp"));
    // With two stored colours, entries 2 to 4 repeat b. That applies both to the xy values and to
    // the preferred display colours checked below.
    light.storeXyYColors(QList<XYYColor>{a, b});
    ColorWheelPaletteSnapshot snapshot = ColorWheelPaletteSnapshotService::buildSnapshot(fallback, light);
    EXPECT_EQ(snapshot.sourceKind, ColorWheelPaletteSourceKind::device);
    EXPECT_EQ(snapshot.cacheKey, QStringLiteral("device:mock-snapshot"));
    const QList<QPointF> expectedXy{{0.6, 0.3}, {0.2, 0.6}, {0.2, 0.6}, {0.2, 0.6}, {0.2, 0.6}};
    ASSERT_EQ(snapshot.deviceColors.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(snapshot.deviceColors[i].xy(), expectedXy[i]) << i;
        EXPECT_EQ(snapshot.deviceColors[i].source(), ColorPointSource::device);
        EXPECT_EQ(snapshot.preferredDisplayColors[i], i == 0 ? a.rgbColor() : b.rgbColor()) << i;
    }

    // With no stored colours, all five entries share xy (0.2, 0.2), carry no normalized point and
    // display as opaque black.
    light.storeXyYColors(std::nullopt);
    snapshot = ColorWheelPaletteSnapshotService::buildSnapshot(fallback, light);
    ASSERT_EQ(snapshot.deviceColors.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(snapshot.deviceColors[i].xy(), QPointF(0.2, 0.2));
        EXPECT_FALSE(snapshot.deviceColors[i].normalizedPoint());
        EXPECT_EQ(snapshot.preferredDisplayColors[i], QColor::fromRgbF(0, 0, 0, 1));
    }

    // A scene of seven colours gives its first five in display order; an
    // empty scene falls back to the light.
    QList<XyyColorData> seven;
    for (int i = 0; i < 7; ++i)
        seven.append(XyyColorData(0.1 + 0.05 * i, 0.3, 0xFF000000 + i, 0.0, 0.0));
    // The reversed colour order puts index 6 first, so display order is the reverse of storage
    // order.
    SceneViewModel scene(SceneModel({.id = 120, .name = QStringLiteral("Dusk"), .colorDataList = seven,
                                     .colorOrder = QList<int>{6, 5, 4, 3, 2, 1, 0}, .type = SceneType::gradient}));
    // The light keeps a colour of its own, which shows that a non-empty scene takes precedence.
    // The cache key then switches from the device identifier to the scene name.
    light.storeXyYColors(QList<XYYColor>{a});
    light.setSceneViewModel(&scene);
    snapshot = ColorWheelPaletteSnapshotService::buildSnapshot(fallback, light);
    EXPECT_EQ(snapshot.sourceKind, ColorWheelPaletteSourceKind::scene);
    EXPECT_EQ(snapshot.cacheKey, QStringLiteral("scene:Dusk"));
    for (int i = 0; i < 5; ++i) {
        // Entry i is scene colour 6 − i. For example, entry 0 has x = 0.4 and entry 4 has x = 0.2.
        // Colours 1 and 0 fall beyond the five and are dropped.
        EXPECT_NEAR(snapshot.deviceColors[i].xy().x(), 0.1 + 0.05 * (6 - i), 1e-12) << i;
        EXPECT_EQ(snapshot.deviceColors[i].source(), ColorPointSource::scene);
        EXPECT_EQ(snapshot.preferredDisplayColors[i].rgba(), 0xFF000000u + (6 - i)) << i;
    }

    // A scene with no colours does not count. The snapshot falls back to the light's single
    // colour, which padding repeats up to entry 4.
    SceneViewModel empty(SceneModel({.id = 121, .name = QStringLiteral("Empty"), .type = SceneType::gradient}));
    light.setSceneViewModel(&empty);
    snapshot = ColorWheelPaletteSnapshotService::buildSnapshot(fallback, light);
    EXPECT_EQ(snapshot.sourceKind, ColorWheelPaletteSourceKind::device);
    EXPECT_EQ(snapshot.deviceColors[4].xy(), a.toCieXY());
    // The scenes are locals declared after the light and are destroyed before it. Detaching leaves
    // the light holding no pointer to them.
    light.setSceneViewModel(nullptr);
}

// The expected distances are tabulated per wheel radius. A radius of 0 still yields a positive
// distance.
TEST(ScatterLayout, MinimumDistanceFollowsTheWheelsSize)
{
    const std::pair<double, double> cases[] = {{150.0, 0.3}, {50.0, 0.45}, {2500.0, 0.02}, {0.0, 0.16}};
    for (const auto& [radius, expected] : cases)
        EXPECT_DOUBLE_EQ(ColorWheelViewController::scatterMinimumDistance(radius), expected) << radius;
}

TEST(ScatterLayout, SeparationPushesOnlyPointsThatWereNotPlaced)
{
    using C = ColorWheelViewController;
    // Two engine points on the same spot spread along π/5 and stop once apart.
    QList<QPointF> points{{0.5, 0.0}, {0.5, 0.0}, {-0.5, 0.0}, {0.0, 0.5}, {0.0, -0.5}};
    // With no point flagged as placed, both coincident points move. Each is pushed 0.165 in
    // opposite directions along π/5, which leaves them 0.33 apart, 10 % above the 0.3 minimum.
    C::separateRecoveredScatterPoints(QList<bool>(5, false), points, 0.3);
    const double dx = 0.165 * std::cos(std::numbers::pi / 5);
    const double dy = 0.165 * std::sin(std::numbers::pi / 5);
    EXPECT_NEAR(points[0].x(), 0.5 - dx, 1e-12);
    EXPECT_NEAR(points[0].y(), -dy, 1e-12);
    EXPECT_NEAR(points[1].x(), 0.5 + dx, 1e-12);
    EXPECT_NEAR(points[1].y(), dy, 1e-12);
    EXPECT_NEAR(std::hypot(points[1].x() - points[0].x(), points[1].y() - points[0].y()), 0.33, 1e-12);

    // A placed point never moves; its neighbour takes the whole push, and
    // two placed points stay however close.
    points = {{0.2, 0.0}, {0.25, 0.0}, {-0.5, 0.0}, {-0.48, 0.0}};
    // Point 1 is only 0.05 from placed point 0, so it alone takes the whole push and ends more
    // than 0.1 further right. Points 2 and 3 are 0.02 apart but both placed, so neither moves.
    C::separateRecoveredScatterPoints({true, false, true, true}, points, 0.3);
    EXPECT_EQ(points[0], QPointF(0.2, 0.0));
    EXPECT_GT(points[1].x(), 0.25 + 0.1);
    EXPECT_EQ(points[2], QPointF(-0.5, 0.0));
    EXPECT_EQ(points[3], QPointF(-0.48, 0.0));

    // Points pushed beyond 0.96 are pulled onto it; eight passes at most,
    // even when a pair is still too close.
    points = {{0.95, 0.0}, {0.95, 0.0}};
    // The unplaced twin at radius 0.95 is pushed outward and then clamped to radius 0.96.
    C::separateRecoveredScatterPoints({true, false}, points, 0.45);
    EXPECT_NEAR(std::hypot(points[1].x(), points[1].y()), 0.96, 1e-12);
    // Each pass closes 55 % of the remaining gap: after the eighth the
    // layout stops, still short of the minimum distance.
    QList<QPointF> creeping{{0.0, 0.0}, {0.01, 0.0}};
    C::separateRecoveredScatterPoints({true, false}, creeping, 0.3);
    // The gap starts 0.29 short of 0.3, and each pass leaves 0.45 of the shortfall. After eight
    // passes, 0.29·0.45⁸ ≈ 0.00049 remains, so x ≈ 0.29951.
    EXPECT_NEAR(creeping[1].x(), 0.3 - 0.29 * std::pow(0.45, 8), 1e-12);
}

// Each colour carries a persisted normalized point. The merge keeps it or substitutes the native
// point at the same index.
TEST(ScatterLayout, APointJustOutsideTheDiscStillCountsAsPlaced)
{
    const QList<QPointF> native{{0.1, 0.1}, {0.9, 0.0}, {0.0, -0.9}};
    const QList<DeviceColorValue> colors{
        DeviceColorValue::fromCieXY({0.3, 0.3}, ColorPointSource::device, std::nullopt, QPointF(1.0000005, 0.0)),
        DeviceColorValue::fromCieXY({0.3, 0.3}, ColorPointSource::device, std::nullopt, QPointF(-1.00001, 0.0)),
        DeviceColorValue::fromCieXY({0.3, 0.3}, ColorPointSource::device, std::nullopt,
                                    QPointF(std::nan(""), 0.0)),
    };
    // Radius 1.0000005 is within the accepted tolerance and is kept. Radius 1.00001 is not, and a
    // NaN coordinate is rejected too; both fall back to the native points.
    const QList<QPointF> points = ColorWheelViewController::mergeScatterPersistedAndRecoveredPoints(colors, native, 0.02);
    EXPECT_EQ(points, (QList<QPointF>{{1.0000005, 0.0}, {0.9, 0.0}, {0.0, -0.9}}));
}

TEST(ColorPickerFrame, SquareBelowTheMarkerHeightCentredWithMargins)
{
    // For 400×500, the 12-pixel side margins leave a 376 square. Its top is offset by 57.32.
    const QRectF frame = calculateColorPickerFrame(QSizeF(400, 500));
    EXPECT_DOUBLE_EQ(frame.left(), 12.0);
    EXPECT_DOUBLE_EQ(frame.top(), 57.32);
    EXPECT_DOUBLE_EQ(frame.width(), 376.0);
    EXPECT_DOUBLE_EQ(frame.height(), 376.0);
    // When the height minus 57.32 is smaller than the width minus margins, the height decides the
    // side: 200 − 57.32 = 142.68.
    EXPECT_DOUBLE_EQ(calculateColorPickerFrame(QSizeF(400, 200)).width(), 200 - 57.32) << "height-bound";
    // When 57 is less than the 57.32 offset, the side clamps to 0 instead of going negative. The
    // empty frame is still centred horizontally at 20 / 2 = 10.
    EXPECT_DOUBLE_EQ(calculateColorPickerFrame(QSizeF(20, 57)).width(), 0.0);
    EXPECT_DOUBLE_EQ(calculateColorPickerFrame(QSizeF(20, 57)).left(), 10.0);
}
