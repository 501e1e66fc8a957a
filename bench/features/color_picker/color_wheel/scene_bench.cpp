// Budgets (software renderer, real engine): one drag update on the wheel
// with five points (controller step, items and the rendered frame) at most
// 4 ms, with no vector repaint of the pictures across a 120-step drag; one
// drag update on the temperature disc at most 4 ms.

#include "core/ble/ble_device.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/utils/manual_clock.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/color_wheel_scene.h"
#include "features/color_picker/color_wheel/views/color_wheel_view.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_item.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/temperature/color_temperature_controller.h"
#include "features/color_picker/temperature/color_temperature_view.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace quorvel;

namespace {

QList<XYYColor> benchColors()
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    QList<XYYColor> colors;
    // One display point per marker, five in all.
    for (QPointF p : {QPointF(0.5, 0.0), QPointF(0.3, 0.5), QPointF(-0.4, 0.4), QPointF(-0.5, -0.3), QPointF(0.2, -0.6)})
        colors.append(XYYColor::fromComponents(mapper.displayPointToXy(p), p, mapper.displayPointToDisplayColor(p, false)));
    return colors;
}

void sendMouse(QQuickWindow& window, QEvent::Type type, QPointF p)
{
    // A press reports the left button as the one that changed. A move reports none.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The left button counts as held during press and move, and as released on release.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, p, window.mapToGlobal(p), button, buttons, Qt::NoModifier);
    // `sendEvent` delivers the event synchronously, so the wheel has handled it before the
    // caller's next line grabs a frame.
    QCoreApplication::sendEvent(&window, &event);
}

// The picker's wheel in its 420 × 780 window, laid out, ready and drawn once.
struct WheelWindow {
    WheelWindow()
    {
        // The colours and colour mode go into the light before `onInit`, so the controller loads
        // them on its first hydration.
        light.storeXyYColors(benchColors());
        light.setLightMode(LightMode::color);
        controller.onInit();
        // Runs what `onInit` posted, so the controller is ready before the view is attached to it.
        QCoreApplication::sendPostedEvents();
        window.resize(420, 780);
        view = new ColorWheelView(window.contentItem());
        view->setSize(QSizeF(420, 780));
        view->setController(&controller);
        window.show();
        // Emitted by hand so that whatever waits on the window's animation tick runs once before
        // the first grab.
        Q_EMIT window.afterAnimating();
        for (TeardropMarkerItem* marker : view->scene()->teardrops())
            marker->animation().stop(true);
        window.grabWindow(); // the pictures captured
    }

    // Members are built in the order declared. The light therefore exists before the coordinator
    // takes its address, and the coordinator exists before the controller does.
    ManualClock clock;
    BleDevice light{1, QStringLiteral("mock-scene-bench"), QStringLiteral("Lamp")};
    ColorPickerCoordinatorController coordinator{&light};
    ColorWheelViewController controller{&coordinator, PalettePresentationMode::standard, coordinator.standardSession()};
    // The window is declared after the controller, so it is destroyed first. That takes with it
    // the view, a child of its content item, while the controller the view points to still exists.
    QQuickView window;
    ColorWheelView* view = nullptr;
};

} // namespace

// Each update comes 50 ms after the last, so the path is rebuilt and the
// light written on every one.
static void BM_WheelDragUpdateWithFrame(benchmark::State& state)
{
    WheelWindow wheel;
    // Index 2 is the third of the five markers.
    TeardropMarkerItem* marker = wheel.view->scene()->itemFor(2);
    QPointF at = marker->position() + QPointF(20, 20);
    sendMouse(wheel.window, QEvent::MouseButtonPress, at);
    at += QPointF(12, 0);
    // The drag starts here, before the repaint count is read, so only the timed updates count
    // toward it.
    sendMouse(wheel.window, QEvent::MouseMove, at); // the drag starts
    const int vectorPaints = StaticPickerRasterItem::vectorPaintCount();
    int step = 0;
    for (auto _ : state) {
        // Advancing the clock is excluded from the timing. It only makes 50 ms pass before each
        // update.
        state.PauseTiming();
        wheel.clock.advance(std::chrono::milliseconds(50));
        state.ResumeTiming();
        // Over steps 0 to 119 the angle runs from 0 to 5.95 rad, nearly one turn. The 2-px steps
        // trace an almost closed loop, so the pointer comes back around and does not drift away.
        const double angle = 0.05 * (step++ % 120);
        at += QPointF(2.0 * std::cos(angle), 2.0 * std::sin(angle));
        sendMouse(wheel.window, QEvent::MouseMove, at);
        // Grabbing renders the frame, so its cost is part of each iteration.
        const QImage frame = wheel.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    sendMouse(wheel.window, QEvent::MouseButtonRelease, at);
    state.counters["vectorRepaints"] = StaticPickerRasterItem::vectorPaintCount() - vectorPaints;
    // Any painting from vectors during the timed updates marks the run as an error.
    if (StaticPickerRasterItem::vectorPaintCount() != vectorPaints)
        state.SkipWithError("a picture was painted from its vectors during the drag");
}
BENCHMARK(BM_WheelDragUpdateWithFrame)->Unit(benchmark::kMillisecond);

// A whole 120-step drag, each step with its frame: the picture cache serves
// every frame.
static void BM_WheelDrag120Steps(benchmark::State& state)
{
    WheelWindow wheel;
    // Read once, before all iterations, so every drag of every iteration counts toward the total.
    const int vectorPaints = StaticPickerRasterItem::vectorPaintCount();
    for (auto _ : state) {
        // Looked up again in each iteration because the previous drag moved the marker.
        TeardropMarkerItem* marker = wheel.view->scene()->itemFor(2);
        QPointF at = marker->position() + QPointF(20, 20);
        sendMouse(wheel.window, QEvent::MouseButtonPress, at);
        for (int step = 0; step < 120; ++step) {
            wheel.clock.advance(std::chrono::milliseconds(16));
            const double angle = 0.05 * step;
            at += QPointF(2.0 * std::cos(angle), 2.0 * std::sin(angle));
            sendMouse(wheel.window, QEvent::MouseMove, at);
            const QImage frame = wheel.window.grabWindow();
            benchmark::DoNotOptimize(frame.constBits());
        }
        sendMouse(wheel.window, QEvent::MouseButtonRelease, at);
    }
    state.counters["vectorRepaints"] = StaticPickerRasterItem::vectorPaintCount() - vectorPaints;
    if (StaticPickerRasterItem::vectorPaintCount() != vectorPaints)
        state.SkipWithError("a picture was painted from its vectors during the drag");
}
// Fixed at three iterations, since each one is 120 rendered frames.
BENCHMARK(BM_WheelDrag120Steps)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_TemperatureDragUpdateWithFrame(benchmark::State& state)
{
    BleDevice light{1, QStringLiteral("mock-temperature-bench"), QStringLiteral("Lamp")};
    light.updateTemperatureRange(2700, 6500);
    ColorPickerCoordinatorController coordinator{&light};
    ColorTemperatureController controller{&coordinator};
    controller.onInit();
    QQuickView window;
    window.resize(420, 780);
    auto* view = new ColorTemperatureView(window.contentItem());
    view->setSize(QSizeF(420, 780));
    view->setController(&controller);
    window.show();
    Q_EMIT window.afterAnimating();
    window.grabWindow();
    QPointF at = view->scene()->teardrop()->position() + QPointF(20, 20);
    sendMouse(window, QEvent::MouseButtonPress, at);
    at += QPointF(0, 12);
    sendMouse(window, QEvent::MouseMove, at);
    // The marker's animation is stopped after the drag has begun, so timed frames show it at rest.
    view->scene()->teardrop()->animation().stop(true);
    int step = 0;
    const int vectorPaints = StaticPickerRasterItem::vectorPaintCount();
    for (auto _ : state) {
        const double angle = 0.05 * (step++ % 120);
        // Steps here are 3 px, on the same near-closed loop as the wheel drag.
        at += QPointF(3.0 * std::cos(angle), 3.0 * std::sin(angle));
        sendMouse(window, QEvent::MouseMove, at);
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    sendMouse(window, QEvent::MouseButtonRelease, at);
    // Repaints are only reported here. The run fails only if the light did not end up in
    // temperature mode.
    state.counters["vectorRepaints"] = StaticPickerRasterItem::vectorPaintCount() - vectorPaints;
    if (light.lightMode() != LightMode::temperature)
        state.SkipWithError("the light was not switched to temperature mode");
}
BENCHMARK(BM_TemperatureDragUpdateWithFrame)->Unit(benchmark::kMillisecond);
