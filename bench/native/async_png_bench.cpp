// Wheel PNG jobs of the background worker. Budgets: masking and encoding a
// 4096 x 4096 job (render and disk excluded) <= 250 ms on one thread, with the
// whole job's peak extra memory <= 2.1 x the image; a 2048 x 2048 standard
// wheel job (render, mask, encode) <= 600 ms on one thread.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "async_png/async_png_job.h"
#include "png/png_encoder.h"

namespace {

using namespace hue_recovered;

GenerateAsyncRequest StandardWheel(int32_t size) {
    GenerateAsyncRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = size;
    request.wheel_radius = size / 2 - 2;
    return request;
}

void BM_AsyncMaskAndEncode4096(benchmark::State& state) {
    const GenerateAsyncRequest request = StandardWheel(4096);
    std::vector<uint8_t> rendered;
    RenderAsyncRequest(request, 0, &rendered);
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        state.PauseTiming();
        rgba = rendered;
        state.ResumeTiming();
        // A fresh PNG buffer, as each job has.
        std::vector<uint8_t> png;
        ConvertPremultipliedRgbaToStraight(request.size, &rgba);
        ApplyDiscMask(request.size, request.wheel_radius, &rgba);
        benchmark::DoNotOptimize(EncodeRgbaToPng(request.size, request.size, rgba, &png, nullptr));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AsyncMaskAndEncode4096)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The whole job, file included; reports the job's peak of live heap bytes
// over the image's 4n^2 bytes.
void BM_AsyncJobPeakMemory4096(benchmark::State& state) {
    const GenerateAsyncRequest request = StandardWheel(4096);
    std::string folder = (std::filesystem::temp_directory_path() / "quorvel-async-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string target = folder + "/wheel.png";
    const std::atomic<bool> stop{false};
    double worst = 0.0;
    for (auto _ : state) {
        const size_t before = HeapBytesInUse();
        ResetHeapPeak();
        benchmark::DoNotOptimize(RunAsyncJob(target, request, 0, stop));
        const double image = 4.0 * request.size * request.size;
        worst = std::max(worst, static_cast<double>(HeapPeakBytes() - before) / image);
    }
    state.counters["peak_over_image"] = worst;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AsyncJobPeakMemory4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AsyncStandardWheelJob2048(benchmark::State& state) {
    const GenerateAsyncRequest request = StandardWheel(2048);
    for (auto _ : state) {
        std::vector<uint8_t> rgba;
        std::vector<uint8_t> png;
        RenderAsyncRequest(request, 1, &rgba);
        ConvertPremultipliedRgbaToStraight(request.size, &rgba);
        ApplyDiscMask(request.size, request.wheel_radius, &rgba);
        benchmark::DoNotOptimize(EncodeRgbaToPng(request.size, request.size, rgba, &png, nullptr));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AsyncStandardWheelJob2048)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
