// The histogram of the image palette and the structured selection. Budgets:
// a 4000 x 3000 generated scene in strict mode binned in at most 120 ms
// (10 ns per pixel) with at most 64 MB of extra heap at its peak (the pixel
// pass is split into fixed bands of rows; one worker alone is shown too);
// with every refinement on, at most 3 times the strict time and 10 bytes of
// extra heap per pixel; the structured selection over 12 candidates (792
// combinations) within 5 ms, over the bounded worst case (20 of 40
// candidates, 15,504 combinations) within 60 ms.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <vector>

#include "allocation_counter.h"
#include "palette/candidate_pool.h"
#include "palette/histogram_bins.h"
#include "palette/structured_selection.h"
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
    for (auto _ : state) {
        const size_t before = HeapBytesInUse();
        ResetHeapPeak();
        BuildBinsResult result = BuildBins(scene.View(), params, params.darkThreshold);
        peakExtra = std::max(peakExtra, HeapPeakBytes() - before);
        benchmark::DoNotOptimize(result.bins.data());
    }
    state.counters["peak_extra_MB"] = static_cast<double>(peakExtra) / (1 << 20);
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

}  // namespace

BENCHMARK_MAIN();
