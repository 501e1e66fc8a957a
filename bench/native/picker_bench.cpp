// Hot paths of the picker engine. Budgets: one point -> colour mapping at most
// 2 us, one colour -> point search at most 0.5 ms, building the standard
// model's tables once at most 50 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "hue_recovered_picker.h"
#include "picker/standard_visual_palette.h"

namespace {

// Points spread over the disc so that no branch of the lookups is favoured.
HueRecoveredPickerDisplayPointRequest PointAt(int i, int special) {
    HueRecoveredPickerDisplayPointRequest request;
    std::memset(&request, 0, sizeof request);
    // The request is zeroed first, so every field other than x, y and special starts at zero,
    // including any anchor count, which leaves the anchor arrays unused unless a caller fills
    // them.
    const double angle = 2.399963229728653 * i;  // golden angle
    // The radius is the square root of a fraction that cycles through 0..96 over 97, so points
    // spread evenly by area, not bunched at the centre, and stay inside the unit disc; i = 0 is
    // the centre, and i = 50 gives sqrt(50/97), about 0.718.
    const double radius = std::sqrt((i % 97) / 97.0);
    request.x = radius * std::cos(angle);
    request.y = radius * std::sin(angle);
    request.special = special;
    return request;
}

// The counter advances each iteration, so no two consecutive calls map the same point.
void BM_DisplayPointToXy(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // PointAt runs inside the timed loop here, so its sqrt, cos and sin count towards the
        // measured time, unlike XyAt below, which runs with timing paused.
        const HueRecoveredPickerDisplayPointRequest request = PointAt(i++, 0);
        HueRecoveredPoint out;
        // Both the return value and the output go through DoNotOptimize so the call cannot be
        // dropped as unused.
        benchmark::DoNotOptimize(hue_recovered_picker_display_point_to_xy(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DisplayPointToXy);

void BM_DisplayPointToRgb(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const HueRecoveredPickerDisplayPointRequest request = PointAt(i++, 0);
        HueRecoveredPickerRgbResult out;
        benchmark::DoNotOptimize(hue_recovered_picker_display_point_to_rgb(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DisplayPointToRgb);

// The built-in special palette smooths 42 ring probes per point.
void BM_DisplayPointToRgbBuiltInSpecial(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // Passing 1 as special selects the built-in special palette named in the comment above.
        const HueRecoveredPickerDisplayPointRequest request = PointAt(i++, 1);
        HueRecoveredPickerRgbResult out;
        benchmark::DoNotOptimize(hue_recovered_picker_display_point_to_rgb(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DisplayPointToRgbBuiltInSpecial);

void BM_DisplayPointToRgbAnchors(benchmark::State& state) {
    int i = 0;
    // The request, with its five anchors, is built once; the loop overwrites only x and y, so
    // every call sees the same anchor set.
    HueRecoveredPickerDisplayPointRequest request = PointAt(0, 1);
    request.anchorCount = 5;
    for (int k = 0; k < 5; ++k) {
        // Anchor k lies on the unit circle at angle k times 1.2566; anchor 0 is (1, 0).
        request.anchorPoints[k] = {std::cos(k * 1.2566), std::sin(k * 1.2566)};
        request.anchorColors[k] = {k % 2 == 0 ? 1.0 : 0.2, 0.2 * k, 1.0 - 0.2 * k, 0.0};
    }
    for (auto _ : state) {
        const HueRecoveredPickerDisplayPointRequest at = PointAt(i++, 1);
        request.x = at.x;
        request.y = at.y;
        HueRecoveredPickerRgbResult out;
        benchmark::DoNotOptimize(hue_recovered_picker_display_point_to_rgb(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DisplayPointToRgbAnchors);

// Building the request from the engine's own point-to-colour mapping ensures that the search is
// given a colour the forward mapping actually produces; that call's return value is ignored.
HueRecoveredPickerXyRequest XyAt(int i, int seed) {
    HueRecoveredPickerDisplayPointRequest point = PointAt(i, 0);
    HueRecoveredPoint xy;
    hue_recovered_picker_display_point_to_xy(&point, &xy);
    // The last field carries the seed argument: 0 in the exact benchmark and 1 in the seed search.
    return {xy.x, xy.y, 0, seed};
}

void BM_XyToDisplayPointExact(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // The forward mapping that builds the request is excluded from the timing; pausing and
        // resuming add their own small overhead to each iteration.
        state.PauseTiming();
        const HueRecoveredPickerXyRequest request = XyAt(i++, 0);
        state.ResumeTiming();
        HueRecoveredPoint out;
        benchmark::DoNotOptimize(hue_recovered_picker_xy_to_display_point(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_XyToDisplayPointExact);

// The colour -> point search: 1440 sector-table inversions per call.
void BM_XyToDisplayPointSeedSearch(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const HueRecoveredPickerXyRequest request = XyAt(i++, 1);
        state.ResumeTiming();
        HueRecoveredPoint out;
        benchmark::DoNotOptimize(hue_recovered_picker_xy_to_display_point(&request, &out));
        benchmark::DoNotOptimize(out);
    }
    // The label only annotates the report; nothing here checks the time against the budget.
    state.SetLabel("budget 500 us");
}
BENCHMARK(BM_XyToDisplayPointSeedSearch)->Unit(benchmark::kMicrosecond);

void BM_DisplayRgbToPoint(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // t steps through 360 values in [0, 359/360]; for example, i = 90 gives the first three
        // request fields 1, 0.25, 0.75.
        const double t = (i++ % 360) / 360.0;
        const HueRecoveredPickerDisplayRgbRequest request{1.0, t, 1.0 - t, 0, 0};
        HueRecoveredPoint out;
        benchmark::DoNotOptimize(hue_recovered_picker_display_rgb_to_point(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DisplayRgbToPoint);

void BM_BuildStandardModelTables(benchmark::State& state) {
    for (auto _ : state) {
        // The tables are built afresh in every iteration, so each one measures a full build.
        benchmark::DoNotOptimize(hue_recovered::BuildStandardVisualPaletteAssets());
    }
    state.SetLabel("budget 50 ms");
}
BENCHMARK(BM_BuildStandardModelTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
