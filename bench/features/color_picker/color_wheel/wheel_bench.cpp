#include "core/ble/ble_device.h"
#include "core/utils/app_log.h"
#include "core/utils/manual_clock.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/domain/hue_cpp_picker_mapper.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace quorvel;

// Budgets (real engine): hydrating the wheel from a five-colour light at most
// 10 ms, on the standard and on the special page (warm inverse grid); one
// drag step with five points, a path rebuild and a write due, at most 0.25 ms.

namespace {

QList<XYYColor> fiveColors()
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    // The central colour is placed by the scene inverse.
    const QList<QPointF> points{{0.0, 0.0}, {0.3, 0.5}, {-0.4, 0.4}, {-0.5, -0.3}, {0.2, -0.6}};
    QList<XYYColor> colors;
    for (QPointF point : points)
        colors.append(XYYColor::fromComponents(mapper.displayPointToXy(point), point,
                                               mapper.displayPointToDisplayColor(point, false)));
    return colors;
}

void hydrate(benchmark::State& state, PalettePresentationMode mode)
{
    BleDevice light(1, QStringLiteral("mock-bench"), QStringLiteral("Lamp"));
    light.storeXyYColors(fiveColors());
    ColorPickerCoordinatorController coordinator(&light);
    PaletteSessionVM* session = mode == PalettePresentationMode::special ? coordinator.specialSession()
                                                                         : coordinator.standardSession();
    ColorWheelViewController wheel(&coordinator, mode, session);
    wheel.updateSize(QSizeF(400, 500));
    wheel.onInit();
    QCoreApplication::sendPostedEvents(); // the first hydration warms the engine and the inverse grid
    for (auto _ : state) {
        Q_EMIT light.deviceInfoChanged(); // reloads the wheel from the light
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the replaced markers
    }
    if (wheel.teardrops().size() != 3)
        state.SkipWithError("the wheel did not show the light");
}

} // namespace

static void BM_HydrateStandardPage(benchmark::State& state)
{
    hydrate(state, PalettePresentationMode::standard);
}
BENCHMARK(BM_HydrateStandardPage)->Unit(benchmark::kMillisecond);

static void BM_HydrateSpecialPage(benchmark::State& state)
{
    hydrate(state, PalettePresentationMode::special);
}
BENCHMARK(BM_HydrateSpecialPage)->Unit(benchmark::kMillisecond);

// Each step comes 50 ms after the last, so both throttles let it through.
static void BM_DragStepWithPathAndWrite(benchmark::State& state)
{
    ManualClock clock;
    BleDevice light(1, QStringLiteral("mock-drag-bench"), QStringLiteral("Lamp"));
    light.storeXyYColors(fiveColors());
    light.setLightMode(LightMode::color);
    ColorPickerCoordinatorController coordinator(&light);
    ColorWheelViewController wheel(&coordinator, PalettePresentationMode::standard, coordinator.standardSession());
    wheel.updateSize(QSizeF(400, 500));
    wheel.onInit();
    QCoreApplication::sendPostedEvents();
    TeardropComponent& marker = *wheel.teardrops().value(2);
    wheel.beginInteraction();
    int step = 0;
    std::size_t curves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clock.advance(std::chrono::milliseconds(50));
        state.ResumeTiming();
        const double angle = 0.01 * (step++ % 100);
        wheel.updateTeardropPosition(marker, QPointF(-0.5 * std::cos(angle), 0.5 * std::sin(angle)));
        curves += std::size_t(wheel.curves().size());
    }
    wheel.endInteraction();
    if (curves != std::size_t(state.iterations()))
        state.SkipWithError("a step rebuilt no path");
}
BENCHMARK(BM_DragStepWithPathAndWrite)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    AppLog::setDebugEnabled(false);
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
