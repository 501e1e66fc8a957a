#pragma once

// Engines, signals and fixtures shared by the rhythm tests.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rhythm/hue_rhythm_engine.h"
#include "rhythm/native_rhythm_engine.h"

namespace rhythm_test {

struct EngineDeleter {
    void operator()(HueRhythmEngine* e) const { hue_rhythm_engine_destroy(e); }
};
using EnginePtr = std::unique_ptr<HueRhythmEngine, EngineDeleter>;

// A new engine with fixed seeds, so that shuffles and colour draws repeat.
inline EnginePtr makeEngine(int32_t rate = 48000) {
    EnginePtr engine(hue_rhythm_engine_create(rate));
    if (engine) reinterpret_cast<mirelune::NativeRhythmEngineImpl*>(engine.get())->seedRandom(7, 11);
    return engine;
}

inline mirelune::NativeRhythmEngineImpl& implOf(const EnginePtr& engine) {
    return *reinterpret_cast<mirelune::NativeRhythmEngineImpl*>(engine.get());
}

inline constexpr double kPi = 3.14159265358979323846;

// n samples of a sine; `start` is the index of the first sample, so that
// consecutive blocks continue one wave.
inline std::vector<float> sine(double hz, double rate, size_t n, float amplitude = 0.5f, size_t start = 0) {
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(start + i) / rate));
    }
    return out;
}

// Deterministic noise in -amplitude..amplitude.
inline std::vector<float> noise(size_t n, float amplitude, uint32_t seed = 1) {
    std::vector<float> out(n);
    uint32_t state = seed;
    for (float& v : out) {
        state = state * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

inline HueSpatialFixtureC fixture(const std::string& id, int32_t segments, float startZ = 0, float endZ = 0) {
    HueSpatialFixtureC f{};
    std::memcpy(f.deviceId, id.data(), std::min<size_t>(id.size(), sizeof f.deviceId));
    f.segmentCount = segments;
    f.startZ = startZ;
    f.endZ = endZ;
    return f;
}

inline bool payloadIsFinite(const HueRhythmNativePayload& p) {
    const float* values = reinterpret_cast<const float*>(&p);
    for (size_t i = 0; i < sizeof p / sizeof(float); ++i) {
        if (i == 1 || i == 5 || i == 9 || i == 12) continue;  // the int32 fields
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

}  // namespace rhythm_test
