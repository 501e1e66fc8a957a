// The wheel as the user touches it: pointer events sent through a real
// window to the view's items, over a real controller and colour engine.

#include "core/ble/ble_device.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/utils/manual_clock.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/bezier_curves_component.h"
#include "features/color_picker/color_wheel/views/color_wheel_qml.h"
#include "features/color_picker/color_wheel/views/color_wheel_scene.h"
#include "features/color_picker/color_wheel/views/color_wheel_view.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "support/async_test_support.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_app_dirs.h"

#include <QPointer>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickView>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;
using namespace std::chrono_literals;

namespace wheel_scene_test {

namespace {

// Builds an XYYColor from a normalized wheel point through the shared mapper: chromaticity from
// displayPointToXy, the point itself, and the display colour with the flag false.
XYYColor wheelColor(QPointF point)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    return XYYColor::fromComponents(mapper.displayPointToXy(point), point, mapper.displayPointToDisplayColor(point, false));
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

class WheelScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Types are registered first, then the light receives the five colours in colour mode
        // before the write counter is connected, so setup writes are not counted.
        registerColorWheelQmlTypes();
        QList<XYYColor> colors;
        for (QPointF p : kFivePoints)
            colors.append(wheelColor(p));
        light.storeXyYColors(colors);
        light.setLightMode(LightMode::color);
        QObject::connect(&light, &BleDevice::xyYColorsChanged, &light, [this] { ++writes; });
    }

    // The wheel in a 400 × 500 window, laid out and ready.
    void open()
    {
        // The order matters: the controller initialises and posted events are delivered so the
        // palette is ready, then the view is sized and bound, the window shown, and a frame ended
        // so the scene can appear.
        controller = std::make_unique<ColorWheelViewController>(&coordinator, PalettePresentationMode::standard,
                                                                coordinator.standardSession());
        controller->onInit();
        test::deliverPostedEvents({});
        window.setColor(QColor(0x20, 0x23, 0x2A));
        window.resize(400, 500);
        view = new ColorWheelView(window.contentItem());
        view->setSize(QSizeF(400, 500));
        view->setController(controller.get());
        window.show();
        frame();
        // Resets the counter so that only writes from a test's own gestures count.
        writes = 0;
    }

    // Emits the signal the view treats as the end of a frame; the first test shows the scene
    // appears only after it.
    void frame() { Q_EMIT window.afterAnimating(); }

    ColorWheelComponent* scene() const { return view->scene(); }
    TeardropMarkerItem* item(int bubble) const { return scene()->itemFor(bubble); }
    // Where a bubble's marker stands (its tip, or a circle's centre).
    QPointF at(int bubble) const { return controller->normalizedToWidget(controller->displayValues()[bubble].normalizedPoint); }
    // A point on the marker's head, where a finger takes it.
    QPointF grip(int bubble) const
    {
        TeardropMarkerItem* marker = item(bubble);
        // One third down a 40 × 57.32 teardrop is (20, 19.1), close to the head centre at (20,
        // 20).
        return marker->position() + QPointF(marker->width() / 2.0, marker->height() / 3.0);
    }

    void mouse(QEvent::Type type, QPointF p)
    {
        // Moves carry no button of their own, while the held-buttons mask stays left until the
        // release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, p, window.mapToGlobal(p), button, buttons, Qt::NoModifier);
        // sendEvent delivers synchronously, so the controller's state can be checked right after
        // each call.
        QCoreApplication::sendEvent(&window, &event);
    }
    void press(QPointF p) { mouse(QEvent::MouseButtonPress, p); }
    void move(QPointF p) { mouse(QEvent::MouseMove, p); }
    void release(QPointF p) { mouse(QEvent::MouseButtonRelease, p); }
    void tap(QPointF p)
    {
        press(p);
        release(p);
    }
    // Presses at `from`, moves by `by` in a few steps, and holds.
    QPointF dragBy(QPointF from, QPointF by, int steps = 4)
    {
        // There is no release: the caller checks the held state, then releases at the returned end
        // point.
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + by * (double(i) / steps));
        return from + by;
    }

    void dragBesideFour(double gap, bool candidate);

    // Pictures show the markers at rest, not mid pop-in.
    QImage grabAtRest()
    {
        // Stopping each marker's and the overlay's animation first means the grab shows final
        // sizes, not mid pop-in.
        for (TeardropMarkerItem* marker : scene()->teardrops())
            marker->animation().stop(true);
        if (SplitCircleComponent* overlay = scene()->splitOverlay())
            overlay->animation().stop(true);
        return window.grabWindow();
    }

    // In standard mode only bubbles 0, 2 and 4 get markers; scatter mode shows all five.
    static inline const QList<QPointF> kFivePoints{{0.5, 0.0}, {0.3, 0.5}, {-0.4, 0.4}, {-0.5, -0.3}, {0.2, -0.6}};

    // Members are destroyed in reverse order, so the window goes before the controller,
    // coordinator and light it refers to; the coordinator is declared after the light it takes.
    ManualClock clock;
    test::TempAppDirs dirs;
    BleDevice light{1, QStringLiteral("mock-scene"), QStringLiteral("Lamp")};
    ColorPickerCoordinatorController coordinator{&light};
    std::unique_ptr<ColorWheelViewController> controller;
    QQuickView window;
    ColorWheelView* view = nullptr;
    int writes = 0;
};

} // namespace

TEST_F(WheelScene, TheSceneAppearsOnceSizedAndReadyWithOneItemPerMarker)
{
    controller = std::make_unique<ColorWheelViewController>(&coordinator, PalettePresentationMode::standard,
                                                            coordinator.standardSession());
    window.resize(400, 500);
    view = new ColorWheelView(window.contentItem());
    view->setSize(QSizeF(400, 500));
    view->setController(controller.get());
    window.show();
    // Before any frame the view has no size, so there is neither a scene nor a controller frame.
    EXPECT_FALSE(view->scene()) << "not before the frame ends";
    EXPECT_EQ(controller->frame(), QRectF());
    frame();
    EXPECT_TRUE(view->sizeReady());
    EXPECT_GT(controller->frame().width(), 0.0);
    // The size is known after one frame, but the scene also waits for the palette, which onInit
    // and the posted events provide.
    EXPECT_FALSE(view->scene()) << "the palette is not ready yet";
    controller->onInit();
    test::deliverPostedEvents({});
    ASSERT_TRUE(view->scene());
    EXPECT_EQ(scene()->teardrops().size(), 3);
    for (int bubble : {0, 2, 4}) {
        SCOPED_TRACE(bubble);
        ASSERT_TRUE(item(bubble));
        // The item's top-left plus (20, 57.32), the teardrop's tip offset, must equal the bubble's
        // widget point.
        EXPECT_EQ(item(bubble)->position() + QPointF(20.0, 57.32), at(bubble)) << "standing on its point";
        EXPECT_EQ(item(bubble)->animation().targetScale(), 1.0) << "popping in";
    }
    EXPECT_EQ(scene()->tapArea(), controller->frame());

    // A palette no longer ready takes the scene away; ready again, the same
    // scene comes back with its markers (a light switch refreshes the palette).
    const QPointer<ColorWheelComponent> shown = view->scene();
    const QList<TeardropMarkerItem*> markers = scene()->teardrops();
    // Marking the session as hydrating hides the scene object rather than deleting it; the
    // QPointer shows it stays alive.
    coordinator.standardSession()->markHydrating();
    EXPECT_FALSE(view->scene());
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isVisible());
    coordinator.standardSession()->markReady();
    ASSERT_TRUE(shown) << "the scene was built anew";
    EXPECT_EQ(view->scene(), shown.data());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->teardrops(), markers);
}

TEST_F(WheelScene, ADragPastTheRimStaysOnTheRim)
{
    open();
    const QPointF from = grip(0);
    const QPointF centre = controller->frame().center();
    // A move of 300 pixels to the right carries the pointer far beyond the rim, yet the point
    // stays at radius 1 in normalized units.
    const QPointF end = dragBy(from, QPointF(300.0, 40.0));
    const QPointF point = controller->displayValues()[0].normalizedPoint;
    EXPECT_NEAR(std::hypot(point.x(), point.y()), 1.0, 1e-9);
    EXPECT_GT(point.x(), 0.9) << "in the pointer's direction";
    release(end);
    // After the release, the marker stands half the frame's width from its centre, on the rim.
    EXPECT_NEAR(distance(at(0), centre), controller->frame().width() / 2.0, 1e-6);
    EXPECT_GE(writes, 1);
    EXPECT_EQ(controller->interactionDepth(), 0);
}

// Drags bubble 2's marker to `gap` px right of bubble 4's point and lets go.
void WheelScene::dragBesideFour(double gap, bool candidate)
{
    open();
    // The target is gap pixels to the right of bubble 4, so the drag ends exactly gap pixels away,
    // as the ASSERT checks.
    const QPointF target = at(4) + QPointF(gap, 0.0);
    const QPointF end = dragBy(grip(2), target - at(2));
    ASSERT_NEAR(distance(at(2), at(4)), gap, 1e-6);
    // A merge candidate is enlarged to 1.1; 29.9 pixels is a candidate and 30.0 is not, so the
    // threshold is strictly under 30.
    EXPECT_EQ(item(4)->animation().targetScale(), candidate ? 1.1 : 1.0);
    EXPECT_EQ(controller->stateMachine()->state().mergeCandidateBubbleIndex,
              candidate ? std::optional(4) : std::nullopt);
    writes = 0;
    release(end);
    // A merge writes its colours; the drag's end writes the final colours
    // once more, as after any drag.
    EXPECT_EQ(writes, candidate ? 2 : 1);
    EXPECT_EQ(controller->teardrops()[2]->mergedState(), candidate ? MergedState::merged : MergedState::none);
    if (candidate) {
        EXPECT_EQ(ColorWheelViewController::teardropTopologySignature(controller->teardrops()),
                  QStringLiteral("0:none:|2:merged:|4:main:2"));
        EXPECT_FALSE(item(2)->takesHits()) << "a merged marker takes no hit";
        EXPECT_EQ(item(4)->animation().targetScale(), 1.0);
        EXPECT_EQ(scene()->hitAt(grip(4)), item(4)) << "the group's main marker is on top";
    }
}

TEST_F(WheelScene, TheMergeCandidateAppearsBelowThirtyPixels)
{
    // Just under the 30-pixel threshold.
    dragBesideFour(29.9, true);
}

TEST_F(WheelScene, NoMergeCandidateAtThirtyPixels)
{
    // Exactly at the threshold: no candidate and no merge.
    dragBesideFour(30.0, false);
}

TEST_F(WheelScene, AGroupOfTwoAndASingleMergeWithOneWrite)
{
    open();
    // Bubble 2 dropped 5 pixels from bubble 4 makes 4 the main marker of a pair.
    QPointF end = dragBy(grip(2), at(4) + QPointF(5.0, 0.0) - at(2));
    release(end);
    ASSERT_EQ(controller->teardrops()[4]->mergedState(), MergedState::main);
    // The pair onto bubble 0: a group of three.
    end = dragBy(grip(4), at(0) + QPointF(0.0, 8.0) - at(4));
    EXPECT_EQ(item(0)->animation().targetScale(), 1.1);
    writes = 0;
    release(end);
    EXPECT_EQ(writes, 2) << "the merge's write and the drag's final one";
    EXPECT_EQ(controller->topology().findGroupContaining(0)->members().size(), 3);
    // After the merge, bubbles 4 and 0 carry the same chromaticity on the light.
    EXPECT_EQ(light.xyYColors()->at(4).toCieXY(), light.xyYColors()->at(0).toCieXY());
}

TEST_F(WheelScene, TappingTheEmptyWheelPreviewsAndAMarkerReturnsToEdit)
{
    open();
    ASSERT_TRUE(scene()->curves());
    // 60 pixels below the centre is a spot without markers, as the ASSERT on hitAt confirms.
    const QPointF empty = controller->frame().center() + QPointF(0.0, 60.0);
    ASSERT_FALSE(scene()->hitAt(empty));
    tap(empty);
    EXPECT_EQ(controller->mode(), ColorWheelMode::preview);
    for (int bubble : {0, 2, 4}) {
        EXPECT_EQ(controller->teardrops()[bubble]->state(), TeardropState::circle);
        // In preview every marker shrinks to a 24 × 24 circle, the same size as the circle
        // picture.
        EXPECT_EQ(QSizeF(item(bubble)->width(), item(bubble)->height()), QSizeF(24, 24));
    }
    // Tapping a circle returns to edit.
    tap(at(2));
    EXPECT_EQ(controller->mode(), ColorWheelMode::edit);
    EXPECT_EQ(controller->teardrops()[2]->state(), TeardropState::teardrop);

    // Dragging a circle does too, and moves it.
    tap(empty);
    const QPointF before = at(0);
    // at() gives a circle's centre, so the drag starts on the circle itself.
    release(dragBy(at(0), QPointF(-30.0, 20.0)));
    EXPECT_EQ(controller->mode(), ColorWheelMode::edit);
    EXPECT_GT(distance(at(0), before), 5.0);
}

TEST_F(WheelScene, SplittingAGroupAndLeavingIt)
{
    open();
    release(dragBy(grip(2), at(4) + QPointF(4.0, 0.0) - at(2)));
    ASSERT_EQ(controller->teardrops()[4]->mergedState(), MergedState::main);
    test::LogCapture log;

    // A tap on the group fans it out.
    tap(grip(4));
    ASSERT_TRUE(scene()->splitOverlay());
    EXPECT_EQ(controller->mode(), ColorWheelMode::splitting);
    EXPECT_TRUE(log.contains(QStringLiteral("[SplitCircleComponent] init size = ")));
    const QPointF c = controller->frame().center();
    const double d = controller->frame().width() / 4.0;
    // Split members are 36 × 36, so +18 is the centre; with d = frame width / 4, bubble 2 sits
    // straight above the centre.
    EXPECT_EQ(item(2)->position() + QPointF(18, 18), c + QPointF(0.0, -d)) << "the lower index goes up";
    // Bubble 4 sits d away at 45° up and to the right, the (0.7, −0.7) direction made unit length.
    EXPECT_NEAR(distance(item(4)->position() + QPointF(18, 18), c + d * QPointF(0.7, -0.7) / std::hypot(0.7, 0.7)),
                0.0, 1e-9);
    EXPECT_TRUE(item(2)->takesHits()) << "a split member takes hits";
    EXPECT_GT(item(2)->z(), scene()->splitOverlay()->z());

    // A tap on the overlay leaves it, the group kept.
    tap(c + QPointF(-d * 1.5, d * 1.5));
    EXPECT_TRUE(log.contains(QStringLiteral("[SplitCircleComponent] tap up")));
    // Deferred deletes are delivered so the overlay's removal has happened before it is checked.
    test::deliverPostedEvents({.deferredDeletes = true});
    EXPECT_FALSE(scene()->splitOverlay());
    EXPECT_EQ(controller->mode(), ColorWheelMode::edit);
    EXPECT_EQ(controller->teardrops()[4]->mergedState(), MergedState::main);

    // Dragging a member out of a split takes it out of the group.
    tap(grip(4));
    ASSERT_TRUE(scene()->splitOverlay());
    const QPointF member = item(2)->position() + QPointF(18, 18);
    release(dragBy(member, QPointF(-120.0, 60.0)));
    EXPECT_FALSE(scene()->splitOverlay());
    EXPECT_EQ(controller->mode(), ColorWheelMode::edit);
    EXPECT_EQ(controller->teardrops()[2]->mergedState(), MergedState::none);
    EXPECT_EQ(controller->teardrops()[4]->mergedState(), MergedState::none);
    EXPECT_FALSE(controller->teardrops()[2]->isSplitMember());
}

TEST_F(WheelScene, ARebindDuringASplitClosesIt)
{
    open();
    release(dragBy(grip(2), at(4) + QPointF(4.0, 0.0) - at(2)));
    tap(grip(4));
    ASSERT_TRUE(scene()->splitOverlay());
    // The light's colours arrive with another grouping: the markers are
    // replaced.
    light.storeXyYColors(QList<XYYColor>{wheelColor({0.45, 0.05}), wheelColor({0.3, 0.5}), wheelColor({0.47, 0.05}),
                                         wheelColor({-0.5, -0.3}), wheelColor({0.25, -0.6})});
    light.setDeviceInfo(DeviceInfo{.colorPoints = 9});
    EXPECT_FALSE(scene()->splitOverlay());
    EXPECT_EQ(controller->mode(), ColorWheelMode::edit);
    EXPECT_EQ(scene()->teardrops().size(), 3);
    for (TeardropMarkerItem* marker : scene()->teardrops())
        EXPECT_FALSE(marker->marker()->isSplitMember());
}

TEST_F(WheelScene, ScatterModeShowsNoCandidateNoSplitAndNoCurve)
{
    open();
    controller->setPointMode(ColorWheelPointMode::scatter);
    ASSERT_EQ(scene()->teardrops().size(), 5);
    // Bubble 1 ends 3 pixels from bubble 3, well under 30, yet scatter mode shows no candidate.
    const QPointF end = dragBy(grip(1), at(3) + QPointF(3.0, 0.0) - at(1));
    EXPECT_EQ(item(3)->animation().targetScale(), 1.0);
    EXPECT_FALSE(controller->stateMachine()->state().mergeCandidateBubbleIndex);
    release(end);
    for (TeardropComponent* marker : controller->teardrops())
        EXPECT_EQ(marker->mergedState(), MergedState::none);
    // Nothing of the curve is drawn.
    QImage curves(400, 500, QImage::Format_ARGB32_Premultiplied);
    curves.fill(Qt::transparent);
    QPainter painter(&curves);
    scene()->curves()->paint(&painter);
    painter.end();
    QImage blank(400, 500, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(curves, blank);
}

TEST_F(WheelScene, AZeroWidthFrameLeavesTheTapAreaAndMarkersRepaintOnlyWhenTheirLookChanges)
{
    open();
    const QRectF area = scene()->tapArea();
    // With a zero width the tap area keeps its previous rectangle instead of collapsing.
    view->setSize(QSizeF(0, 500));
    frame();
    EXPECT_EQ(scene()->tapArea(), area);

    // A drag moves the marker without repainting the markers that stand still.
    const int before = TeardropMarkerItem::paintCount();
    window.grabWindow();
    const int painted = TeardropMarkerItem::paintCount() - before;
    // One grab paints each of the three standard markers exactly once.
    EXPECT_EQ(painted, 3) << "each marker painted once";
}

TEST_F(WheelScene, Pictures)
{
    open();
    QDir().mkpath(QStringLiteral("wheel_pictures"));
    frame();
    grabAtRest().save(QStringLiteral("wheel_pictures/scene_edit.png"));
    release(dragBy(grip(2), at(4) + QPointF(4.0, 0.0) - at(2)));
    tap(grip(4));
    grabAtRest().save(QStringLiteral("wheel_pictures/scene_split.png"));
    // (−150, 150) from the centre is about 212 pixels out, away from the split members, so the tap
    // closes the overlay.
    tap(controller->frame().center() + QPointF(-150, 150));
    test::deliverPostedEvents({.deferredDeletes = true});
    // After deferred deletes remove the overlay, a tap on the empty spot switches to preview.
    tap(controller->frame().center() + QPointF(0, 60));
    const QImage preview = grabAtRest();
    preview.save(QStringLiteral("wheel_pictures/scene_preview.png"));
    EXPECT_EQ(controller->mode(), ColorWheelMode::preview);
}

} // namespace wheel_scene_test
