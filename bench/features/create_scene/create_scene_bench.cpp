// The creation page's first frame is in create_scene_page_bench.cpp.
// Budget: the save service's createScene adds at most 0.1 ms to the scene
// registry's own create (compare the two medians).
#include "core/database/app_database.h"
#include "core/devices/device_manager.h"
#include "core/registries/scene_manager.h"
#include "features/create_scene/create_scene_qml.h"
#include "features/create_scene/scene_save_service.h"
#include "shared/widgets/widgets_qml.h"
#include "support/page_bench.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QCoroTask>

using namespace quorvel;

namespace {

const QList<QColor> kColors{QColor(0xFFE04040u), QColor(0xFF40C060u), QColor(0xFF4060E0u)};

// waitFor needs a default-constructible result.
QCoro::Task<int> idOf(QCoro::Task<SceneModel> creating)
{
    const SceneModel scene = co_await creating;
    co_return scene.id();
}

struct Registry {
    QTemporaryDir dir;
    AppDatabase database{AppDatabaseFiles{dir.path() + QStringLiteral("/quorvel_app.db"), {}}};
    SceneManager scenes;
    Registry() { scenes.initialize(database); }
};

void BM_RegistryCreateScene(benchmark::State& state)
{
    Registry registry;
    const QList<XYYColor> colors = ColorListExtension::toXYYColors(kColors);
    for (auto _ : state) {
        CustomSceneRequest request{.name = QStringLiteral("Bench"), .sceneType = SceneType::gradient,
                                   .colors = colors, .brightness = 0.7, .speed = 4};
        QCoro::Task<SceneModel> creating = registry.scenes.createCustomScene(std::move(request));
        benchmark::DoNotOptimize(QCoro::waitFor(idOf(std::move(creating))));
    }
}
BENCHMARK(BM_RegistryCreateScene)->Unit(benchmark::kMicrosecond);

void BM_SaveServiceCreateScene(benchmark::State& state)
{
    Registry registry;
    SceneSaveService service(registry.scenes);
    for (auto _ : state) {
        SceneSaveInput input{.name = QStringLiteral("Bench"), .colors = kColors, .speed = 4, .brightness = 0.7};
        QCoro::Task<SceneModel> creating = service.createScene(std::move(input));
        benchmark::DoNotOptimize(QCoro::waitFor(idOf(std::move(creating))));
    }
}
BENCHMARK(BM_SaveServiceCreateScene)->Unit(benchmark::kMicrosecond);

// The service's own share of a create: the checks, the type and the colour
// conversion it does before handing over to the registry.
void BM_SaveServiceOwnWork(benchmark::State& state)
{
    const SceneSaveInput input{.name = QStringLiteral("Bench"), .colors = kColors, .speed = 4, .brightness = 0.7};
    for (auto _ : state) {
        SceneSaveService::_validateSceneInput(input);
        benchmark::DoNotOptimize(SceneSaveService::sceneTypeFor(input.colors));
        benchmark::DoNotOptimize(ColorListExtension::toXYYColors(input.colors));
    }
}
BENCHMARK(BM_SaveServiceOwnWork)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The page benchmark's lights are simulated.
    qputenv("QUORVEL_BLE_BACKEND", "simulated");
    return bench::runPageBenchmarks(
        argc, argv,
        [] {
            registerWidgetQmlTypes();
            registerCreateSceneQmlTypes();
        },
        [] { DeviceManager::resetForTesting(); });
}
