// Budget: a bridge call costs at most 1 µs more than the engine function it
// calls. The Native* cases time the engine alone, the Bridge* cases the same
// call through the bridge; Overhead times the bridge around a function that
// does nothing.

#include "core/color/hue_cpp_picker_mapper.h"
#include "core/color/native_picker_records.h"
#include "log/app_log.h"

#include "hue_recovered_picker.h"

#include <benchmark/benchmark.h>

#include <string_view>

using namespace quorvel;

namespace {

const QPointF kXy{0.4, 0.35};
const QPointF kPoint{0.3, -0.2};

// The request is built inside the loop and passed with the result by pointer; both the return code
// and the written point are kept from being optimised away.
void BM_NativeXyToDisplayPoint(benchmark::State& state)
{
    for (auto _ : state) {
        HueRecoveredPickerXyRequest request{kXy.x(), kXy.y(), 0, 0};
        HueRecoveredPoint out{};
        benchmark::DoNotOptimize(hue_recovered_picker_xy_to_display_point(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_NativeXyToDisplayPoint);

void BM_BridgeXyToDisplayPoint(benchmark::State& state)
{
    // The shared mapper, looked up once before the loop so only the call itself is timed.
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(mapper.xyToDisplayPoint(kXy, false));
}
BENCHMARK(BM_BridgeXyToDisplayPoint);

void BM_NativeDisplayPointToXy(benchmark::State& state)
{
    for (auto _ : state) {
        HueRecoveredPickerDisplayPointRequest request{};
        request.x = kPoint.x();
        request.y = kPoint.y();
        HueRecoveredPoint out{};
        benchmark::DoNotOptimize(hue_recovered_picker_display_point_to_xy(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_NativeDisplayPointToXy);

void BM_BridgeDisplayPointToXy(benchmark::State& state)
{
    HueCppPickerMapper& mapper = HueCppPickerMapper::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(mapper.displayPointToXy(kPoint));
}
BENCHMARK(BM_BridgeDisplayPointToXy);

// Matches the engine's display-point-to-xy signature but does no work: it writes only out->x and
// returns 0.
std::int32_t doNothing(const native::HueRecoveredPickerDisplayPointRequest*, native::HueRecoveredPoint* out)
{
    out->x = 0.25;
    return 0;
}

void BM_BridgeOverhead(benchmark::State& state)
{
    // The resolver returns doNothing's address only for the display-point-to-xy symbol name and
    // null for any other name, so this call reaches the empty function instead of the engine.
    HueCppPickerMapper mapper([](const char* name) -> void* {
        return std::string_view(name) == "hue_recovered_picker_display_point_to_xy" ? reinterpret_cast<void*>(&doNothing)
                                                                                    : nullptr;
    });
    // The time here is the bridge's own cost around a body that does nothing, to compare against
    // the Native and Bridge pairs.
    for (auto _ : state)
        benchmark::DoNotOptimize(mapper.displayPointToXy(kPoint));
}
BENCHMARK(BM_BridgeOverhead);

} // namespace

int main(int argc, char** argv)
{
    AppLog::setConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
