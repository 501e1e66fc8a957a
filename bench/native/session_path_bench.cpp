// Special sessions, picker paths and frames, and the scene inverse.
// Budgets: a session pixel with its session cached at most 1 us and no
// allocation; a picker path at most 50 us; a picker frame at most 100 us; a
// scene inverse at most 2 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_counter.h"
#include "hue_recovered_path.h"
#include "hue_recovered_scene_inverse.h"
#include "hue_recovered_special_session.h"

namespace {

// After the prefix, five '|'-separated entries, matching the count of 5 that Register is given for
// this token.
constexpr const char* kFive = "special-session:v1:0.6400,0.3300,255,0,0|0.3000,0.6000,0,255,0|0.1500,0.0600,0,0,255|"
                              "0.4200,0.5000,255,255,0|0.3200,0.1500,255,0,255";
// Three entries, registered with count 3.
constexpr const char* kThree = "special-session:v1:0.5000,0.4000,255,128,0|0.2000,0.3000,0,128,255|0.3000,0.2000,128,0,255";

// Places count anchors evenly around the unit circle; for count 5, anchor 1 is at angle 1.2566,
// about (0.309, 0.951).
void Register(const char* token, int count) {
    HueRecoveredSpecialSessionDescriptor request;
    std::memset(&request, 0, sizeof request);
    request.token = token;
    request.anchorCount = count;
    for (int k = 0; k < count; ++k) {
        const double a = 6.283185307179586 * k / count;
        request.anchorPoints[k] = {std::cos(a), std::sin(a)};
        // Anchor 0 gets the colour (1, 0, 0.9, 0): |cos 0|, |sin 0|, 0.9 for an even k, and 0.
        request.anchorColors[k] = {std::fabs(std::cos(a)), std::fabs(std::sin(a * 0.7)), k % 2 == 0 ? 0.9 : 0.2, 0.0};
    }
    // The registration lines are part of the interface; keep them out of the report.
    std::FILE* saved = stderr;
    // Standard error points at /dev/null only for the upsert and is restored after the null stream
    // is closed, so later trace output reaches the real stream.
    stderr = std::fopen("/dev/null", "w");
    hue_recovered_special_session_upsert(&request);
    std::fclose(stderr);
    stderr = saved;
}

void RegisterAll() {
    // A function-local static is initialised once per process, so the two sessions are registered
    // once however many benchmarks call this.
    static const bool once = [] {
        Register(kFive, 5);
        Register(kThree, 3);
        return true;
    }();
    (void)once;
}

// Points spread over the disc (golden angle).
void PointAt(int i, double* x, double* y) {
    // The same golden-angle, area-even spread as the picker benchmark's points.
    const double angle = 2.399963229728653 * i;
    const double radius = std::sqrt((i % 97) / 97.0);
    *x = radius * std::cos(angle);
    *y = radius * std::sin(angle);
}

void ReportAllocations(benchmark::State& state, long long before) {
    // The allocations since the baseline, averaged over the iterations.
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations()));
}

// The session renderer's case: one token pointer for every pixel.
void BM_SessionPixelCached(benchmark::State& state) {
    RegisterAll();
    HueRecoveredSpecialSessionPointRequest request{kFive, 0.0, 0.0, 1, 0};
    HueRecoveredPickerRgbResult out;
    // A first call before the baseline is read, so any one-time caching work for this session
    // happens outside the allocation count and the timing.
    hue_recovered_special_session_display_point_to_rgb(&request, &out);
    int i = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        // Only x and y change; the token pointer stays the same for every call.
        PointAt(i++, &request.x, &request.y);
        benchmark::DoNotOptimize(hue_recovered_special_session_display_point_to_rgb(&request, &out));
        benchmark::DoNotOptimize(out);
    }
    ReportAllocations(state, before);
    state.SetLabel("budget 1 us, 0 allocations");
}
BENCHMARK(BM_SessionPixelCached);

// The bridge's case: the same token text at changing addresses.
void BM_SessionPixelCachedTokenCopies(benchmark::State& state) {
    RegisterAll();
    // Static buffers hold the same text at two addresses; the token is well under 256 bytes, so
    // each copy matches kFive exactly.
    static char copies[2][256];
    std::snprintf(copies[0], sizeof copies[0], "%s", kFive);
    std::snprintf(copies[1], sizeof copies[1], "%s", kFive);
    HueRecoveredSpecialSessionPointRequest request{copies[0], 0.0, 0.0, 1, 0};
    HueRecoveredPoint out;
    // The warm-up uses the xy entry point, the one timed below.
    hue_recovered_special_session_display_point_to_xy(&request, &out);
    int i = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        // The buffer alternates each iteration, so consecutive calls never get the same pointer
        // and the session must be matched by its text.
        request.token = copies[i & 1];
        PointAt(i++, &request.x, &request.y);
        benchmark::DoNotOptimize(hue_recovered_special_session_display_point_to_xy(&request, &out));
        benchmark::DoNotOptimize(out);
    }
    ReportAllocations(state, before);
    state.SetLabel("budget 1 us, 0 allocations");
}
BENCHMARK(BM_SessionPixelCachedTokenCopies);

// Every call names the other session: a registry lookup and copy each time.
void BM_SessionPixelAlternatingSessions(benchmark::State& state) {
    RegisterAll();
    HueRecoveredSpecialSessionPointRequest request{kFive, 0.0, 0.0, 1, 0};
    HueRecoveredPickerRgbResult out;
    int i = 0;
    for (auto _ : state) {
        // Odd iterations use kThree and even ones kFive; no allocation count is kept here.
        request.token = (i & 1) ? kThree : kFive;
        PointAt(i++, &request.x, &request.y);
        benchmark::DoNotOptimize(hue_recovered_special_session_display_point_to_rgb(&request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SessionPixelAlternatingSessions);

void BM_SessionUpsert(benchmark::State& state) {
    // Each iteration re-registers the same token, including the redirect's fopen and fclose of
    // /dev/null, which count in the time.
    for (auto _ : state) Register(kFive, 5);
}
BENCHMARK(BM_SessionUpsert)->Unit(benchmark::kMicrosecond);

void BM_SessionColourToPoint(benchmark::State& state) {
    RegisterAll();
    int i = 0;
    for (auto _ : state) {
        const double t = (i++ % 360) / 360.0;
        const HueRecoveredPickerDisplayRgbRequest request{1.0, t, 1.0 - t, 0, 0};
        HueRecoveredPoint out;
        // The session token is passed as a separate argument, not inside the request.
        benchmark::DoNotOptimize(hue_recovered_special_session_display_rgb_to_point(kFive, &request, &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SessionColourToPoint)->Unit(benchmark::kMicrosecond);

// The colour wheel's configuration: 3 control points, 5 gradient points,
// natural spline at density 1 (81 curve points).
HueRecoveredPickerPathRequest WheelPath(int pickers) {
    HueRecoveredPickerPathRequest request;
    std::memset(&request, 0, sizeof request);
    request.controlCount = 3;
    request.maxPoints = 5;
    request.curveMode = 7;
    request.curveDensity = 1.0;
    request.pickerCount = pickers;
    for (int k = 0; k < pickers; ++k) {
        // Pickers sit on a circle of radius 0.85, starting 0.3 rad round; for 3 pickers, picker 0
        // is about (0.812, 0.251).
        const double a = 6.283185307179586 * k / pickers + 0.3;
        request.pickers[k] = {0.85 * std::cos(a), 0.85 * std::sin(a)};
    }
    return request;
}

void BM_PickerPath(benchmark::State& state) {
    // The argument is the picker count: 3 or 8.
    const HueRecoveredPickerPathRequest request = WheelPath(static_cast<int>(state.range(0)));
    HueRecoveredPickerPathResult result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hue_recovered_build_picker_path(&request, &result));
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("budget 50 us");
}
BENCHMARK(BM_PickerPath)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond);

// The largest path that fits: 5 control points, 13 gradient points, 241
// curve points.
void BM_PickerPathLargest(benchmark::State& state) {
    HueRecoveredPickerPathRequest request = WheelPath(8);
    // Only the two counts are raised; the 8 pickers, curve mode and density stay as WheelPath set
    // them.
    request.controlCount = 5;
    request.maxPoints = 13;
    HueRecoveredPickerPathResult result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hue_recovered_build_picker_path(&request, &result));
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("budget 50 us");
}
BENCHMARK(BM_PickerPathLargest)->Unit(benchmark::kMicrosecond);

void BM_PickerFrame(benchmark::State& state) {
    RegisterAll();
    HueRecoveredPickerFrameRequest request;
    std::memset(&request, 0, sizeof request);
    // The frame request embeds a copy of the 3-picker wheel path.
    request.path = WheelPath(3);
    // The argument picks the standard wheel (0) or the special session (1); RegisterAll above
    // makes sure the kFive session exists for the latter.
    request.special = static_cast<int32_t>(state.range(0));
    request.flipY = 1;
    request.sessionToken = kFive;
    HueRecoveredPickerFrameResult result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hue_recovered_build_picker_frame(&request, &result));
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(request.special ? "special session, budget 100 us" : "standard wheel, budget 100 us");
}
BENCHMARK(BM_PickerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The discrete-points settings: local search of radius 14 on a 220-cell grid.
void BM_SceneInverse(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // The request is built with timing paused. Across 36 steps, x and y trace an ellipse round
        // (0.25, 0.33) while r and b move in opposite directions; i = 9 gives t = 0.25, x = 0.25,
        // y = 0.48, r = b = 0.5.
        state.PauseTiming();
        HueRecoveredStandardSceneInverseRequest request;
        // Fields not set below stay zero.
        std::memset(&request, 0, sizeof request);
        const double t = (i++ % 36) / 36.0;
        request.x = 0.25 + 0.2 * std::cos(6.283185307179586 * t);
        request.y = 0.33 + 0.15 * std::sin(6.283185307179586 * t);
        request.r = 0.5 + 0.5 * std::cos(6.283185307179586 * t);
        request.g = 0.6;
        request.b = 0.5 - 0.5 * std::cos(6.283185307179586 * t);
        request.refineRadius = 14;
        request.refineResolution = 220;
        request.xyWeight = 1.0;
        request.hueWeight = 0.2;
        request.radiusWeight = 0.15;
        HueRecoveredStandardSceneInverseResult result;
        state.ResumeTiming();
        benchmark::DoNotOptimize(hue_recovered_picker_standard_scene_inverse(&request, &result));
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("budget 2 ms");
}
BENCHMARK(BM_SceneInverse)->Unit(benchmark::kMicrosecond);

void BM_DiscretePointsFiveColours(benchmark::State& state) {
    HueRecoveredDiscreteColorsRequest request;
    std::memset(&request, 0, sizeof request);
    request.count = 5;
    request.minDistance = 0.14;
    // The five items lie on an ellipse round (0.3, 0.33); item 0 is (0.45, 0.33, 1.0, 0.5, 0.0, 1,
    // 0). The request is built once and reused unchanged by every call.
    for (int k = 0; k < 5; ++k) {
        const double t = k / 5.0;
        request.items[k] = {0.3 + 0.15 * std::cos(6.283185307179586 * t), 0.33 + 0.12 * std::sin(6.283185307179586 * t),
                            0.5 + 0.5 * std::cos(6.283185307179586 * t), 0.5, 0.5 - 0.5 * std::cos(6.283185307179586 * t),
                            1, 0};
    }
    HueRecoveredDiscretePointsResult result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hue_recovered_picker_discrete_colors_to_points(&request, &result));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DiscretePointsFiveColours)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
