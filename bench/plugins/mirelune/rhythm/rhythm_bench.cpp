// Budgets: process_tick of a 512-sample hop 20 us (1024 samples 40 us; the
// microphone chain at most twice that); an interpolation step with three
// segments 10 us, with 32 fixtures x 16 segments 150 us; a 1024-frame
// analyser block 50 us. Once warm, no block or step allocates: each
// benchmark reports its allocations per iteration and fails if there are any.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "rhythm/hue_graphics_audio_analyser.h"
#include "rhythm/hue_rhythm_engine.h"
#include "rhythm/native_rhythm_engine.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Something like music: a bass line, a chord, hi-hat noise and a kick every
// half second, at 48 kHz.
std::vector<float> musicTrack(size_t samples) {
    std::vector<float> out(samples);
    // A fixed seed, so every run gets the same track.
    uint32_t state = 12345;
    for (size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // Linear congruential step; the multiply and add wrap modulo 2^32 through uint32_t.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give 0 to just under 2, so noise lies in [−1, 1).
        const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        const double beat = std::fmod(t, 0.5);
        double v = 0.25 * std::sin(2 * kPi * 55.0 * t) + 0.1 * std::sin(2 * kPi * 440.0 * t) +
                   0.08 * std::sin(2 * kPi * 554.4 * t) + 0.05 * noise;
        // A 60 Hz kick whose envelope decays with a 30 ms time constant from each half-second
        // mark: 30 ms after one it is 0.5·e^−1 ≈ 0.18.
        v += 0.5 * std::exp(-beat / 0.03) * std::sin(2 * kPi * 60.0 * beat);
        out[i] = static_cast<float>(v);
    }
    return out;
}

struct EngineDeleter {
    // Lets unique_ptr release the engine through the C API's destroy call.
    void operator()(HueRhythmEngine* e) const { hue_rhythm_engine_destroy(e); }
};
using EnginePtr = std::unique_ptr<HueRhythmEngine, EngineDeleter>;

EnginePtr configuredEngine() {
    EnginePtr engine(hue_rhythm_engine_create(48000));
    // Four palette entries as interleaved x, y pairs: 8 floats, count 4.
    const float xy[8] = {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.45f, 0.41f};
    hue_rhythm_engine_set_palette(engine.get(), xy, 4);
    return engine;
}

void reportAllocations(benchmark::State& state, long long before) {
    // Every allocation between the end of warm-up and the end of the timed loop counts; any
    // nonzero total skips the benchmark with an error.
    const long long allocations = AllocationCount() - before;
    state.counters["allocs_per_iter"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (allocations != 0) state.SkipWithError("allocated after warm-up");
}

void BM_ProcessTick(benchmark::State& state) {
    const auto hop = static_cast<size_t>(state.range(0));
    const bool mic = state.range(1) != 0;
    const std::vector<float> track = musicTrack(48000 * 4);
    // Only whole hops: 192000 samples give 375 hops of 512 and 187 of 1024, dropping the partial
    // tail.
    const size_t hops = track.size() / hop;
    EnginePtr engine = configuredEngine();
    hue_rhythm_engine_set_mic_mode(engine.get(), mic ? 1 : 0);
    // Warm: the rings, the median and the microphone scratch see a full cycle.
    for (size_t i = 0; i < hops; ++i) hue_rhythm_engine_process_tick(engine.get(), track.data() + i * hop, int32_t(hop));

    size_t next = 0;
    const long long before = AllocationCount();
    for (auto _ : state) {
        hue_rhythm_engine_process_tick(engine.get(), track.data() + next * hop, static_cast<int32_t>(hop));
        // Wraps over the same hops as the warm-up, so the pointer stays inside the track.
        next = (next + 1) % hops;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ProcessTick)->ArgNames({"samples", "mic"})->Args({512, 0})->Args({1024, 0})->Args({512, 1})->Args({1024, 1});

void BM_AdvanceInterpolation(benchmark::State& state) {
    const int fixtures = static_cast<int>(state.range(0));
    const int segments = static_cast<int>(state.range(1));
    EnginePtr engine = configuredEngine();
    std::vector<HueSpatialFixtureC> list(static_cast<size_t>(fixtures));
    for (int i = 0; i < fixtures; ++i) {
        HueSpatialFixtureC& f = list[static_cast<size_t>(i)];
        const std::string id = "light-with-a-long-device-identifier-" + std::to_string(i);
        // Copies at most sizeof deviceId − 1 characters, truncating longer IDs; the terminator
        // comes from the vector's value-initialised elements.
        id.copy(f.deviceId, sizeof f.deviceId - 1);
        f.segmentCount = segments;
        // startZ steps through −1, −0.5, 0, 0.5, 1 by i mod 5; fixture 7 gets 0.
        f.startZ = -1.0f + 2.0f * static_cast<float>(i % 5) / 4.0f;
        f.endZ = 1.0f;
    }
    hue_rhythm_engine_set_spatial_fixtures(engine.get(), list.data(), fixtures);
    const std::vector<float> track = musicTrack(48000);
    HueRhythmNativePayload payload{};
    // One second of PCM in 512-sample blocks gives the engine state before interpolation is timed;
    // the payload is reused for every call.
    for (size_t i = 0; i + 512 <= track.size(); i += 512) {
        hue_rhythm_engine_process_pcm(engine.get(), track.data() + i, 512, &payload);
    }

    const long long before = AllocationCount();
    for (auto _ : state) {
        hue_rhythm_engine_advance_interpolation(engine.get(), 0.02f, &payload);
        benchmark::DoNotOptimize(payload);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_AdvanceInterpolation)->ArgNames({"fixtures", "segments"})->Args({0, 0})->Args({32, 16});

void BM_GraphicsAudioBlock(benchmark::State& state) {
    auto analyser = std::make_unique<mirelune::HueGraphicsAudioAnalyser>();
    const std::vector<float> track = musicTrack(48000 * 2);
    // A stereo image: the right channel delayed, so the vocal filters run.
    std::vector<float> right(track.size());
    // The left channel delayed by 300 samples (6.25 ms at 48 kHz), wrapping around the track, at
    // 0.7 gain.
    for (size_t i = 0; i < track.size(); ++i) right[i] = 0.7f * track[(i + track.size() - 300) % track.size()];
    // 96000 samples make 93 whole blocks of 1024.
    const size_t blocks = track.size() / 1024;
    uint64_t nowNs = 1'000'000'000;
    size_t next = 0;
    auto run = [&] {
        const std::span<const float> l(track.data() + next * 1024, 1024), r(right.data() + next * 1024, 1024);
        benchmark::DoNotOptimize(analyser->process(l, r, nowNs));
        // 1024 frames at 48 kHz last 21.333 ms, so the timestamp advances by that each block.
        nowNs += 21'333'333;
        next = (next + 1) % blocks;
    };
    // One full pass over all blocks warms the analyser before allocations are counted.
    for (size_t i = 0; i < blocks; ++i) run();

    const long long before = AllocationCount();
    for (auto _ : state) run();
    reportAllocations(state, before);
}
BENCHMARK(BM_GraphicsAudioBlock);

}  // namespace

BENCHMARK_MAIN();
