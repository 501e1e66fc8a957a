// The histogram of the image palette. Budget: a 4000 x 3000 generated scene
// in strict mode binned in at most 120 ms (10 ns per pixel) with at most
// 64 MB of extra heap at its peak. The pixel pass is split into fixed bands
// of rows; the benchmark also shows one worker alone.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "allocation_counter.h"
#include "palette/histogram_bins.h"
#include "palette_images.h"

namespace {

using namespace hue_recovered;

const palette_test::TestImage& Scene12Mp() {
    static const palette_test::TestImage scene = palette_test::GeneratedScene(4000, 3000);
    return scene;
}

// Arg: pixel-pass workers; 0 = the engine's own choice.
void BM_BuildBinsStrict12Mp(benchmark::State& state) {
    const palette_test::TestImage& scene = Scene12Mp();
    const ExtractorParams params;
    const int workers = static_cast<int>(state.range(0));
    size_t peakExtra = 0;
    for (auto _ : state) {
        const size_t before = HeapBytesInUse();
        ResetHeapPeak();
        BuildBinsResult result = workers == 0 ? BuildBins(scene.View(), params, params.darkThreshold)
                                              : BuildBinsWithWorkers(scene.View(), params, params.darkThreshold, workers);
        peakExtra = std::max(peakExtra, HeapPeakBytes() - before);
        benchmark::DoNotOptimize(result.bins.data());
    }
    state.counters["peak_extra_MB"] = static_cast<double>(peakExtra) / (1 << 20);
}
BENCHMARK(BM_BuildBinsStrict12Mp)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
