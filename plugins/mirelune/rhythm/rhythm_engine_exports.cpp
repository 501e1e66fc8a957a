// The engine's C functions. Nothing may cross this boundary as an exception:
// every body is guarded, and a failure leaves the caller's records untouched.

#include <new>

#include "rhythm/hue_rhythm_engine.h"
#include "rhythm/native_rhythm_engine.h"

using mirelune::NativeRhythmEngineImpl;

namespace {

// The cast is only valid for handles that came from hue_rhythm_engine_create, which hands out a
// NativeRhythmEngineImpl pointer under the opaque type.
inline NativeRhythmEngineImpl* impl(HueRhythmEngine* engine) {
    return reinterpret_cast<NativeRhythmEngineImpl*>(engine);
}

// A null handle makes the call a no-op, and any exception from the body is swallowed, so the void
// setters give the caller no sign of failure.
template <typename Body>
void guarded(HueRhythmEngine* engine, Body&& body) noexcept {
    if (engine == nullptr) return;
    try {
        body(*impl(engine));
    } catch (...) {
    }
}

}  // namespace

extern "C" {

// Returns null instead of throwing when construction fails, for example on std::bad_alloc.
HueRhythmEngine* hue_rhythm_engine_create(int32_t sampleRate) {
    try {
        return reinterpret_cast<HueRhythmEngine*>(new NativeRhythmEngineImpl(sampleRate));
    } catch (...) {
        return nullptr;
    }
}

// Deleting a null handle does nothing; any other handle must not be used after this call.
void hue_rhythm_engine_destroy(HueRhythmEngine* engine) { delete impl(engine); }

void hue_rhythm_engine_set_intensity(HueRhythmEngine* engine, int32_t level) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.setIntensity(level); });
}

void hue_rhythm_engine_set_segment_count(HueRhythmEngine* engine, int32_t count) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.setSegmentCount(count); });
}

void hue_rhythm_engine_set_master_brightness(HueRhythmEngine* engine, float value) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.setMasterBrightness(value); });
}

// Passing nullptr for the RGB bytes builds the palette from xy pairs alone.
void hue_rhythm_engine_set_palette(HueRhythmEngine* engine, const float* xyPairs, int32_t count) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.setPalette(xyPairs, nullptr, count); });
}

void hue_rhythm_engine_set_palette_rgb(HueRhythmEngine* engine, const float* xyPairs, const uint8_t* rgbBytes,
                                       int32_t count) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.setPalette(xyPairs, rgbBytes, count); });
}

void hue_rhythm_engine_process_tick(HueRhythmEngine* engine, const float* samples, int32_t count) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.processTick(samples, count); });
}

// A null engine or payload returns ERROR_NULL before any work is done; otherwise the result stays
// FAILED unless advanceInterpolation returns without throwing.
int32_t hue_rhythm_engine_advance_interpolation(HueRhythmEngine* engine, float dtSeconds,
                                                HueRhythmNativePayload* payload) {
    if (engine == nullptr || payload == nullptr) return HUE_RHYTHM_ERROR_NULL;
    int32_t result = HUE_RHYTHM_ERROR_FAILED;
    guarded(engine, [&](NativeRhythmEngineImpl& e) {
        e.advanceInterpolation(dtSeconds, payload);
        result = HUE_RHYTHM_OK;
    });
    return result;
}

int32_t hue_rhythm_engine_process_pcm(HueRhythmEngine* engine, const float* samples, int32_t count,
                                      HueRhythmNativePayload* payload) {
    if (engine == nullptr || payload == nullptr) return HUE_RHYTHM_ERROR_NULL;
    int32_t result = HUE_RHYTHM_ERROR_FAILED;
    guarded(engine, [&](NativeRhythmEngineImpl& e) {
        e.processTick(samples, count);
        // dt is the block's length in seconds, so 480 samples at 48000 Hz give 0.01 s; a count
        // below 1 passes 0. The divisor cannot be zero because the constructor replaces a rate
        // below 1.
        const float dt = count >= 1 ? static_cast<float>(count) / static_cast<float>(e.sampleRate) : 0.0f;
        e.advanceInterpolation(dt, payload);
        result = HUE_RHYTHM_OK;
    });
    return result;
}

// Any non-zero value enables microphone mode.
void hue_rhythm_engine_set_mic_mode(HueRhythmEngine* engine, int32_t enabled) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.setMicMode(enabled != 0); });
}

void hue_rhythm_engine_reset(HueRhythmEngine* engine) {
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.resetSignalState(); });
}

void hue_rhythm_engine_set_spatial_fixtures(HueRhythmEngine* engine, const HueSpatialFixtureC* fixtures,
                                            int32_t count) {
    // The list is emptied first, so running out of memory part-way leaves no
    // fixtures rather than fixtures without their brightness memories.
    guarded(engine, [&](NativeRhythmEngineImpl& e) { e.setSpatialFixtures(fixtures, count); });
}

// This call is not run through guarded: a null handle reports 0 outputs, and any other count is
// whatever copySpatialOutputs returns.
int32_t hue_rhythm_engine_get_spatial_outputs(HueRhythmEngine* engine, HueSpatialSegmentOutputC* destination,
                                              int32_t capacity) {
    if (engine == nullptr) return 0;
    return impl(engine)->copySpatialOutputs(destination, capacity);
}

}  // extern "C"
