// Budgets, with 10 lights: one drag update on the UI thread (constrain, queue
// the save, submit the preview) at most 2 ms; one save of the layout at most
// 3 ms; one preview delivery at most 0.5 ms.
#include "bench_room.h"
#include "features/entertainment_space/services/layout_preview_output.h"
#include "log/app_log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

using bench::Room;

void BM_DragUpdate(benchmark::State& state)
{
    Room room;
    room.controller->selectNode(QStringLiteral("mock-3"));
    room.settle();
    double direction = 1;
    for (auto _ : state) {
        room.controller->updatePositionPlanarDelta(4 * direction, 2 * direction, 420, 300);
        state.PauseTiming();
        direction = -direction;
        room.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DragUpdate)->Unit(benchmark::kMicrosecond);

void BM_SaveLayout(benchmark::State& state)
{
    Room room;
    const DesktopRhythmLayout layout = room.controller->layoutFromNodes();
    qint64 at = 1;
    for (auto _ : state)
        room.repository->save(layout, ++at);
}
BENCHMARK(BM_SaveLayout)->Unit(benchmark::kMicrosecond);

void BM_PreviewDelivery(benchmark::State& state)
{
    Room room;
    LayoutPreviewColorIntent intent;
    for (const IsometricLightNode& node : room.controller->nodes()) {
        intent.pointColors.insert(node.id(), {0xFF087DC0, 0xFF7A7098, 0xFFEB636F});
        intent.colors.insert(node.id(), 0xFF7A7098);
    }
    LayoutPreviewOutput output;
    for (auto _ : state) {
        state.PauseTiming();
        output.submit(intent);
        state.ResumeTiming();
        // The one queued delivery, and nothing else of the loop.
        QCoreApplication::sendPostedEvents(&output, QEvent::MetaCall);
    }
}
BENCHMARK(BM_PreviewDelivery)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
