// The home tab in a well-used home: 50 connected lights and 200 scenes with
// thumbnails made from generated photos. One header refresh; the tab from
// its binding to its first frame; a scroll step of the scene row and a step
// of the header's brightness drag, each to its rendered frame (offscreen,
// software renderer); the resident memory the thumbnails add.
#include "core/ble/ble_device.h"
#include "core/ble/ble_device_abilities.h"
#include "core/color/xyy_color.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/device_connection/device_connection_store.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "features/create_scene/create_scene_qml.h"
#include "features/home/home_binding.h"
#include "features/home/home_controller.h"
#include "features/home/home_qml.h"
#include "features/home/home_scene_controller.h"
#include "features/home/scene_global_controller.h"
#include "features/paired_device/editable_device_grid_controller.h"
#include "features/paired_device/paired_device_grid_controller.h"
#include "features/scene/scene_qml.h"
#include "features/scene_pod/scene_pod_controller.h"
#include "route/route_visibility_observer.h"
#include "shared/widgets/scene_thumbnail_cache.h"
#include "shared/widgets/widgets_qml.h"
#include "support/page_bench.h"
#include "support/process_memory.h"
#include "support/quick_test_support.h"
#include "support/temp_app_dirs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>
#include <optional>
#include <utility>

using namespace quorvel;

namespace {

constexpr int kLights = 50;
constexpr int kScenes = 200;

// The lights and scenes, set up once for the program. The lights are the
// registry's simulated ones ("mock-" ids): their state changes, nothing is sent.
struct WellUsedHome {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> database;

    WellUsedHome(bool withScenes, bool withThumbnails)
    {
        database = std::make_unique<AppDatabase>(AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}});
        QCoro::waitFor(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(*database))));
        for (int i = 0; i < kLights; ++i) {
            auto* light = new BleDevice(1, QStringLiteral("mock-%1").arg(i), QStringLiteral("Light %1").arg(i + 1));
            light->setDeviceInfo(DeviceInfo{.colorPoints = 5});
            DeviceConnectionModel model = DeviceConnectionStore::createInitialModel(light->id());
            model.phase = DeviceConnectionPhase::ready;
            DeviceConnectionStore::instance().updateModel(light, model);
            QCoro::waitFor(DeviceManager::instance().addDevice(light));
            BleDeviceAbilities::applyUniformColor(*light, XYYColor::fromDisplayRgb(QColor::fromHsv((i * 37) % 360, 200, 255)));
            light->storeBrightness(0.2 + 0.6 * (i % 7) / 6.0);
        }
        SceneManager::instance().initialize(*database);
        if (!withScenes)
            return;
        QImage photo(640, 480, QImage::Format_RGB32);
        for (int i = 0; i < kScenes; ++i) {
            const QColor a = QColor::fromHsv((i * 23) % 360, 220, 240);
            const QColor b = QColor::fromHsv((i * 23 + 140) % 360, 200, 200);
            for (int y = 0; y < photo.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x)
                    line[x] = (x + y) % 64 < 32 ? a.rgb() : b.rgb();
            }
            const QString path = dir.path() + QStringLiteral("/photo.png");
            photo.save(path);
            CustomSceneRequest request;
            request.name = QStringLiteral("Scene %1").arg(i + 1);
            request.colors = {XYYColor::fromDisplayRgb(a), XYYColor::fromDisplayRgb(b), XYYColor::fromDisplayRgb(a),
                              XYYColor::fromDisplayRgb(b), XYYColor::fromDisplayRgb(a)};
            request.brightness = 0.8;
            request.speed = 6;
            if (withThumbnails)
                request.imageFile = path;
            QCoro::waitFor([](CustomSceneRequest request) -> QCoro::Task<> {
                auto creating = SceneManager::instance().createCustomScene(std::move(request));
                co_await creating;
            }(request));
        }
    }
};

WellUsedHome& home()
{
    static WellUsedHome* shared = new WellUsedHome(qEnvironmentVariableIsEmpty("QUORVEL_BENCH_NO_SCENES"),
                                                   qgetenv("QUORVEL_BENCH_THUMBNAILS") != "0");
    return *shared;
}

// The page on screen with its controllers, as the main tab page has it.
struct ShownHome : bench::PageWindow {
    explicit ShownHome(QQmlComponent& component)
    {
        HomeBinding::dependencies();
        show(component);
    }
    ~ShownHome()
    {
        page.reset();
        // Every controller goes, so that the next binding builds them all again.
        ServiceRegistry& registry = ServiceRegistry::instance();
        registry.remove<SceneGlobalController>();
        registry.remove<HomeController>();
        registry.remove<HomeSceneController>();
        registry.remove<ScenePodController>();
        registry.remove<EditableDeviceGridController>();
        registry.remove<PairedDeviceGridController>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

struct Views {
    QTemporaryDir dir;
    QString folder = test::flatQmlViews(dir, {QUORVEL_WIDGET_VIEWS, QUORVEL_STRIP_VIEWS, QUORVEL_CREATE_SCENE_VIEWS,
                                              QUORVEL_SCENE_VIEWS, QUORVEL_HOME_VIEWS});
    QQmlEngine engine;
    QQmlComponent component{&engine};

    Views()
    {
        // The thumbnails come through the application's image provider.
        engine.addImageProvider(QLatin1String(SceneThumbnailImageProvider::kName), new SceneThumbnailImageProvider);
        component.loadUrl(QUrl::fromLocalFile(folder + QStringLiteral("/HomePage.qml")));
    }
};

// Frames until the page's start-up animations (the background's first
// cross-fade) are over, so that steps measure the page at rest.
bool settle(QQuickWindow& window)
{
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return window.isExposed();
}

Views& views()
{
    static Views* shared = new Views;
    return *shared;
}

// Budget: at most 0.5 ms for one refresh over 50 lights (the gradient made anew).
void BM_HeaderRefresh50Lights(benchmark::State& state)
{
    home();
    SceneGlobalController header;
    header.onInit();
    header.onFirstFrame();
    QList<BleDevice*> lights = DeviceManager::instance().devices();
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new colour on one light: the gradient and its signature change.
        BleDeviceAbilities::applyUniformColor(*lights[step % kLights],
                                              XYYColor::fromDisplayRgb(QColor::fromHsv(step * 7 % 360, 255, 255)));
        ++step;
        state.ResumeTiming();
        header.refreshNow();
    }
    header.onClose();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_HeaderRefresh50Lights)->Unit(benchmark::kMicrosecond);

// Budget: at most 150 ms from the binding to the first frame.
void BM_HomeTabFirstFrame(benchmark::State& state)
{
    home();
    Views& v = views();
    ServiceRegistry::instance().put<RouteVisibilityObserver>(std::make_shared<RouteVisibilityObserver>(), {}, true);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ShownHome shown(v.component);
        if (!shown.page) {
            state.SkipWithError(v.component.errorString().toUtf8().constData());
            break;
        }
        if (!test::waitForFrame(shown.window)) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["lights"] = kLights;
    state.counters["scenes"] = double(SceneManager::instance().scenes().size());
}
BENCHMARK(BM_HomeTabFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Budget: at most 4 ms median for a step of the scene row to its frame.
void BM_SceneRowScrollStep(benchmark::State& state)
{
    home();
    Views& v = views();
    ServiceRegistry::instance().put<RouteVisibilityObserver>(std::make_shared<RouteVisibilityObserver>(), {}, true);
    ShownHome shown(v.component);
    QQuickItem* row = shown.page ? test::findItem(shown.page.get(), QStringLiteral("sceneRow")) : nullptr;
    if (!row || !test::waitForFrame(shown.window) || !settle(shown.window)) {
        state.SkipWithError("no scene row");
        return;
    }
    const qreal end = row->property("contentWidth").toReal();
    qreal x = 0;
    for (auto _ : state) {
        x += 116;
        if (x > end - 420)
            x = 0;
        QElapsedTimer timer;
        timer.start();
        row->setProperty("contentX", x);
        if (!test::waitForFrame(shown.window)) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SceneRowScrollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Budget: at most 4 ms median for a step of the header's brightness drag,
// through every light's throttle, to the frame.
void BM_BrightnessDragStep(benchmark::State& state)
{
    home();
    Views& v = views();
    ServiceRegistry::instance().put<RouteVisibilityObserver>(std::make_shared<RouteVisibilityObserver>(), {}, true);
    ShownHome shown(v.component);
    auto header = ServiceRegistry::instance().find<SceneGlobalController>();
    if (!shown.page || !header || !test::waitForFrame(shown.window)) {
        state.SkipWithError("no header");
        return;
    }
    header->onFirstFrame();
    if (!settle(shown.window)) {
        state.SkipWithError("no frame");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const double value = 0.2 + 0.6 * (step++ % 40) / 40.0;
        QElapsedTimer timer;
        timer.start();
        header->sliderChanged(value);
        if (!test::waitForFrame(shown.window)) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    header->sliderReleased();
}
BENCHMARK(BM_BrightnessDragStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Run in a child process of its own (see BM_ThumbnailMemory): from before
// the page is built until the row was scrolled from end to end, how far
// the resident peak rose, and the stored thumbnails' bytes.
void BM_ThumbnailRowPeak(benchmark::State& state)
{
    home();
    Views& v = views();
    ServiceRegistry::instance().put<RouteVisibilityObserver>(std::make_shared<RouteVisibilityObserver>(), {}, true);
    double pngBytes = 0;
    for (const SceneModel& scene : SceneManager::instance().scenes()) {
        if (const std::optional<QByteArray> bytes = SceneManager::instance().getSceneThumbnail(scene.id()))
            pngBytes += double(bytes->size());
    }
    for (auto _ : state) {
        // The set-up's freed heap goes back first, so that growth is new memory.
        malloc_trim(0);
        bench::resetPeakRss();
        const long startKb = bench::statusKb("VmRSS");
        ShownHome shown(v.component);
        QQuickItem* row = shown.page ? test::findItem(shown.page.get(), QStringLiteral("sceneRow")) : nullptr;
        if (!row || !test::waitForFrame(shown.window)) {
            state.SkipWithError("no scene row");
            return;
        }
        const qreal end = row->property("contentWidth").toReal() - 420;
        for (qreal x = 0; x <= end + 116; x += 116) {
            row->setProperty("contentX", std::min(x, end));
            if (!test::waitForFrame(shown.window)) {
                state.SkipWithError("no frame");
                return;
            }
        }
        state.counters["growth_kb"] = double(bench::statusKb("VmHWM") - startKb);
    }
    state.counters["png_kb"] = pngBytes / 1024;
}

// The peak of a child run of BM_ThumbnailRowPeak: {growth_kb, png_kb}, or
// none when the child failed.
std::optional<std::pair<double, double>> childPeak(bool withThumbnails)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_BENCH_THUMBNAILS"), withThumbnails ? QStringLiteral("1") : QStringLiteral("0"));
    environment.insert(QStringLiteral("QUORVEL_BENCH_ROW_PEAK"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--benchmark_filter=^BM_ThumbnailRowPeak/"), QStringLiteral("--benchmark_format=json")});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return std::nullopt;
    const QJsonArray runs = QJsonDocument::fromJson(child.readAllStandardOutput()).object().value(QStringLiteral("benchmarks")).toArray();
    if (runs.isEmpty() || runs.first().toObject().contains(QStringLiteral("error_message")))
        return std::nullopt;
    const QJsonObject run = runs.first().toObject();
    return std::make_pair(run.value(QStringLiteral("growth_kb")).toDouble(), run.value(QStringLiteral("png_kb")).toDouble());
}

// Budget: the 200 thumbnails raise the resident peak of showing the home
// tab and scrolling its row from end to end by at most their PNG bytes
// plus 8 MB, against the same home whose scenes have no thumbnails. Each
// side runs in a fresh process, so that neither inherits the other's heap.
void BM_ThumbnailMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const auto with = childPeak(true);
        const auto without = childPeak(false);
        if (!with || !without) {
            state.SkipWithError("a child run failed");
            return;
        }
        const double growthKb = with->first - without->first;
        const double budgetKb = with->second + 8 * 1024;
        state.counters["thumbnails_kb"] = growthKb;
        state.counters["png_kb"] = with->second;
        state.counters["budget_kb"] = budgetKb;
        if (growthKb > budgetKb)
            state.SkipWithError("over budget");
    }
}
BENCHMARK(BM_ThumbnailMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // A frame as soon as one is asked for: the offscreen platform otherwise
    // waits 5 ms after each update request, which is no work of the page
    // (QT_QPA_UPDATE_IDLE_TIME=5 puts it back).
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // Folders of this run alone: a child run must not find another's thumbnails.
    test::isolateProcessFolders();
    return bench::runPageBenchmarks(argc, argv, [] {
        registerWidgetQmlTypes();
        registerCreateSceneQmlTypes();
        registerSceneQmlTypes();
        registerHomeQmlTypes();
        if (qEnvironmentVariableIsSet("QUORVEL_BENCH_ROW_PEAK"))
            benchmark::RegisterBenchmark("BM_ThumbnailRowPeak", BM_ThumbnailRowPeak)->Iterations(1);
    });
}
