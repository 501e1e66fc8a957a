// The histogram of the image palette and the structured selection. Budgets:
// a 4000 x 3000 generated scene in strict mode binned in at most 120 ms
// (10 ns per pixel) with at most 64 MB of extra heap at its peak (the pixel
// pass is split into fixed bands of rows; one worker alone is shown too);
// with every refinement on, at most 3 times the strict time (4 times with
// region growing, below) and 10 bytes of extra heap per pixel; the
// structured selection over 12 candidates (792 combinations) within 5 ms,
// over the bounded worst case (20 of 40 candidates, 15,504 combinations)
// within 60 ms; hue_recovered_process_image on the 12-megapixel scene in
// strict mode, 5 and 16 colours, within 150 ms and 64 MB of extra heap, on
// one megapixel within 15 ms; the 9-colour sort within 10 ms.
//
// Region growing does about 2.9 times the strict build's work in all
// (all_threads_cpu_ms), and its five region sums are each one chain of
// additions in raster order, so that they are the numbers a single pass
// gives: past five cores they cannot spread as the strict pass's bands do,
// and on eight it comes to about 3.6 times the strict time. On two cores
// both builds run near their work's ratio.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "allocation_counter.h"
#include "hue_recovered_palette.h"
#include "palette/candidate_pool.h"
#include "palette/hue_palette_sorter.h"
#include "palette/histogram_bins.h"
#include "palette/structured_selection.h"
#include "palette_images.h"

namespace {

using namespace hue_recovered;

// CPU time of every thread of the process, in milliseconds: beside the
// main thread's time, what the workers spent.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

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
    double allThreadsMs = 0.0;
    for (auto _ : state) {
        const size_t before = HeapBytesInUse();
        ResetHeapPeak();
        const double cpuBefore = ProcessCpuMs();
        BuildBinsResult result = workers == 0 ? BuildBins(scene.View(), params, params.darkThreshold)
                                              : BuildBinsWithWorkers(scene.View(), params, params.darkThreshold, workers);
        allThreadsMs += ProcessCpuMs() - cpuBefore;
        peakExtra = std::max(peakExtra, HeapPeakBytes() - before);
        benchmark::DoNotOptimize(result.bins.data());
    }
    state.counters["peak_extra_MB"] = static_cast<double>(peakExtra) / (1 << 20);
    state.counters["all_threads_cpu_ms"] = allThreadsMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildBinsStrict12Mp)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: region growing among the refinements; 1: path ownership (and the
// jump permission) instead, since region growing skips the structure
// analyses.
void BM_BuildBinsAllRefinements12Mp(benchmark::State& state) {
    const palette_test::TestImage& scene = Scene12Mp();
    palette_test::ScopedTuning tuning;
    tuning.Set("HUE_RECOVERED_STRICT_EXTRACTOR", "0");
    for (const char* key : {"HUE_RECOVERED_ENABLE_CONTINUITY_WEIGHTING", "HUE_RECOVERED_ENABLE_SPLIT_PRESSURE_V1",
                            "HUE_RECOVERED_ENABLE_COMPONENT_STRUCTURE_V1", "HUE_RECOVERED_ENABLE_PATH_OWNERSHIP_V1",
                            "HUE_RECOVERED_ENABLE_JUMP_CONTINUITY_MERGE_PERMISSION",
                            "HUE_RECOVERED_ENABLE_COLOR_AWARE_PATH_OWNERSHIP_V1", "HUE_RECOVERED_PICK_DIAGNOSTICS"}) {
        tuning.Set(key, "1");
    }
    tuning.Set("HUE_RECOVERED_ENABLE_REGION_GROWING_BINS", state.range(0) == 0 ? "1" : nullptr);
    const ExtractorParams params;
    size_t peakExtra = 0;
    double allThreadsMs = 0.0;
    for (auto _ : state) {
        const size_t before = HeapBytesInUse();
        ResetHeapPeak();
        const double cpuBefore = ProcessCpuMs();
        BuildBinsResult result = BuildBins(scene.View(), params, params.darkThreshold);
        allThreadsMs += ProcessCpuMs() - cpuBefore;
        peakExtra = std::max(peakExtra, HeapPeakBytes() - before);
        benchmark::DoNotOptimize(result.bins.data());
    }
    state.counters["peak_extra_MB"] = static_cast<double>(peakExtra) / (1 << 20);
    state.counters["all_threads_cpu_ms"] = allThreadsMs / static_cast<double>(state.iterations());
    state.counters["bytes_per_pixel"] = static_cast<double>(peakExtra) / (static_cast<double>(scene.width) * scene.height);
}
BENCHMARK(BM_BuildBinsAllRefinements12Mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Candidates spread around the wheel with mixed strengths.
std::vector<Bin> SelectionCandidates(int count) {
    std::vector<Bin> bins;
    for (int i = 0; i < count; ++i) {
        Bin bin;
        bin.h = (i * 0.61803398875) - static_cast<int>(i * 0.61803398875);
        bin.s = 0.35 + 0.6 * ((i * 7) % 11) / 10.0;
        bin.v = 0.55 + 0.4 * ((i * 5) % 9) / 8.0;
        bin.baseScore = 0.05 + 0.9 * ((i * 13) % count) / count;
        bin.occurrenceNorm = bin.baseScore;
        bin.count = 1;
        bins.push_back(bin);
    }
    return bins;
}

// Arg: candidates (12: the default pool; 40: bounded to the 20 strongest).
void BM_SelectStructuredBins(benchmark::State& state) {
    const std::vector<Bin> bins = SelectionCandidates(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        StructuredSelectionTrace trace;
        StructuredBinSelection chosen = SelectStructuredBins(bins, 5, nullptr, nullptr, &trace);
        benchmark::DoNotOptimize(chosen.bins.data());
    }
}
BENCHMARK(BM_SelectStructuredBins)->Arg(12)->Arg(40)->Unit(benchmark::kMillisecond);

// Args: megapixels (12 or 1), colours wanted.
void BM_ProcessImage(benchmark::State& state) {
    static const palette_test::TestImage oneMp = palette_test::GeneratedScene(1000, 1000, PixelFormat::Bgr24);
    static const palette_test::TestImage twelveMp = palette_test::GeneratedScene(4000, 3000, PixelFormat::Bgr24);
    const palette_test::TestImage& scene = state.range(0) == 12 ? twelveMp : oneMp;
    HueExtractRequest request{};
    request.pixels = scene.bytes.data();
    request.width = scene.width;
    request.height = scene.height;
    request.stride = scene.stride;
    request.pixelFormat = 1;
    request.paletteSize = static_cast<int32_t>(state.range(1));
    size_t peakExtra = 0;
    for (auto _ : state) {
        HueRecoveredPackage package{};
        const size_t before = HeapBytesInUse();
        ResetHeapPeak();
        benchmark::DoNotOptimize(hue_recovered_process_image(&request, &package));
        peakExtra = std::max(peakExtra, HeapPeakBytes() - before);
        benchmark::DoNotOptimize(package.count);
    }
    state.counters["peak_extra_MB"] = static_cast<double>(peakExtra) / (1 << 20);
}
BENCHMARK(BM_ProcessImage)->Args({12, 5})->Args({12, 16})->Args({1, 5})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortNineColours(benchmark::State& state) {
    std::vector<PaletteEntry> palette;
    for (int i = 0; i < 9; ++i) {
        palette.push_back({HsvToRgb((i * 0.37) - static_cast<int>(i * 0.37), 0.4 + 0.06 * i, 1.0), 1.0 + i,
                           PaletteRole::None});
    }
    const HuePaletteSorter sorter;
    for (auto _ : state) {
        std::vector<PaletteEntry> copy = palette;
        benchmark::DoNotOptimize(sorter.Sort(&copy));
    }
}
BENCHMARK(BM_SortNineColours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
