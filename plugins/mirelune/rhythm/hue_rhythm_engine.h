#pragma once

// The music-rhythm engine's C interface. Callers (the plug-in's bridge and the
// application, which finds these functions by name in the running process)
// hold an opaque engine handle and pass caller-owned records by pointer.
//
// All records are little-endian, 4-byte aligned and packed without gaps; their
// sizes and offsets are part of the interface. Ids are UTF-8 text ending in a
// NUL inside their 64 bytes; the engine never reads past those 64 bytes.
//
// No function throws or blocks. Null handles and null record pointers are
// ignored (the call has no effect); the engine never reads more than the
// given counts nor writes more than the given capacity.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define HUE_RHYTHM_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define HUE_RHYTHM_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

// Functions of the engine that callers find by name in the process; exported
// from the plug-in library whatever its default symbol visibility.
#if defined(__GNUC__)
#define HUE_RHYTHM_EXPORT __attribute__((visibility("default"), used))
#else
#define HUE_RHYTHM_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Results of process_pcm and advance_interpolation.
#define HUE_RHYTHM_OK 0
#define HUE_RHYTHM_ERROR_NULL 1
// The step could not finish (out of memory); the payload is untouched.
#define HUE_RHYTHM_ERROR_FAILED 2

#define HUE_RHYTHM_ID_BYTES 64

// One light of the room layout (92 bytes), written by the caller.
typedef struct HueSpatialFixtureC {
    char deviceId[HUE_RHYTHM_ID_BYTES];
    int32_t segmentCount;  // below 1 counts as 1
    float startX;          // room position: carried, not read
    float startY;
    float startZ;  // height of the first end, -1 floor .. 1 ceiling
    float endX;
    float endY;
    float endZ;
} HueSpatialFixtureC;

// One segment of one light (96 bytes), written by the engine.
typedef struct HueSpatialSegmentOutputC {
    char deviceId[HUE_RHYTHM_ID_BYTES];  // at most 63 bytes of the fixture's id, then zeros
    int32_t segmentIndex;
    float brightness;        // 0..1
    int32_t transitionCode;  // 0, 32, .. 224
    float x;                 // CIE 1931 chromaticity
    float y;
    float r;  // linear RGB 0..1
    float g;
    float b;
} HueSpatialSegmentOutputC;

// One segment of the payload (16 bytes).
typedef struct HueRhythmSegmentC {
    float brightness;
    int32_t transitionCode;
    float x;
    float y;
} HueRhythmSegmentC;

// The result of one interpolation step (108 bytes).
typedef struct HueRhythmNativePayload {
    HueRhythmSegmentC segments[3];
    int32_t isBeat;  // 1 when a beat was found since the previous step
    float peakRms;
    float bassLevel;
    float midLevel;
    float trebleLevel;
    float bassOnset;
    float tracePeaks[3];    // smoothed band values driving segments 1..3
    float traceLabL[3];     // lightness of the three current colours
    float traceLScaled[3];  // L x brightness scale x band, 0..100
} HueRhythmNativePayload;

typedef struct HueRhythmEngine HueRhythmEngine;

// A rate below 1 becomes 48000. Null only when memory runs out.
HUE_RHYTHM_EXPORT HueRhythmEngine* hue_rhythm_engine_create(int32_t sampleRate);
HUE_RHYTHM_EXPORT void hue_rhythm_engine_destroy(HueRhythmEngine* engine);

// Stored as given; the analysis uses the preset row clamp(level, 0, 3).
HUE_RHYTHM_EXPORT void hue_rhythm_engine_set_intensity(HueRhythmEngine* engine, int32_t level);
// Stored (1 below 2); payloads always carry three segments.
HUE_RHYTHM_EXPORT void hue_rhythm_engine_set_segment_count(HueRhythmEngine* engine, int32_t count);
// Clamped to 0..1; NaN stores 0.
HUE_RHYTHM_EXPORT void hue_rhythm_engine_set_master_brightness(HueRhythmEngine* engine, float value);

// xyPairs holds 2 x count floats, rgbBytes 3 x count bytes (or null).
HUE_RHYTHM_EXPORT void hue_rhythm_engine_set_palette(HueRhythmEngine* engine, const float* xyPairs, int32_t count);
HUE_RHYTHM_EXPORT void hue_rhythm_engine_set_palette_rgb(HueRhythmEngine* engine, const float* xyPairs,
                                                         const uint8_t* rgbBytes, int32_t count);

// Analyses one block of mono samples.
HUE_RHYTHM_EXPORT void hue_rhythm_engine_process_tick(HueRhythmEngine* engine, const float* samples, int32_t count);
// One interpolation step of dtSeconds that fills the payload and rebuilds the
// per-segment outputs. Before the first analysed block, and for a step that is
// not a positive finite time, the payload gets the last stored one.
HUE_RHYTHM_EXPORT int32_t hue_rhythm_engine_advance_interpolation(HueRhythmEngine* engine, float dtSeconds,
                                                                  HueRhythmNativePayload* payload);
// process_tick, then a step of count / sample rate seconds.
HUE_RHYTHM_EXPORT int32_t hue_rhythm_engine_process_pcm(HueRhythmEngine* engine, const float* samples, int32_t count,
                                                        HueRhythmNativePayload* payload);

// A change of mode restarts the analysis (configuration and colours stay).
HUE_RHYTHM_EXPORT void hue_rhythm_engine_set_mic_mode(HueRhythmEngine* engine, int32_t enabled);
HUE_RHYTHM_EXPORT void hue_rhythm_engine_reset(HueRhythmEngine* engine);

// Replaces the fixtures; a null array or count below 1 leaves none.
HUE_RHYTHM_EXPORT void hue_rhythm_engine_set_spatial_fixtures(HueRhythmEngine* engine,
                                                              const HueSpatialFixtureC* fixtures, int32_t count);
// Copies the first min(capacity, available) outputs of the last step and
// returns that number; 0 for a null handle or destination or capacity < 1.
HUE_RHYTHM_EXPORT int32_t hue_rhythm_engine_get_spatial_outputs(HueRhythmEngine* engine,
                                                                HueSpatialSegmentOutputC* destination,
                                                                int32_t capacity);

#ifdef __cplusplus
}
#endif

HUE_RHYTHM_STATIC_ASSERT(sizeof(HueSpatialFixtureC) == 92, "HueSpatialFixtureC is 92 bytes");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialFixtureC, segmentCount) == 64, "fixture.segmentCount at 64");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialFixtureC, startX) == 68, "fixture.startX at 68");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialFixtureC, startZ) == 76, "fixture.startZ at 76");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialFixtureC, endX) == 80, "fixture.endX at 80");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialFixtureC, endZ) == 88, "fixture.endZ at 88");

HUE_RHYTHM_STATIC_ASSERT(sizeof(HueSpatialSegmentOutputC) == 96, "HueSpatialSegmentOutputC is 96 bytes");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialSegmentOutputC, segmentIndex) == 64, "output.segmentIndex at 64");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialSegmentOutputC, brightness) == 68, "output.brightness at 68");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialSegmentOutputC, transitionCode) == 72, "output.transitionCode at 72");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialSegmentOutputC, x) == 76, "output.x at 76");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialSegmentOutputC, r) == 84, "output.r at 84");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueSpatialSegmentOutputC, b) == 92, "output.b at 92");

HUE_RHYTHM_STATIC_ASSERT(sizeof(HueRhythmSegmentC) == 16, "HueRhythmSegmentC is 16 bytes");
HUE_RHYTHM_STATIC_ASSERT(sizeof(HueRhythmNativePayload) == 108, "HueRhythmNativePayload is 108 bytes");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, segments[1]) == 16, "payload seg2 at 16");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, segments[2].y) == 44, "payload seg3.y at 44");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, isBeat) == 48, "payload.isBeat at 48");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, peakRms) == 52, "payload.peakRms at 52");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, trebleLevel) == 64, "payload.trebleLevel at 64");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, bassOnset) == 68, "payload.bassOnset at 68");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, tracePeaks) == 72, "payload.tracePeaks at 72");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, traceLabL) == 84, "payload.traceLabL at 84");
HUE_RHYTHM_STATIC_ASSERT(offsetof(HueRhythmNativePayload, traceLScaled) == 96, "payload.traceLScaled at 96");
