// Screen sync per frame. Budgets (medians): analysing the plug-in's reduced
// 640 x 360 frame at most 0.3 ms; a 1920 x 1080 frame at most 2 ms, the
// all-black frame (every probed band scanned in full) included; one render
// call with 16 lights at most 0.5 ms (1.5 % of the 33 ms pump); the spatial
// mix of 64 lights at most 50 us, with no allocation.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "hue_recovered_screen.h"

namespace {

// A letterboxed gradient (bars of an eighth top and bottom), or all black.
std::vector<uint8_t> Frame(uint32_t width, uint32_t height, bool black) {
    std::vector<uint8_t> pixels(size_t{width} * height * 4, 0);
    if (black) return pixels;
    const uint32_t bar = height / 8;
    for (uint32_t y = bar; y < height - bar; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (size_t{y} * width + x) * 4;
            p[0] = 120;
            p[1] = static_cast<uint8_t>(40 + 200 * y / height);
            p[2] = static_cast<uint8_t>(40 + 200 * x / width);
            p[3] = 255;
        }
    }
    return pixels;
}

HueRecoveredVideoFrame View(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
    HueRecoveredVideoFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.bgra = pixels.data();
    frame.width = width;
    frame.height = height;
    frame.stride = static_cast<int32_t>(width * 4);
    return frame;
}

std::vector<HueRecoveredSpatialLightInput> Lights(int count) {
    std::vector<HueRecoveredSpatialLightInput> lights(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        HueRecoveredSpatialLightInput& light = lights[static_cast<size_t>(i)];
        std::memset(&light, 0, sizeof light);
        const std::string name = "light " + std::to_string(i);
        std::memcpy(light.name, name.c_str(), name.size());
        // Spread over the room's front wall.
        light.x = -1.0 + 2.0 * (i % 8) / 7.0;
        light.y = 0.5;
        light.z = -1.0 + 2.0 * (i / 8 % 8) / 7.0;
    }
    return lights;
}

// Args: width, height, all black (0/1).
void BM_AnalyseVideoFrame(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const std::vector<uint8_t> pixels = Frame(width, height, state.range(2) != 0);
    const HueRecoveredVideoFrame frame = View(pixels, width, height);
    HueRecoveredVideoArea areas[14];
    for (auto _ : state) {
        benchmark::DoNotOptimize(hue_recovered_analyse_video_bgra(&frame, areas, 14));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnalyseVideoFrame)
    ->Args({640, 360, 0})
    ->Args({640, 360, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RenderVideo16Lights(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Frame(640, 360, false);
    const HueRecoveredVideoFrame frame = View(pixels, 640, 360);
    const std::vector<HueRecoveredSpatialLightInput> lights = Lights(16);
    std::vector<HueRecoveredSpatialLightOutput> outputs(lights.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(hue_recovered_render_video_bgra(&frame, lights.data(), 16, outputs.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderVideo16Lights)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SpatialRender64Lights(benchmark::State& state) {
    const std::vector<HueRecoveredSpatialLightInput> lights = Lights(64);
    std::vector<HueRecoveredSpatialLightOutput> outputs(lights.size());
    HueRecoveredSpatialZoneColor zones[14];
    for (uint32_t z = 0; z < 14; ++z) zones[z] = {z, 0, z / 13.0, 1.0 - z / 13.0, 0.3 + z / 40.0};
    hue_recovered_spatial_render(1.0, lights.data(), 64, zones, 14, outputs.data());  // builds the colour tables
    const long long allocationsBefore = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hue_recovered_spatial_render(1.0, lights.data(), 64, zones, 14, outputs.data()));
        benchmark::ClobberMemory();
    }
    state.counters["allocations_per_call"] =
        static_cast<double>(AllocationCount() - allocationsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SpatialRender64Lights)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
