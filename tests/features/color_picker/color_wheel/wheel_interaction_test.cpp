// Drags on the wheel and what reaches the light: the two throttles on a
// driven clock, manual colour mode, the palette path and point modes.

#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/hue_cpp_picker_path_runtime.h"
#include "core/registries/scene_view_model.h"
#include "core/utils/manual_clock.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_device_writeback_coordinator.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/bezier_curves_component.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "support/async_test_support.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

namespace wheel_interaction_test {

namespace {

// The shared mapper instance, used only to build seed colours for the light and scene.
HueCppPickerMapper& mapper()
{
    return HueCppPickerMapper::instance();
}

XYYColor wheelColor(QPointF point)
{
    // The stored colour for one point: its xy, the point itself and the wheel's colour there, so a
    // hydrated light places its bubbles back on these points.
    return XYYColor::fromComponents(mapper().displayPointToXy(point), point,
                                    mapper().displayPointToDisplayColor(point, false));
}

// One colour per point, in the same order.
QList<XYYColor> wheelColors(const QList<QPointF>& points)
{
    QList<XYYColor> colors;
    for (QPointF point : points)
        colors.append(wheelColor(point));
    return colors;
}

// Per-axis closeness; the default of 1e-9 fits values computed identically, and 1e-6 is passed
// where a value goes through the controller.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

class WheelInteraction : public ::testing::Test {
protected:
    // The light starts in colour mode with five colours. Each time its colours change, the time
    // since opening is recorded, so `writes` lists every write to the light.
    WheelInteraction()
    {
        light.storeXyYColors(wheelColors(kFivePoints));
        light.setLightMode(LightMode::color);
        QObject::connect(&light, &BleDevice::xyYColorsChanged, &light,
                         [this] { writes.append(clock.monotonic() - start); });
    }

    std::unique_ptr<ColorWheelViewController> openWheel(
        PalettePresentationMode mode = PalettePresentationMode::standard)
    {
        // Builds a standard-session wheel with its default bridges, and hydrates it before any
        // timing starts.
        auto controller = std::make_unique<ColorWheelViewController>(&coordinator, mode, coordinator.standardSession());
        controller->updateSize(QSizeF(400, 500));
        controller->onInit();
        test::deliverPostedEvents({});
        // The rebuild recorder is connected only after hydration, so the hydration's own curve
        // does not count as a rebuild.
        QObject::connect(controller.get(), &ColorWheelViewController::curvesChanged, controller.get(),
                         [this] { rebuilds.append(clock.monotonic() - start); });
        // Clearing `writes` and resetting `start` here makes the hydration write disappear and
        // times count from 0 at opening.
        writes.clear();
        start = clock.monotonic();
        return controller;
    }

    // Moves the marker of `bubble` the way a user drag would, so the throttles and write-back run
    // as they would for a real gesture.
    static void drag(ColorWheelViewController& wheel, int bubble, QPointF point)
    {
        wheel.updateTeardropPosition(*wheel.teardrops().value(bubble), point);
    }

    static inline const QList<QPointF> kFivePoints{{0.5, 0.0}, {0.3, 0.5}, {-0.4, 0.4}, {-0.5, -0.3}, {0.2, -0.6}};

    // Advanced only by the tests, so every recorded time below is exact.
    ManualClock clock;
    std::chrono::milliseconds start{};
    QList<std::chrono::milliseconds> writes;   // the light's colours set, by time since the wheel opened
    QList<std::chrono::milliseconds> rebuilds; // path rebuilds (the curve replaced)
    test::TempAppDirs dirs;
    BleDevice light{1, QStringLiteral("mock-drag"), QStringLiteral("Lamp")};
    ColorPickerCoordinatorController coordinator{&light};
};

using Times = QList<std::chrono::milliseconds>;

} // namespace

// Eleven steps, 10 ms apart, move bubble 0 from x = 0.5 to 0.3. A rebuild needs 16 ms since the
// last one, so 0, 20, 40, 60, 80 and 100 pass. A write needs 48 ms since the last write, so 0, 50
// and 100 pass.
TEST_F(WheelInteraction, DragStepsRebuildThePathEvery16MsAndWriteEvery48MsPlusOnceAtRelease)
{
    auto wheel = openWheel();
    wheel->beginInteraction();
    for (int t = 0; t <= 100; t += 10) {
        drag(*wheel, 0, QPointF(0.5 - 0.002 * t, 0.1));
        clock.advance(10ms);
    }
    EXPECT_EQ(rebuilds, (Times{0ms, 20ms, 40ms, 60ms, 80ms, 100ms}));
    EXPECT_EQ(writes, (Times{0ms, 50ms, 100ms}));
    // The clock is at 110 ms after the last advance, so the release's trailing write is stamped
    // 110 ms and carries the final point (0.5 - 0.2, 0.1).
    wheel->endInteraction();
    EXPECT_EQ(writes, (Times{0ms, 50ms, 100ms, 110ms})) << "the trailing write";
    EXPECT_EQ(rebuilds.size(), 6) << "the last step's path stands";
    EXPECT_EQ(light.xyYColors()->size(), 5);
    EXPECT_EQ(light.xyYColors()->at(0).normalizedPosition(), QPointF(0.3, 0.1)) << "the final point is written";
}

TEST_F(WheelInteraction, HeldStillOrNestedTheLightIsWrittenOnlyOnTheNextMoveOrTheLastRelease)
{
    auto wheel = openWheel();
    // A single step writes twice: at the step and at release.
    wheel->beginInteraction();
    // At time 0 the step writes at once, and release writes again even though nothing changed in
    // between.
    drag(*wheel, 2, QPointF(-0.3, 0.3));
    wheel->endInteraction();
    EXPECT_EQ(writes, (Times{0ms, 0ms}));

    // A throttled step waits for the finger, however long it rests.
    clock.advance(100ms);
    writes.clear();
    wheel->beginInteraction();
    // At 100 ms the step writes, since more than 48 ms have passed. At 110 ms the step is
    // throttled, and the 500 ms pause sends nothing until the next move at 610 ms.
    drag(*wheel, 2, QPointF(-0.31, 0.3));
    clock.advance(10ms);
    drag(*wheel, 2, QPointF(-0.32, 0.3));
    clock.advance(500ms);
    EXPECT_EQ(writes, (Times{100ms}));
    drag(*wheel, 2, QPointF(-0.33, 0.3));
    EXPECT_EQ(writes, (Times{100ms, 610ms}));

    // A nested interaction flushes nothing; the outermost end does.
    wheel->beginInteraction();
    clock.advance(10ms);
    drag(*wheel, 2, QPointF(-0.34, 0.3));
    wheel->endInteraction();
    EXPECT_EQ(wheel->interactionDepth(), 1);
    EXPECT_EQ(writes.size(), 2);
    wheel->endInteraction();
    EXPECT_EQ(writes, (Times{100ms, 610ms, 620ms}));
    EXPECT_EQ(light.xyYColors()->at(2).normalizedPosition(), QPointF(-0.34, 0.3));
}

TEST_F(WheelInteraction, ColourModeIsForcedOncePerDragAndTheSceneLeftAtItsEnd)
{
    using Decision = ColorWheelLiveWritebackDecision;
    // The coordinator's table on its own.
    struct Case {
        const char* name;
        bool colorMode, sceneBound, alreadyForced, interacting;
        Decision decision;
        bool unbound;
    };
    // Each row gives the light's state and the expected decision. The light ends in colour mode
    // only when the decision forces it, and loses its scene only in the row for a write outside a
    // drag.
    const Case cases[] = {
        {"colour mode, no scene", true, false, false, true, {false, false, false, false}, false},
        {"temperature mode, first write of a drag", false, false, false, true, {true, false, false, true}, false},
        {"scene, first write of a drag", true, true, false, true, {true, true, true, false}, false},
        {"scene, later write of the drag", false, true, true, true, {false, false, true, true}, false},
        {"scene, write outside a drag", false, true, true, false, {true, false, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BleDevice lamp(1, QStringLiteral("mock-mode"), QStringLiteral("Lamp"));
        SceneViewModel scene(SceneModel({.id = 140, .name = QStringLiteral("S"), .type = SceneType::gradient}));
        lamp.setLightMode(c.colorMode ? LightMode::color : LightMode::temperature);
        if (c.sceneBound)
            lamp.setSceneViewModel(&scene);
        EXPECT_EQ(ColorWheelDeviceWritebackCoordinator::ensureManualColorMode(lamp, c.alreadyForced, c.interacting),
                  c.decision);
        EXPECT_EQ(lamp.lightMode(),
                  c.decision.forceColorMode ? LightMode::color
                                            : (c.colorMode ? LightMode::color : LightMode::temperature));
        EXPECT_EQ(lamp.sceneViewModel() == nullptr, !c.sceneBound || c.unbound);
        lamp.setSceneViewModel(nullptr);
    }

    // A light in colour mode without a scene is never switched.
    auto wheel = openWheel();
    QSignalSpy modeChanges(&light, &BleDevice::lightModeChanged);
    wheel->beginInteraction();
    drag(*wheel, 0, QPointF(0.4, 0.0));
    wheel->endInteraction();
    EXPECT_EQ(modeChanges.count(), 0);

    // A scene-bound light enters colour mode at the first write but keeps
    // its scene until release; leaving it then does not reload the wheel.
    SceneViewModel scene(SceneModel({.id = 141, .name = QStringLiteral("Dusk"),
                                     .colorDataList = {wheelColor({0.1, 0.6}).colorData()}, .type = SceneType::gradient}));
    light.setLightMode(LightMode::preScene);
    light.setSceneViewModel(&scene);
    QSignalSpy reloads(coordinator.standardSession(), &PaletteSessionVM::lifecycleChanged);
    // The first write of the drag, at 100 ms, forces colour mode but keeps the scene bound until
    // release.
    wheel->beginInteraction();
    clock.advance(100ms);
    drag(*wheel, 4, QPointF(0.1, -0.5));
    EXPECT_EQ(light.lightMode(), LightMode::color);
    EXPECT_EQ(light.sceneViewModel(), &scene);
    clock.advance(10ms);
    drag(*wheel, 4, QPointF(0.1, -0.55));
    wheel->endInteraction();
    // Release unbinds the scene without any lifecycle change, and bubble 4 stays where it was
    // dropped.
    EXPECT_EQ(light.sceneViewModel(), nullptr);
    EXPECT_EQ(reloads.count(), 0);
    expectNear(wheel->displayValues()[4].normalizedPoint, QPointF(0.1, -0.55), 1e-6);
    // Only that one reload was void: the next change of the light reloads.
    light.setDeviceInfo(DeviceInfo{.colorPoints = 8});
    EXPECT_EQ(reloads.count(), 2);
}

TEST_F(WheelInteraction, AWriteOutsideADragLeavesTheSceneAtOnceAndReloadsWhatWasWritten)
{
    // The light's own colours differ from its scene's; the wheel shows the scene.
    QList<XyyColorData> sceneColors;
    for (QPointF point : QList<QPointF>{{0.0, 0.7}, {0.6, 0.2}, {-0.6, 0.1}, {0.2, 0.3}, {-0.2, -0.7}})
        sceneColors.append(wheelColor(point).colorData());
    SceneViewModel scene(SceneModel({.id = 142, .name = QStringLiteral("Dawn"), .colorDataList = sceneColors,
                                     .type = SceneType::gradient}));
    light.setSceneViewModel(&scene);
    auto wheel = openWheel();
    const QList<PaletteDisplayValue> shown = wheel->displayValues();
    QSignalSpy reloads(coordinator.standardSession(), &PaletteSessionVM::lifecycleChanged);

    // A write outside any drag: the scene is dropped at once, the wheel reloads from the light,
    // and the light gets exactly the colours that were on show.
    wheel->setXyYColors();
    EXPECT_EQ(light.sceneViewModel(), nullptr);
    EXPECT_EQ(reloads.count(), 2) << "reloaded from the light";
    ASSERT_EQ(writes.size(), 1);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(light.xyYColors()->at(i).rgbColor(), shown[i].displayColor);
        EXPECT_EQ(wheel->displayValues()[i].displayColor, shown[i].displayColor) << "the palette just written";
    }
}

TEST_F(WheelInteraction, OneColourLightMovesAllFiveSlotsAndDrawsNoCurve)
{
    // Reporting one colour point makes a one-marker wheel with no curve.
    light.setDeviceInfo(DeviceInfo{.colorPoints = 1});
    auto wheel = openWheel();
    EXPECT_TRUE(wheel->curves().isEmpty());
    wheel->beginInteraction();
    drag(*wheel, 0, QPointF(-0.2, 0.6));
    wheel->endInteraction();
    EXPECT_TRUE(wheel->curves().isEmpty());
    ASSERT_EQ(light.xyYColors()->size(), 5);
    // Dragging the single marker writes the same xy to all five slots.
    for (const XYYColor& color : *light.xyYColors())
        EXPECT_EQ(color.toCieXY(), light.xyYColors()->at(0).toCieXY());
}

TEST_F(WheelInteraction, PathPutsSlotsOneAndThreeOnItsMidpointsInTheWheelsColours)
{
    auto wheel = openWheel();
    wheel->beginInteraction();
    drag(*wheel, 0, QPointF(0.7, 0.0));
    const QList<QPointF> control{wheel->displayValues()[0].normalizedPoint, wheel->displayValues()[2].normalizedPoint,
                                 wheel->displayValues()[4].normalizedPoint};
    // Rebuilds the expected path from the three marker points. Slots 1 and 3 must sit on its
    // gradient points, drawn in the wheel's colour there and tagged as path-built.
    const HueCppPickerPathResult path = HueCppPickerPathRuntime::instance().build(5, control, 3);
    for (int slot : {1, 3}) {
        SCOPED_TRACE(slot);
        expectNear(wheel->displayValues()[slot].normalizedPoint, path.gradientPoints[slot], 1e-6);
        EXPECT_EQ(wheel->displayValues()[slot].displayColor,
                  mapper().displayPointToDisplayColor(wheel->displayValues()[slot].normalizedPoint, false));
        EXPECT_EQ(wheel->deviceColors()[slot].source(), ColorPointSource::pathRebuild);
    }
    expectNear(wheel->displayValues()[0].normalizedPoint, QPointF(0.7, 0.0), 1e-6);
    ASSERT_EQ(wheel->curves().size(), 1);
    EXPECT_EQ(wheel->curves()[0].points, path.curvePoints);
    wheel->endInteraction();
}

TEST_F(WheelInteraction, AMergeOfTwoOntoZeroTakesItsColourAndWritesOnce)
{
    auto wheel = openWheel();
    TeardropComponent& zero = *wheel->teardrops()[0];
    TeardropComponent& two = *wheel->teardrops()[2];
    // Merges bubble 2 into 0. The signature lists each marker as index, state and members,
    // separated by "|".
    wheel->commitMerge(two, zero);
    EXPECT_EQ(wheel->topology(), ColorWheelBubbleTopology({{0, {0, 2}}, {4, {4}}}));
    EXPECT_EQ(ColorWheelViewController::teardropTopologySignature(wheel->teardrops()),
              QStringLiteral("0:main:2|2:merged:|4:none:"));
    // Only the curve update after the merge writes to the light, once, with slot 2 at 0's point
    // and xy.
    wheel->updateBezierCurves();
    EXPECT_EQ(writes.size(), 1);
    expectNear(wheel->displayValues()[2].normalizedPoint, wheel->displayValues()[0].normalizedPoint, 1e-6);
    EXPECT_EQ(light.xyYColors()->at(2).toCieXY(), light.xyYColors()->at(0).toCieXY());

    // Dragging the main bubble moves its member with it.
    wheel->beginInteraction();
    // A member follows its main bubble: dragging 0 to (0.2, 0.2) moves 2 there too.
    drag(*wheel, 0, QPointF(0.2, 0.2));
    wheel->endInteraction();
    expectNear(wheel->displayValues()[2].normalizedPoint, QPointF(0.2, 0.2), 1e-6);
}

TEST_F(WheelInteraction, AStepThatMeetsAMissingSessionIsAbandonedAndItsDeferredWorkKept)
{
    auto wheel = openWheel(PalettePresentationMode::automatic);
    wheel->beginInteraction();
    drag(*wheel, 0, QPointF(0.4, 0.1));
    clock.advance(10ms);
    // The second step comes 10 ms after the first write, so its write is deferred to release.
    drag(*wheel, 0, QPointF(0.4, 0.12)); // write deferred

    // The light turns to a gradient scene mid-drag: the wheel's colours now
    // need a special session this standard palette never built.
    SceneViewModel scene(SceneModel({.id = 143, .name = QStringLiteral("G"),
                                     .colorDataList = {wheelColor({0.1, 0.6}).colorData(),
                                                       wheelColor({-0.3, 0.1}).colorData()},
                                     .type = SceneType::gradient}));
    light.setSceneViewModel(&scene);
    light.setLightMode(LightMode::preScene);
    test::LogCapture log;
    clock.advance(100ms);
    // The step at 110 ms needs a special session the standard wheel does not have. It is logged
    // and dropped without a write, and without throwing.
    EXPECT_NO_THROW(drag(*wheel, 0, QPointF(0.5, 0.2)));
    EXPECT_TRUE(log.contains(QStringLiteral("[ColorVC] Missing special palette session for point->color")));
    EXPECT_EQ(writes.size(), 1);
    // The write deferred at 10 ms is still sent at release.
    EXPECT_NO_THROW(wheel->endInteraction());
    EXPECT_EQ(writes.size(), 2) << "the deferred trailing write still goes out";
}

TEST_F(WheelInteraction, ScatterAndBracketModesRebuildTheMarkersAndAreSavedPerLight)
{
    auto wheel = openWheel();
    // The user places bubble 0 near bubble 2's colour.
    wheel->beginInteraction();
    // Bubble 0 is placed at (-0.3, 0.35), about 0.11 from bubble 2 at (-0.4, 0.4), which is
    // roughly 21 px on a radius of 188.
    drag(*wheel, 0, QPointF(-0.3, 0.35));
    wheel->endInteraction();
    const QPointF dragged = wheel->displayValues()[0].normalizedPoint;
    writes.clear();

    // The same mode again: nothing saved, nothing sent.
    wheel->setPointMode(ColorWheelPointMode::bracket);
    EXPECT_FALSE(QSettings().contains(devicePointModeKey(light.id())));
    EXPECT_TRUE(writes.isEmpty());

    QSignalSpy generation(wheel.get(), &ColorWheelViewController::teardropGenerationChanged);
    // Switching to scatter saves the mode, rebuilds five unmerged markers once, drops the curve
    // and writes once. The dragged bubble 0 keeps its point.
    wheel->setPointMode(ColorWheelPointMode::scatter);
    EXPECT_EQ(QSettings().value(devicePointModeKey(light.id())).toString(), QStringLiteral("scatter"));
    EXPECT_EQ(wheel->teardrops().keys(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(generation.count(), 1);
    EXPECT_EQ(ColorWheelViewController::teardropTopologySignature(wheel->teardrops()),
              QStringLiteral("0:none:|1:none:|2:none:|3:none:|4:none:"));
    EXPECT_TRUE(wheel->curves().isEmpty());
    EXPECT_EQ(writes.size(), 1);
    expectNear(wheel->displayValues()[0].normalizedPoint, dragged);
    const double m = ColorWheelViewController::scatterMinimumDistance(wheel->wheelRadius());
    // The path-placed slots 1 and 3 are pushed more than half the scatter minimum distance away
    // from every other slot.
    for (int moved : {1, 3}) {
        for (int other = 0; other < 5; ++other) {
            if (other == moved)
                continue;
            const QPointF d = wheel->displayValues()[moved].normalizedPoint
                - wheel->displayValues()[other].normalizedPoint;
            EXPECT_GT(std::hypot(d.x(), d.y()), 0.5 * m) << moved << " spread from " << other;
        }
    }

    // Back to bracket: three markers, 1 and 3 on the path, and 0 and 2
    // (within 30 px) merged.
    wheel->setPointMode(ColorWheelPointMode::bracket);
    EXPECT_EQ(QSettings().value(devicePointModeKey(light.id())).toString(), QStringLiteral("bracket"));
    EXPECT_EQ(wheel->teardrops().keys(), (QList<int>{0, 2, 4}));
    EXPECT_EQ(ColorWheelViewController::teardropTopologySignature(wheel->teardrops()),
              QStringLiteral("0:main:2|2:merged:|4:none:"));
    EXPECT_EQ(wheel->curves().size(), 1);
    EXPECT_EQ(writes.size(), 2);
}

TEST_F(WheelInteraction, ARehydrationKeepsMarkersOfTheSameGroupingAndLeavesASplitFirst)
{
    auto wheel = openWheel();
    const QMap<int, TeardropComponent*> before = wheel->teardrops();
    wheel->switchToPreviewMode();
    // These small shifts keep the same grouping, so the reload keeps the same marker objects and
    // generation 1, and only recolours them.
    light.storeXyYColors(wheelColors({{0.45, 0.05}, {0.3, 0.5}, {-0.35, 0.45}, {-0.5, -0.3}, {0.25, -0.6}}));
    light.setDeviceInfo(DeviceInfo{.colorPoints = 8}); // reloads
    EXPECT_EQ(wheel->teardropGeneration(), 1);
    EXPECT_EQ(wheel->teardrops(), before);
    EXPECT_EQ(before[0]->state(), TeardropState::circle) << "preview shows circles";
    EXPECT_EQ(before[0]->displayValue().displayColor, light.xyYColors()->at(0).rgbColor());

    // A reload with another grouping replaces the markers, leaving a split
    // open on the old ones first.
    wheel->switchToEditMode();
    // A split is open while the light gets colours that put 2 about 0.02 (about 4 px) from 0. The
    // reload goes back to edit mode and rebuilds the markers as generation 2, with 0 and 2 merged.
    wheel->switchToSplittingMode(0);
    light.storeXyYColors(wheelColors({{0.45, 0.05}, {0.3, 0.5}, {0.47, 0.05}, {-0.5, -0.3}, {0.25, -0.6}}));
    light.setDeviceInfo(DeviceInfo{.colorPoints = 9});
    EXPECT_EQ(wheel->mode(), ColorWheelMode::edit);
    EXPECT_EQ(wheel->teardropGeneration(), 2);
    EXPECT_EQ(ColorWheelViewController::teardropTopologySignature(wheel->teardrops()),
              QStringLiteral("0:main:2|2:merged:|4:none:"));
}

TEST_F(WheelInteraction, AnUnwritableSettingsFileIsLoggedAndTheModeStillChanges)
{
    auto wheel = openWheel();
    // The settings file's place is taken by a folder: nothing can be written there.
    const QString file = QSettings().fileName();
    // Replacing the settings file with a folder of the same name makes the save fail. The failure
    // is logged, but the mode, the five markers and the single write still happen.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    test::LogCapture log;
    wheel->setPointMode(ColorWheelPointMode::scatter);
    EXPECT_TRUE(log.contains(QStringLiteral("[ColorWheel] failed to save point mode: ")));
    EXPECT_EQ(wheel->pointMode(), ColorWheelPointMode::scatter);
    EXPECT_EQ(wheel->teardrops().size(), 5);
    EXPECT_EQ(writes.size(), 1);
}

TEST_F(WheelInteraction, TheCurveIsDrawnOnlyInEditModeAndNeverInScatterMode)
{
    auto wheel = openWheel();
    BezierCurvesComponent curves;
    curves.setController(wheel.get());
    // Paints the curve layer onto a white 420×500 image and reports whether any pixel differs from
    // a blank one.
    auto drawn = [&] {
        QImage image(420, 500, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        curves.paint(&painter);
        painter.end();
        QImage blank(image.size(), image.format());
        blank.fill(Qt::white);
        return image != blank;
    };
    ASSERT_EQ(wheel->curves().size(), 1);
    EXPECT_TRUE(drawn());
    wheel->switchToPreviewMode();
    EXPECT_FALSE(drawn());
    wheel->switchToSplittingMode(0);
    EXPECT_FALSE(drawn());
    wheel->switchToEditMode();
    EXPECT_TRUE(drawn());
    // Even back in edit mode, scatter mode leaves the curve layer blank.
    wheel->setPointMode(ColorWheelPointMode::scatter);
    EXPECT_FALSE(drawn());
}

} // namespace wheel_interaction_test
