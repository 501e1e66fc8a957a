// Budgets: one chart update of the power statistics page after the light's
// daily list changed (the figures, the axis and the 30 bars, with the page's
// bindings) takes at most 2 ms offscreen; DynamicYAxisScale::compute takes
// at most 1 µs. Also reported: the frame that shows the update ("frame_ms").

#include "core/ble/ble_device.h"
#include "core/ble/device_power_stats.h"
#include "core/utils/service_registry.h"
#include "features/settings/device_power_stats_controller.h"
#include "features/settings/device_settings_controller.h"
#include "features/settings/device_settings_qml.h"
#include "features/settings/dynamic_y_axis_scale.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/widgets_qml.h"
#include "support/page_bench.h"
#include "support/quick_test_support.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

// Starts at 0.01 and grows by 1.37 each iteration, passing 5000 after about 42 steps and then
// restarting, so the timing covers small and large magnitudes rather than one repeated input.
void BM_DynamicYAxisScaleCompute(benchmark::State& state)
{
    double value = 0.01;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DynamicYAxisScale::compute(value));
        value = value > 5000 ? 0.01 : value * 1.37;
    }
}
BENCHMARK(BM_DynamicYAxisScaleCompute);

// Builds DevicePowerStats::kDays values where days with day % 7 == variant % 7 are -1.0 and the
// rest are 0.05 * ((day * 7 + variant) % 23) + 0.01 * variant; for variant 1, day 1 is -1.0 and
// day 0 is 0.06.
QList<double> dailyList(int variant)
{
    QList<double> values(DevicePowerStats::kDays);
    for (int day = 0; day < values.size(); ++day)
        values[day] = day % 7 == variant % 7 ? -1.0 : 0.05 * ((day * 7 + variant) % 23) + 0.01 * variant;
    return values;
}

// Registers both controllers before the page is created so the page finds them, then times only
// the setter call; the drawn frame is measured separately.
void BM_PowerChartUpdateAfterDailyListChange(benchmark::State& state)
{
    // A simulated light: reads change nothing and send nothing.
    BleDevice light(1, QStringLiteral("mock-bench"), QStringLiteral("Bench light"));
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.put<DeviceSettingsController>(std::make_shared<DeviceSettingsController>(&light));
    auto stats = std::make_shared<DevicePowerStatsController>();
    registry.put<DevicePowerStatsController>(stats);
    stats->onInit();

    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("appTheme"), &AppTheme::themeData());
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(QUORVEL_SETTINGS_VIEWS "/DevicePowerStatsPage.qml")));
    bench::PageWindow shown;
    // A page that fails to load skips the benchmark with the component's error text.
    if (!shown.show(component)) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    // The first frame is waited for here, so the initial layout is not counted in any iteration.
    test::waitForFrame(shown.window, 5000);

    double frameMs = 0;
    int variant = 0;
    for (auto _ : state) {
        // Incremented before use, so each iteration sets a list that differs from the one already
        // held.
        const QList<double> values = dailyList(++variant);
        QElapsedTimer timer;
        timer.start();
        light.powerStats()->setDailyEnergyKwh(values);
        // Manual time covers the setDailyEnergyKwh call alone.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        test::waitForFrame(shown.window, 5000);
        // Same timer as above, so this sum runs from the setter to the next frame and is averaged
        // over iterations.
        frameMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["frame_ms"] = benchmark::Counter(frameMs, benchmark::Counter::kAvgIterations);
    // The page is released while the controllers it was built over are still registered, then they
    // are closed and removed.
    shown.page.reset();
    stats->onClose();
    registry.remove<DevicePowerStatsController>();
    registry.remove<DeviceSettingsController>();
}
BENCHMARK(BM_PowerChartUpdateAfterDailyListChange)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // QML types are registered before any benchmark loads a page.
    return bench::runPageBenchmarks(argc, argv, [] {
        registerWidgetQmlTypes();
        registerDeviceSettingsQmlTypes();
    });
}
