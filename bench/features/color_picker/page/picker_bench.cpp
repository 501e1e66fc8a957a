// Budgets: a device switch that loads a five-point light into the wheel
// ≤ 20 ms; loadSections over 57 presets ≤ 1 ms; on the software renderer,
// opening the page for a five-point light ≤ 300 ms to its first frame
// (≤ 150 ms with the pictures cached), a panel switch shown in the next
// frame, and 20 more openings growing resident memory by ≤ 10 MiB.
#include "app_library.h"
#include "core/color/hue_cpp_picker_mapper.h"
#include "core/database/app_database.h"
#include "core/database/device_dao.h"
#include "core/database/device_repository.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "core/utils/service_registry.h"
#include "features/color_picker/color_wheel/controllers/color_wheel_view_controller.h"
#include "features/color_picker/effects/effect_preset_library.h"
#include "features/color_picker/effects/effect_preset_repository.h"
#include "features/color_picker/page/color_picker_binding.h"
#include "features/color_picker/page/color_picker_controller.h"
#include "l10n/translations_startup.h"
#include "log/app_log.h"
#include "main/app_route_table.h"
#include "main/qml_registration.h"
#include "route/app_navigator.h"
#include "route/app_routes.h"
#include "route/route_visibility_observer.h"
#include "support/page_bench.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <QCoroTask>

#include <cmath>
#include <fstream>
#include <string>

using namespace quorvel;

namespace {

// Five rounds of event processing, so events posted while earlier ones are handled still get run.
// It does not wait for timers.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

template <typename T>
void await(QCoro::Task<T> task)
{
    // Blocks until the task finishes and discards any result.
    QCoro::waitFor(std::move(task));
}

XYYColor wheelColor(QPointF point)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    return XYYColor::fromComponents(mapper.displayPointToXy(point), point, mapper.displayPointToDisplayColor(point, false));
}

BleDevice* fivePointLight(const QString& id, double turn)
{
    auto* light = new BleDevice(1, id, id);
    light->setDeviceInfo(DeviceInfo{.colorPoints = 5});
    light->setLightMode(LightMode::color);
    QList<XYYColor> colors;
    for (int i = 0; i < 5; ++i)
        colors.append(wheelColor(QPointF(0.55 * std::cos(turn + 1.25 * i), 0.55 * std::sin(turn + 1.25 * i))));
    light->storeXyYColors(colors);
    return light;
}

// Returns resident memory in kB on systems with `/proc/self/status`, or -1 when no `VmRSS` line is
// found.
long rssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// The registries over a database in a temporary folder, two five-point lights.
struct World {
    // Declared first, so the folder exists before the database is opened in it. It is also
    // destroyed last, after the database.
    QTemporaryDir dir;
    AppDatabase database{AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}}};
    std::shared_ptr<EffectPresetRepository> presets = EffectPresetRepository::create(database);
    BleDevice* desk = nullptr;
    BleDevice* shelf = nullptr;

    World()
    {
        // Resetting first clears devices left by an earlier benchmark before the manager is
        // initialized on this database.
        DeviceManager::resetForTesting();
        await(DeviceManager::instance().initialize(
            std::make_shared<DriftDeviceRepository>(std::make_shared<DriftDeviceDao>(database))));
        SceneManager::instance().initialize(database);
        await(presets->initialize());
        ServiceRegistry::instance().put<EffectPresetRepository>(presets, {}, true);
        desk = fivePointLight(QStringLiteral("mock-desk"), 0.0);
        shelf = fivePointLight(QStringLiteral("mock-shelf"), 0.6);
        await(DeviceManager::instance().addDevice(desk));
        await(DeviceManager::instance().addDevice(shelf));
    }
    ~World()
    {
        // The manager is reset, its queued events are run, and only then is the registry cleared.
        DeviceManager::resetForTesting();
        settle();
        ServiceRegistry::instance().reset();
    }
};

void BM_DeviceSwitchHydratesFivePointLight(benchmark::State& state)
{
    World world;
    ColorPickerCoordinatorController coordinator(world.desk);
    ColorPickerController page(&coordinator, world.presets);
    page.onInit();
    auto wheel = std::make_shared<ColorWheelViewController>(&coordinator, PalettePresentationMode::standard,
                                                            coordinator.standardSession());
    wheel->updateSize(QSizeF(396, 500));
    wheel->onInit();
    settle();
    // Registered under the standard wheel tag only after the wheel has loaded. It is removed again
    // before `onClose` at the end.
    ServiceRegistry::instance().put<ColorWheelViewController>(wheel, ColorPickerController::kStandardWheelTag);
    bool toShelf = true;
    for (auto _ : state) {
        // Alternating the lights makes every iteration a real switch to different colours.
        page.selectDevice(toShelf ? world.shelf : world.desk);
        settle();
        if (!coordinator.standardSession()->isReady() || wheel->colorPoints().size() != 5)
            state.SkipWithError("the wheel did not load the light");
        toShelf = !toShelf;
    }
    ServiceRegistry::instance().remove<ColorWheelViewController>(ColorPickerController::kStandardWheelTag);
    wheel->onClose();
}
BENCHMARK(BM_DeviceSwitchHydratesFivePointLight)->Unit(benchmark::kMillisecond);

void BM_LoadSections57Presets(benchmark::State& state)
{
    World world;
    // Fifty copies of one library preset, each with its own id and title. The odd ones are
    // switched to candle, 25 of each type.
    for (int i = 0; i < 50; ++i) {
        EffectPresetDefinition preset = *EffectPresetLibrary::find(QStringLiteral("fireplace-default"));
        preset.id = QStringLiteral("fireplace-runtime-%1").arg(i);
        preset.title = QStringLiteral("Custom %1").arg(i);
        if (i % 2)
            preset.effectType = EffectType::candle;
        await(world.presets->savePreset(preset));
    }
    // The benchmark expects 57 presets in the cache after these 50 saves.
    if (world.presets->cache().size() != 57)
        state.SkipWithError("not 57 presets");
    for (auto _ : state)
        benchmark::DoNotOptimize(world.presets->loadSections());
}
BENCHMARK(BM_LoadSections57Presets)->Unit(benchmark::kMicrosecond);

// The application's window with its route stack.
struct Shell {
    // The observer is declared before the navigator, which receives its raw pointer.
    std::shared_ptr<RouteVisibilityObserver> observer = std::make_shared<RouteVisibilityObserver>();
    std::shared_ptr<AppNavigator> navigator =
        std::make_shared<AppNavigator>(AppRouteTable::routes(), std::vector<NavigatorObserver*>{observer.get()});
    QQuickView view;

    Shell()
    {
        registerQmlTypes();
        ServiceRegistry::instance().put<RouteVisibilityObserver>(observer, {}, true);
        ServiceRegistry::instance().put<AppNavigator>(navigator, {}, true);
        installShellContext(*view.engine(), navigator.get());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 780);
        view.setSource(mainQmlUrl());
        view.show();
        // Two frames are shown so the shell's first page is on screen before anything is timed.
        nextFrame();
        nextFrame();
    }
    ~Shell()
    {
        // Pops until `pop` returns false, then keeps events running for 400 ms.
        while (navigator->pop()) {
        }
        waitMs(400);
    }

    // Until the next frame has been swapped; its time in ms.
    double nextFrame()
    {
        QElapsedTimer timer;
        timer.start();
        bench::nextFrame(view);
        return double(timer.nsecsElapsed()) / 1e6;
    }
    static void waitMs(int ms)
    {
        // A local event loop keeps timers and events running during the wait, which a sleep would
        // not.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Pushes the picker and returns the ms to the first frame that shows it.
    double openPicker(BleDevice* light)
    {
        QElapsedTimer timer;
        timer.start();
        // The measured time covers the push and the first frame after it.
        navigator->pushNamed(QStringLiteral("/color-picker"), ColorPickerBinding::arguments(*light));
        nextFrame();
        return double(timer.nsecsElapsed()) / 1e6;
    }
    void closePicker()
    {
        navigator->pop();
        waitMs(350);
        settle();
    }
    QQuickItem* find(const QString& name) const
    {
        // A `std::function` lets the lambda call itself. The search is depth-first and returns the
        // first item with the name, or nullptr if there is none.
        std::function<QQuickItem*(QQuickItem*)> visit = [&](QQuickItem* at) -> QQuickItem* {
            if (at->objectName() == name)
                return at;
            for (QQuickItem* child : at->childItems()) {
                if (QQuickItem* found = visit(child))
                    return found;
            }
            return nullptr;
        };
        return visit(view.rootObject());
    }
};

void BM_OpenPickerToFirstFrame(benchmark::State& state)
{
    World world;
    Shell shell;
    double first = -1;
    for (auto _ : state) {
        const double ms = shell.openPicker(world.desk);
        // Keeps the first, cold opening apart from the rest.
        if (first < 0)
            first = ms;
        // Manual time takes only the opening's milliseconds, so closing is left out of the result.
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        shell.closePicker();
        state.ResumeTiming();
    }
    state.counters["firstOpenMs"] = first;
}
BENCHMARK(BM_OpenPickerToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PanelSwitchFrames(benchmark::State& state)
{
    World world;
    Shell shell;
    shell.openPicker(world.desk);
    Shell::waitMs(400);
    auto page = ServiceRegistry::instance().find<ColorPickerController>();
    int worstFrames = 0;
    int mode = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page->selectPageModeValue(mode);
        QQuickItem* panel = shell.find(QStringLiteral("pickerPanel%1").arg(mode));
        int frames = 0;
        // Frames are counted until the panel is visible, up to 10. If no panel with that name is
        // found, all 10 frames are counted.
        do {
            shell.nextFrame();
            ++frames;
        } while (!(panel && panel->isVisible()) && frames < 10);
        worstFrames = std::max(worstFrames, frames);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The cycle runs 0 → 1 → 3 → 0, so mode 2 is never selected.
        mode = mode == 0 ? 1 : (mode == 1 ? 3 : 0);
    }
    state.counters["worstFrames"] = worstFrames;
    shell.closePicker();
}
BENCHMARK(BM_PanelSwitchFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_TwentyOpeningsResidentGrowth(benchmark::State& state)
{
    World world;
    Shell shell;
    shell.openPicker(world.desk);
    // One opening and closing before measuring, so the allocations of the first opening are not
    // counted as growth.
    shell.closePicker();
    for (auto _ : state) {
        const long before = rssKb();
        for (int i = 0; i < 20; ++i) {
            shell.openPicker(i % 2 ? world.shelf : world.desk);
            Shell::waitMs(60);
            shell.closePicker();
        }
        // If `rssKb` finds no `VmRSS` line, both reads are -1 and the growth shows as 0.
        state.counters["growthMiB"] = double(rssKb() - before) / 1024.0;
    }
}
BENCHMARK(BM_TwentyOpeningsResidentGrowth)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    AppLog::setDebugEnabled(false);
    AppLog::setConsoleEnabled(false);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software renderer is used unless the caller chose another backend.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // Translations are set up before any page is built.
    initializeTranslations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
