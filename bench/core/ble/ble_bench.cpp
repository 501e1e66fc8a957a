/*
 * Measures with Google Benchmark the throttled brightness setter and the building of BLE command
 * payloads and frames. Two throttle cases set a value that waits in an open window against one
 * that opens a new window and is sent at once; four cases encode brightness, colour, effect and
 * schedule payloads; one builds a whole colour packet. main quiets logging and creates the Qt
 * application before any benchmark runs.
 */
#include "core/ble/throttle_manager.h"
#include "core/ble_protocol/ble_command.h"
#include "core/utils/manual_clock.h"
#include "log/app_log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace quorvel;
using namespace std::chrono_literals;

// Budgets: a throttled setValue at most 1 µs; a payload encode at most 0.5 µs.

namespace {

// The same key is used to register and to set, so setValue finds the registered window and
// callback.
const QString kKey = QStringLiteral("brightness");

} // namespace

// A drag: values arrive while the window is open and wait for its end.
static void BM_ThrottledSetValue(benchmark::State& state)
{
    // No clock is advanced here, so after the first value the loop runs while the 100 ms window
    // stays open.
    ThrottleManager throttle;
    int sent = 0;
    throttle.registerKey(kKey, 100ms, [&sent](const std::any&) { ++sent; });
    double value = 0.0;
    for (auto _ : state) {
        throttle.setValue(kKey, value);
        // Each call carries a value different from the one before.
        value += 1e-6;
    }
    benchmark::DoNotOptimize(sent);
}
BENCHMARK(BM_ThrottledSetValue);

// Every value opens a new window (sent at once, timer started): the slow path.
static void BM_ThrottledSetValueOpeningWindow(benchmark::State& state)
{
    ManualClock clock;
    ThrottleManager throttle;
    int sent = 0;
    throttle.registerKey(kKey, 100ms, [&sent](const std::any&) { ++sent; });
    double value = 0.0;
    for (auto _ : state) {
        // Advancing a full window each time means every setValue finds no window open and takes
        // the sending path.
        clock.advance(100ms); // the previous window ends with nothing pending
        throttle.setValue(kKey, value);
        value += 1e-6;
    }
    // A run that took a different path would time the wrong thing, so it is marked failed instead.
    if (sent != int(state.iterations()))
        state.SkipWithError("every value should have been sent");
}
BENCHMARK(BM_ThrottledSetValueOpeningWindow);

static void BM_EncodeBrightnessPayload(benchmark::State& state)
{
    double brightness = 0.0;
    for (auto _ : state) {
        // The command is built inside the loop, so its construction is timed along with the
        // payload.
        auto payload = BrightnessCommand(brightness, false, true).payload();
        benchmark::DoNotOptimize(payload.data());
        brightness += 1e-6;
    }
}
BENCHMARK(BM_EncodeBrightnessPayload);

static void BM_EncodeColorPayload(benchmark::State& state)
{
    // Five equal colours are built once outside the loop; only payload() is timed.
    const ColorCommand command(std::vector<BleXyColor>(5, {0.3127, 0.329}));
    for (auto _ : state) {
        auto payload = command.payload();
        benchmark::DoNotOptimize(payload.data());
    }
}
BENCHMARK(BM_EncodeColorPayload);

static void BM_EncodeEffectPayload(benchmark::State& state)
{
    const EffectCommand command(EffectType::prism, 200, 7, true, {0.3127, 0.329});
    for (auto _ : state) {
        auto payload = command.payload();
        benchmark::DoNotOptimize(payload.data());
    }
}
BENCHMARK(BM_EncodeEffectPayload);

static void BM_EncodeScheduleRecord(benchmark::State& state)
{
    ProgramScheduleData schedule;
    schedule.timestamp = 1767600000;
    schedule.enabled = true;
    schedule.slotIndex = 3;
    for (auto _ : state) {
        // Here too the command is constructed per iteration, so construction counts in the figure.
        auto payload = TimerWakeSleepCommand(TimerWakeSleepAction::set, schedule, 3).payload();
        benchmark::DoNotOptimize(payload.data());
    }
}
BENCHMARK(BM_EncodeScheduleRecord);

// Payload and frame together, as a write builds them.
static void BM_BuildColorCommandFrame(benchmark::State& state)
{
    // Keeps debug logging off for the frame build.
    AppLog::setDebugEnabled(false);
    const ColorCommand command(std::vector<BleXyColor>(5, {0.3127, 0.329}));
    for (auto _ : state) {
        BlePacket packet = command.toPacket();
        benchmark::DoNotOptimize(packet.bytes().data());
    }
}
BENCHMARK(BM_BuildColorCommandFrame);

int main(int argc, char** argv)
{
    AppLog::setDebugEnabled(false);
    AppLog::setConsoleEnabled(false);
    QCoreApplication app(argc, argv); // timers need an event dispatcher
    // Removes the benchmark's own flags from argc and argv before RunSpecifiedBenchmarks picks
    // which cases run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
