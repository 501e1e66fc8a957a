// The scene library: building its six groups from the catalogue, and the
// library page from its creation to its first frame (and to the frame that
// shows the groups) with the groups already warmed.
#include "core/registries/scene_manager.h"
#include "core/utils/app_log.h"
#include "core/utils/service_registry.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene_pod/scene_library_repository.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "features/scene_pod/scene_pod_qml.h"
#include "l10n/l10n_qml.h"
#include "l10n/translations_startup.h"
#include "support/quick_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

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


bool waitFor(QQuickWindow& window, const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (done())
            loop.quit();
    });
    limit.start(10000);
    loop.exec();
    return limit.isActive();
}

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
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.create()));
        if (!page) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            break;
        }
        QQuickWindow window;
        window.resize(420, 780);
        page->setParentItem(window.contentItem());
        page->setSize({420, 780});
        window.show();
        bool first = false;
        if (!waitFor(window, [&] { return first = true; })) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QObject* content = page->findChild<QObject*>(QStringLiteral("scenePodSections"));
        waitFor(window, [&] { return content && content->property("visible").toBool() && content->property("count").toInt() == 6; });
        groupsMs += double(timer.nsecsElapsed()) / 1e6;
        page.reset();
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    AppLog::setConsoleEnabled(false);
    QGuiApplication app(argc, argv);
    initializeTranslations();
    L10nQml::registerQmlTypes();
    registerScenePodQmlTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
