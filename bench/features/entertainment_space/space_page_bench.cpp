// Budgets, with 10 lights on the software renderer: one paint of the room
// painter at most 4 ms; one drag update, pointer to repainted frame, at most
// 8 ms.
#include "bench_room.h"
#include "core/utils/service_registry.h"
#include "features/entertainment_space/views/entertainment_space_qml.h"
#include "features/entertainment_space/views/isometric_room_painter.h"
#include "l10n/app_translations.h"
#include "l10n/translator.h"
#include "log/app_log.h"
#include "main/qml_registration.h"
#include "support/page_bench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace quorvel;

namespace {

using bench::Room;

void BM_PaintTenLights(benchmark::State& state)
{
    Room room(true);
    // A light strip selected: its strip, glow and cable marker are the most work.
    room.controller->selectNode(QStringLiteral("mock-4"));
    IsometricRoomPainter painter;
    painter.setNodes(room.controller->nodes());
    painter.setSelectedNodeId(room.controller->selectedNodeId());
    painter.setHeightMode(state.range(0) == 1);
    const QSizeF size(420, 420 * 874.0 / 1200);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paintRoom(p, size);
    }
    room.settle();
}
BENCHMARK(BM_PaintTenLights)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The page in a window of the application's size, its room's controller
// registered as the route registers it.
struct SpacePage {
    QQmlEngine engine;
    bench::PageWindow shown;
    int framesSwapped = 0;

    explicit SpacePage(std::shared_ptr<EntertainmentSpaceController> controller)
    {
        registerQmlTypes();
        Translator::instance().addTranslations(ExtendedAppTranslations::keys());
        Translator::instance().setLocale(LocaleId::fromName(u"en_US"));
        ServiceRegistry::instance().put<EntertainmentSpaceController>(std::move(controller));
        installShellContext(engine, nullptr);
        QQmlComponent component(&engine, EntertainmentSpaceRoutes::pageUrl());
        QObject::connect(&shown.window, &QQuickWindow::frameSwapped, &shown.window, [this] { ++framesSwapped; });
        shown.show(component);
        nextFrame();
        nextFrame();
    }
    ~SpacePage()
    {
        shown.page.reset();
        ServiceRegistry::instance().remove<EntertainmentSpaceController>();
        QCoreApplication::processEvents();
    }
    // Until a frame after the `before`th has been swapped. The frame may
    // already be out: with no update delay, the event processing inside a
    // synthesised pointer event renders it.
    bool frameAfter(int before)
    {
        return framesSwapped > before || bench::waitForFrameWhere(shown.window, [&] { return framesSwapped > before; }, 2000);
    }
    void nextFrame()
    {
        const int before = framesSwapped;
        shown.window.update();
        frameAfter(before);
    }
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void BM_DragUpdateToFrame(benchmark::State& state)
{
    Room room(true);
    room.controller->selectNode(QStringLiteral("mock-3"));
    SpacePage page(room.controller);
    const QPoint start = page.shown.page->mapToScene(QPointF(210, 330)).toPoint();
    QTest::mousePress(&page.shown.window, Qt::LeftButton, {}, start);
    // Past the drag threshold first: the handler is active from here on.
    for (int i = 1; i <= 4; ++i) {
        QTest::mouseMove(&page.shown.window, start + QPoint(6 * i, 0));
        page.nextFrame();
    }
    QPoint at = start + QPoint(24, 0);
    int direction = 1;
    // Where the wall time goes: pointer to the start of the frame (gesture,
    // room, bindings, and any update delay), the frame itself, and how much of
    // it the UI thread spent on the CPU (the rest is waiting: the delay, and
    // the raster engine handing larger fills to Qt's thread pool).
    QElapsedTimer timer;
    qint64 renderStart = -1;
    QObject::connect(&page.shown.window, &QQuickWindow::beforeSynchronizing, &page.shown.window,
                     [&] { if (renderStart < 0) renderStart = timer.nsecsElapsed(); }, Qt::DirectConnection);
    double toRender = 0, uiCpu = 0;
    for (auto _ : state) {
        at += QPoint(3 * direction, 1 * direction);
        direction = -direction;
        const int before = page.framesSwapped;
        renderStart = -1;
        const double cpuBefore = threadCpuMs();
        timer.start();
        QTest::mouseMove(&page.shown.window, at);
        const qint64 handled = timer.nsecsElapsed();
        const bool framed = page.frameAfter(before);
        const qint64 total = timer.nsecsElapsed();
        state.SetIterationTime(double(total) / 1e9);
        uiCpu += threadCpuMs() - cpuBefore;
        toRender += double(renderStart < 0 ? handled : renderStart) / 1e6;
        if (!framed) {
            state.SkipWithError("no frame after the pointer moved");
            break;
        }
        state.PauseTiming();
        room.settle();
        state.ResumeTiming();
    }
    QTest::mouseRelease(&page.shown.window, Qt::LeftButton, {}, at);
    room.settle();
    const double n = std::max(1.0, double(state.iterations()));
    state.counters["to_frame_start_ms"] = toRender / n;
    state.counters["ui_cpu_ms"] = uiCpu / n;
}
BENCHMARK(BM_DragUpdateToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    qputenv("QT_QUICK_BACKEND", "software");
    // Qt holds every update request 5 ms to gather more (offscreen and X11
    // alike); that wait is no work of the page. QT_QPA_UPDATE_IDLE_TIME=5
    // puts it back.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
