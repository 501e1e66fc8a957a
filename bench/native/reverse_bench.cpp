// The older palette extractor. Budgets, one thread each: clustering a
// generated 4000 x 3000 scene under strict logic <= 300 ms; the 9-colour
// exhaustive sort <= 5 ms; a greedy pick of 16 from 2,560 bins <= 20 ms; on
// the bins of a generated scene, the size-9 beam search <= 300 ms and the
// five-colour structured search <= 20 ms. The whole extraction of a generated
// 4000 x 3000 scene: strict logic <= 350 ms with at most 64 MB of extra heap
// at its peak; "product_local" with 5 colours <= 500 ms, with 9 <= 1 s.
// Trace lines go to standard error: run with 2>/dev/null.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "allocation_counter.h"
#include "reverse/clustering.h"
#include "reverse/extraction_pipeline.h"
#include "reverse/color_conversions.h"
#include "reverse/greedy_pick.h"
#include "reverse/palette_selection.h"
#include "reverse/path_sort.h"

namespace {

using namespace hue_reverse;

// Colour bands with a vertical value gradient and a little noise, as a photo
// of a lit scene has.
std::vector<uint8_t> Scene(int width, int height) {
    // The width is cast to size_t before multiplying, so the byte count is computed in size_t:
    // three bytes per pixel, tightly packed.
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
    // Six base colours, one for each band index 0..5.
    const int base[6][3] = {{255, 40, 30}, {250, 170, 20}, {40, 200, 60}, {30, 90, 240}, {200, 60, 220}, {180, 180, 170}};
    // A fixed seed makes every run produce the same image.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Linear congruential step; unsigned overflow wraps by definition.
            noise = noise * 1664525u + 1013904223u;
            // x*6/width gives 0..5 across the image and y*3/height gives 0..2 down it; their sum
            // mod 6 shifts the bands by one every third of the height. Example, 4000 x 3000 at
            // (2000, 1500): 3 + 1 = 4, the fifth base colour.
            const int band = (x * 6 / width + y * 3 / height) % 6;
            // The shade runs from 40 on the top row to 255 on the bottom one. It divides by height
            // - 1, so height must be at least 2. Example: y = 1500 of 3000 gives 40 + 322500/2999
            // = 40 + 107 = 147.
            const int shade = 40 + 215 * y / (height - 1);
            // The top four bits give 0..15, so the noise is -8..7.
            const int n = static_cast<int>(noise >> 28) - 8;
            uint8_t* px = &bytes[(static_cast<size_t>(y) * width + x) * 3];
            // Each channel is the base scaled by shade/255, plus the noise, clamped to a byte; for
            // example, 255 at shade 147 with noise -8 gives 147 - 8 = 139.
            for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::clamp(base[band][c] * shade / 255 + n, 0, 255));
        }
    }
    return bytes;
}

void BM_ClusterStrictScene4000x3000(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Scene(4000, 3000);
    // The stride is width times 3 because the rows have no padding.
    const ImageView image{bytes.data(), 4000, 3000, 4000 * 3, kRgb24};
    const ExtractorParams params;
    size_t bins = 0;
    for (auto _ : state) {
        // The fourth argument is true here and false in SceneSource, which its comment calls
        // outside strict logic.
        const ClusterResult result = ClusterImageColors(image, params, params.darkThreshold, true, true,
                                                        ClusterGateMode::kValue, ReverseClusterAxisMode::kHsv);
        // Only the last iteration's bin count is reported; the scene is fixed, so every iteration
        // should give the same count.
        bins = result.bins.size();
        benchmark::DoNotOptimize(result.avgV);
    }
    state.counters["bins"] = static_cast<double>(bins);
}
BENCHMARK(BM_ClusterStrictScene4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExhaustiveSortNineColours(benchmark::State& state) {
    std::vector<Rgb> colours;
    for (int i = 0; i < 9; ++i) {
        // The hue is the fractional part of i * 0.37; i = 3 gives 1.11, so 0.11.
        Rgb c = HsvToRgb({(i * 0.37) - static_cast<int>(i * 0.37), 0.3 + 0.07 * i, 0.6 + 0.04 * i});
        c.weight = 0.1 + 0.1 * i;
        colours.push_back(c);
    }
    const SorterConfig config;
    for (auto _ : state) benchmark::DoNotOptimize(ComputeSortExecutionDebug(colours, config).totalCost);
}
BENCHMARK(BM_ExhaustiveSortNineColours)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every cell of the default grid occupied.
CandidateBins GridBins() {
    // 4 value rows x 10 saturation rows x 64 hues = 2,560 bins, one per grid cell, each at its
    // cell's centre: h = 0 gives 0.5/64.
    CandidateBins source;
    uint32_t seed = 99;
    for (int v = 0; v < 4; ++v) {
        for (int s = 0; s < 10; ++s) {
            for (int h = 0; h < 64; ++h) {
                seed = seed * 1664525u + 1013904223u;
                Bin bin;
                bin.h = (h + 0.5) / 64;
                bin.s = (s + 0.5) / 10;
                bin.v = (v + 0.5) / 4;
                bin.lchHue = bin.h;
                // The top 12 bits of the seed give counts of 1..4096, so no bin is empty.
                bin.count = 1 + (seed >> 20);
                source.candidates.push_back(bin);
            }
        }
    }
    std::vector<Bin>& bins = source.candidates;
    uint32_t largest = 0;
    for (const Bin& b : bins) largest = std::max(largest, b.count);
    // Occurrence is count over the largest count, so the most frequent bin gets 1; largest is at
    // least 1, so there is no division by zero.
    for (Bin& b : bins) b.occurrence = static_cast<double>(b.count) / largest;
    // CalcBinValues runs only after every occurrence is filled in.
    CalcBinValues(&bins, ExtractorParams{}, false);
    // The ranking is the identity order, 0..2559.
    for (int32_t i = 0; i < static_cast<int32_t>(bins.size()); ++i) source.ranking.push_back(i);
    return source;
}

void BM_GreedyPick16Of2560(benchmark::State& state) {
    const CandidateBins source = GridBins();
    const ExtractorParams params;
    for (auto _ : state) benchmark::DoNotOptimize(RunGreedyStage(source, params, 16).palette.size());
}
BENCHMARK(BM_GreedyPick16Of2560)->Unit(benchmark::kMillisecond)->UseRealTime();

// The candidate bins of a generated scene outside strict logic.
std::vector<Bin> SceneSource() {
    // A smaller 800 x 600 scene; it is clustered once, before the timed loop, so only the pick is
    // measured.
    const std::vector<uint8_t> bytes = Scene(800, 600);
    const ImageView image{bytes.data(), 800, 600, 800 * 3, kRgb24};
    const ExtractorParams params;
    ClusterResult clustered = ClusterImageColors(image, params, params.darkThreshold, false, true,
                                                 ClusterGateMode::kValue, ReverseClusterAxisMode::kHsv);
    CandidateBins source;
    // PrepareCandidates fills the whole CandidateBins, but only its candidates are returned.
    PrepareCandidates(&clustered.bins, params, false, &source);
    return source.candidates;
}

void BM_BeamSearchNineColours(benchmark::State& state) {
    const std::vector<Bin> source = SceneSource();
    const ExtractorParams params;
    for (auto _ : state) benchmark::DoNotOptimize(PickPaletteGlobalPathAware(source, params, 9).size());
    state.counters["bins"] = static_cast<double>(source.size());
}
BENCHMARK(BM_BeamSearchNineColours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StructuredSearchFiveColours(benchmark::State& state) {
    const std::vector<Bin> source = SceneSource();
    const ExtractorParams params;
    // No size is passed; the header gives this search five colours.
    for (auto _ : state) benchmark::DoNotOptimize(PickPaletteStructured(source, params).size());
}
BENCHMARK(BM_StructuredSearchFiveColours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractStrictScene4000x3000(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Scene(4000, 3000);
    const ImageView image{bytes.data(), 4000, 3000, 4000 * 3, kRgb24};
    // The peak is reset and the baseline is read once, before the loop, so the counter reports the
    // highest peak over all iterations; the scene's bytes are already allocated, so they are not
    // counted.
    ResetHeapPeak();
    const size_t before = HeapBytesInUse();
    // Five colours with default options.
    for (auto _ : state) benchmark::DoNotOptimize(ExtractHueLikePalette(image, 5, {}).size());
    state.counters["peak_extra_MB"] = static_cast<double>(HeapPeakBytes() - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExtractStrictScene4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractProductLocalScene4000x3000(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Scene(4000, 3000);
    const ImageView image{bytes.data(), 4000, 3000, 4000 * 3, kRgb24};
    // The variable, overwritten if already set, stays in effect for every iteration of this
    // benchmark.
    setenv("HUE_NATIVE_WRAPPER_MODE", "product_local", 1);
    const int32_t size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ExtractHueLikePalette(image, size, {}).size());
    // It is removed afterwards so that later benchmarks run without the mode.
    unsetenv("HUE_NATIVE_WRAPPER_MODE");
}
BENCHMARK(BM_ExtractProductLocalScene4000x3000)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
