// The scene library: building its six groups from the catalogue, and the
// library page from its creation to its first frame (and to the frame that
// shows the groups) with the groups already warmed.
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/scene_library_repository.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "features/scene_pod/scene_pod_qml.h"
#include "support/page_bench.h"
#include "support/quick_test_support.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quorvel;

namespace {

// Budget: the six groups built in at most 20 ms (a fresh repository each time).
void BM_BuildSixGroups(benchmark::State& state)
{
    for (auto _ : state) {
        SceneLibraryRepository repository;
        const SceneLibrarySnapshot snapshot = repository._buildLocalSnapshot();
        if (snapshot.groups.size() != 6)
            state.SkipWithError("not six groups");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_BuildSixGroups)->Unit(benchmark::kMillisecond);


// Budget: "/scene-pod" to its first frame in at most 100 ms with the groups
// warmed (software renderer, offscreen). Also reported: to the first frame
// that shows the groups ("groups_ms").
void BM_ScenePodFirstFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString views = test::flatQmlViews(dir, {QUORVEL_WIDGET_VIEWS, QUORVEL_SCENE_POD_VIEWS});
    QQmlEngine engine;
    SceneLibraryRepository repository;
    repository._buildLocalSnapshot();
    PairedDeviceGridController grid;
    SceneManager scenes;
    double groupsMs = 0;
    // The views compiled once, as the program's cache would hold them.
    QQmlComponent component(&engine, QUrl::fromLocalFile(views + QStringLiteral("/ScenePodPage.qml")));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto controller = std::make_shared<ScenePodController>(repository, grid, scenes);
        ServiceRegistry::instance().put<ScenePodController>(controller);
        controller->onInit();
        bench::PageWindow shown;
        if (!shown.showFirstFrame(component, state))
            break;
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QObject* content = shown.page->findChild<QObject*>(QStringLiteral("scenePodSections"));
        bench::waitForFrameWhere(shown.window, [&] { return content && content->property("visible").toBool() && content->property("count").toInt() == 6; });
        groupsMs += double(timer.nsecsElapsed()) / 1e6;
        shown.page.reset();
        ServiceRegistry::instance().remove<ScenePodController>();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["groups_ms"] = benchmark::Counter(groupsMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScenePodFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return bench::runPageBenchmarks(argc, argv, [] { registerScenePodQmlTypes(); });
}
