// Wheel renders and PNG encoding. Budgets: a 512 x 512 standard wheel on 4
// workers at least 2.5 times as fast as on one (needs 4 free cores); PNG
// encoding at least 200 MB/s of image data.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "hue_recovered_render.h"
#include "png/png_encoder.h"
#include "render/wheel_render.h"

namespace {

using namespace hue_recovered;

HueRecoveredPickerRenderRequest WheelRequest(int32_t mode, int32_t size) {
    HueRecoveredPickerRenderRequest request;
    std::memset(&request, 0, sizeof request);
    request.mode = mode;
    request.size = size;
    return request;
}

// Standard wheel, 512 x 512, on 1 to 4 workers.
void BM_RenderStandardWheel512(benchmark::State& state) {
    const HueRecoveredPickerRenderRequest request = WheelRequest(0, 512);
    std::vector<uint8_t> rgba(512 * 512 * 4);
    const int workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderPickerRgba(request, rgba.data(), static_cast<int32_t>(rgba.size()), workers));
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = workers;
}
BENCHMARK(BM_RenderStandardWheel512)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderTemperatureWheel512(benchmark::State& state) {
    const HueRecoveredPickerRenderRequest request = WheelRequest(2, 512);
    std::vector<uint8_t> rgba(512 * 512 * 4);
    const int workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderPickerRgba(request, rgba.data(), static_cast<int32_t>(rgba.size()), workers));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderTemperatureWheel512)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Encoding a size x size RGBA image; bytes processed are the image's.
void BM_EncodePng(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::vector<uint8_t> png;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeRgbaToPng(size, size, rgba, &png, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgba.size()));
}
BENCHMARK(BM_EncodePng)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
