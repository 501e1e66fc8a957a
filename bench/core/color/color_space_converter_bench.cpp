/*
 * Times ColorSpaceConverter's xy-to-display-RGB and RGB-to-xy conversions, each iteration
 * converting the next of four fixed inputs in turn.
 */
#include "core/color/color_space_converter.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace quorvel;

namespace {

// Budget: one conversion in at most 100 ns.
void BM_XyToDisplayRgb(benchmark::State& state)
{
    const std::array<QPointF, 4> xys{{{0.3127, 0.329}, {0.6915, 0.3038}, {0.17, 0.7}, {0.45, 0.41}}};
    std::size_t i = 0;
    for (auto _ : state) {
        // i++ & 3 cycles 0 to 3, which matches the array's four entries; the input changes each
        // iteration.
        const QPointF& xy = xys[i++ & 3];
        benchmark::DoNotOptimize(ColorSpaceConverter::xyToDisplayRgb(xy.x(), xy.y()));
    }
}
BENCHMARK(BM_XyToDisplayRgb);

void BM_RgbToXy(benchmark::State& state)
{
    const std::array<std::array<double, 3>, 4> colors{{{1, 0, 0}, {0.2, 0.7, 0.3}, {0.9, 0.9, 0.95}, {0.1, 0.2, 1}}};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& c = colors[i++ & 3];
        benchmark::DoNotOptimize(ColorSpaceConverter::rgbToXy(c[0], c[1], c[2]));
    }
}
BENCHMARK(BM_RgbToXy);

} // namespace

BENCHMARK_MAIN();
