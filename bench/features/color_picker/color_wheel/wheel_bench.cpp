#include "core/ble/ble_device.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/utils/manual_clock.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/color_wheel/views/hue_vector_color_wheel.h"
#include "features/color_picker/color_wheel/views/hue_wheel_glow.h"
#include "features/color_picker/color_wheel/views/static_picker_raster_cache.h"
#include "features/color_picker/controllers/color_picker_coordinator_controller.h"
#include "features/color_picker/shared/teardrop_shape.h"
#include "log/app_log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace quorvel;

// Budgets (real engine): hydrating the wheel from a five-colour light at most
// 10 ms, on the standard and on the special page (warm inverse grid); one
// drag step with five points, a path rebuild and a write due, at most 0.25 ms;
// the first 376 px wheel with its halo painted, blurred and captured at most
// 60 ms; a frame of the cached wheel and halo in the 420 × 780 window at most
// 2 ms; a marker repainted in a new colour at most 0.2 ms; the picture cache
// at most 12 pictures (48 MiB).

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

static void BM_FirstWheelWithHalo(benchmark::State& state)
{
    const double size = 376.0;
    for (auto _ : state) {
        QImage wheel(QSize(376, 376), QImage::Format_ARGB32_Premultiplied);
        wheel.fill(Qt::transparent);
        QPainter painter(&wheel);
        HueVectorColorWheel::paintWheel(painter, size, HueVectorColorWheel::standardRimColors());
        painter.end();
        const QImage halo = HueWheelGlow::paint(size / 2.0, HueVectorColorWheel::standardRimColors());
        benchmark::DoNotOptimize(wheel.constBits());
        benchmark::DoNotOptimize(halo.constBits());
    }
}
BENCHMARK(BM_FirstWheelWithHalo)->Unit(benchmark::kMillisecond);

static void BM_CachedWheelFrame(benchmark::State& state)
{
    QImage wheel(QSize(376, 376), QImage::Format_ARGB32_Premultiplied);
    wheel.fill(Qt::transparent);
    {
        QPainter painter(&wheel);
        HueVectorColorWheel::paintWheel(painter, 376.0, HueVectorColorWheel::standardRimColors());
    }
    const QImage halo = HueWheelGlow::paint(188.0, HueVectorColorWheel::standardRimColors());
    QImage window(QSize(420, 780), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&window);
        painter.fillRect(window.rect(), QColor(0x20, 0x23, 0x2A));
        painter.drawImage(QPointF(12 + 188 - halo.width() / 2.0, 57.32 + 188 - halo.height() / 2.0), halo);
        painter.drawImage(QPointF(12, 57.32), wheel);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(BM_CachedWheelFrame)->Unit(benchmark::kMillisecond);

static void BM_MarkerRepaintNewColour(benchmark::State& state)
{
    QImage marker(QSize(80, 115), QImage::Format_ARGB32_Premultiplied); // 40 × 57.32 at twice the density
    int hue = 0;
    TeardropShape(QPointF(20, 57.32), Qt::red).draw(*std::make_unique<QPainter>(&marker)); // shadows blurred once
    for (auto _ : state) {
        marker.fill(Qt::transparent);
        QPainter painter(&marker);
        if (state.range(1))
            painter.scale(2, 2);
        TeardropShape(QPointF(20, 57.32), QColor::fromHsv(hue++ % 360, 200, 230), false, state.range(0) ? std::optional(QStringLiteral("2")) : std::nullopt).draw(painter);
        painter.end();
        benchmark::DoNotOptimize(marker.constBits());
    }
}
BENCHMARK(BM_MarkerRepaintNewColour)->Args({0, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// Fills the cache past its bound with the largest pictures it takes.
static void BM_PictureCacheBound(benchmark::State& state)
{
    StaticPickerRasterCache cache;
    const int side = StaticPickerRasterCache::kMaxRasterSide;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            cache.store(QString::number(i), {QImage(side, side, QImage::Format_ARGB32_Premultiplied), QSizeF(side, side)});
    }
    state.counters["pictures"] = cache.size();
    state.counters["MiB"] = double(cache.size()) * side * side * 4 / (1024.0 * 1024.0);
}
BENCHMARK(BM_PictureCacheBound)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    AppLog::setDebugEnabled(false);
    AppLog::setConsoleEnabled(false);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // marker labels need fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
