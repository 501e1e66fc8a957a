// The older palette extractor. Budget: clustering a generated 4000 x 3000
// scene under strict logic <= 300 ms on one thread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "reverse/clustering.h"

namespace {

using namespace hue_reverse;

// Colour bands with a vertical value gradient and a little noise, as a photo
// of a lit scene has.
std::vector<uint8_t> Scene(int width, int height) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
    const int base[6][3] = {{255, 40, 30}, {250, 170, 20}, {40, 200, 60}, {30, 90, 240}, {200, 60, 220}, {180, 180, 170}};
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int band = (x * 6 / width + y * 3 / height) % 6;
            const int shade = 40 + 215 * y / (height - 1);
            const int n = static_cast<int>(noise >> 28) - 8;
            uint8_t* px = &bytes[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::clamp(base[band][c] * shade / 255 + n, 0, 255));
        }
    }
    return bytes;
}

void BM_ClusterStrictScene4000x3000(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Scene(4000, 3000);
    const ImageView image{bytes.data(), 4000, 3000, 4000 * 3, kRgb24};
    const ExtractorParams params;
    size_t bins = 0;
    for (auto _ : state) {
        const ClusterResult result = ClusterImageColors(image, params, params.darkThreshold, true, true,
                                                        ClusterGateMode::kValue, ReverseClusterAxisMode::kHsv);
        bins = result.bins.size();
        benchmark::DoNotOptimize(result.avgV);
    }
    state.counters["bins"] = static_cast<double>(bins);
}
BENCHMARK(BM_ClusterStrictScene4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
