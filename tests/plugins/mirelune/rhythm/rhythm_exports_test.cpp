// The engine's C interface: lookup by name, creation, setters, bad input and
// the fixture and output records.

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "rhythm_test_support.h"

using namespace rhythm_test;
using mirelune::DESKTOP_MUSIC_PRESETS;

namespace {

TEST(RhythmExports, AllFunctionsAreFoundByNameInTheProcess) {
    for (const char* name :
         {"hue_rhythm_engine_create", "hue_rhythm_engine_destroy", "hue_rhythm_engine_set_intensity",
          "hue_rhythm_engine_set_segment_count", "hue_rhythm_engine_set_master_brightness",
          "hue_rhythm_engine_set_palette", "hue_rhythm_engine_set_palette_rgb", "hue_rhythm_engine_process_tick",
          "hue_rhythm_engine_advance_interpolation", "hue_rhythm_engine_process_pcm",
          "hue_rhythm_engine_set_mic_mode", "hue_rhythm_engine_reset", "hue_rhythm_engine_set_spatial_fixtures",
          "hue_rhythm_engine_get_spatial_outputs"}) {
        // dlsym with RTLD_DEFAULT searches the process's global symbols, so each name is found
        // only if the function is exported under its plain C name.
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
    // Driven through the looked-up pointers, as the application does.
    auto create = reinterpret_cast<HueRhythmEngine* (*)(int32_t)>(dlsym(RTLD_DEFAULT, "hue_rhythm_engine_create"));
    auto pcm = reinterpret_cast<int32_t (*)(HueRhythmEngine*, const float*, int32_t, HueRhythmNativePayload*)>(
        dlsym(RTLD_DEFAULT, "hue_rhythm_engine_process_pcm"));
    auto destroy = reinterpret_cast<void (*)(HueRhythmEngine*)>(dlsym(RTLD_DEFAULT, "hue_rhythm_engine_destroy"));
    ASSERT_TRUE(create && pcm && destroy);
    HueRhythmEngine* engine = create(48000);
    ASSERT_NE(engine, nullptr);
    const std::vector<float> block = sine(440, 48000, 512);
    HueRhythmNativePayload payload{};
    EXPECT_EQ(pcm(engine, block.data(), 512, &payload), HUE_RHYTHM_OK);
    EXPECT_GT(payload.peakRms, 0.3f);
    destroy(engine);
}

TEST(RhythmExports, CreationSizesRingsAndMedianFromTheRate) {
    struct Case {
        int32_t given, rate;
        size_t rings;
        int32_t median;
    };
    // Rates of 0 and -5 fall back to 48000. In the rows both rings grow with the rate (234 at
    // 48000, 215 at 44100) and stay at least 1, and the median window is about 0.4 of the ring
    // length (93 of 234, 86 of 215), also at least 1.
    for (const Case& c : {Case{0, 48000, 234, 93}, Case{-5, 48000, 234, 93}, Case{48000, 48000, 234, 93},
                          Case{44100, 44100, 215, 86}, Case{1, 1, 1, 1}, Case{512, 512, 2, 1}}) {
        EnginePtr engine(hue_rhythm_engine_create(c.given));
        ASSERT_NE(engine, nullptr);
        const auto& e = implOf(engine);
        EXPECT_EQ(e.sampleRate, c.rate) << c.given;
        EXPECT_EQ(e.peakHistory.size(), c.rings) << c.given;
        EXPECT_EQ(e.floorHistory.size(), c.rings) << c.given;
        EXPECT_EQ(e.medianWindow, c.median) << c.given;
        // Every rate starts from the same defaults with nothing analysed.
        EXPECT_EQ(e.intensity, 2);
        EXPECT_EQ(e.masterBrightness, 1.0f);
        EXPECT_EQ(e.segmentCount, 3);
        EXPECT_FALSE(e.analysed);
    }
}

TEST(RhythmExports, SettersStoreAndClamp) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);

    struct IntensityCase {
        int32_t level;
        size_t row;
    };
    // The engine stores the level as given (9 stays 9) but picks its preset row clamped to 0..3,
    // so 9 uses row 3 and INT32_MIN row 0.
    for (const IntensityCase& c : {IntensityCase{9, 3}, IntensityCase{-1, 0}, IntensityCase{1, 1},
                                   IntensityCase{std::numeric_limits<int32_t>::min(), 0}}) {
        hue_rhythm_engine_set_intensity(engine.get(), c.level);
        EXPECT_EQ(e.intensity, c.level);
        EXPECT_EQ(&e.presetForIntensity(), &DESKTOP_MUSIC_PRESETS[c.row]) << c.level;
    }

    // Counts below 1 store 1; larger counts are kept as given.
    for (auto [count, stored] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 1}, {-3, 1}, {2, 2}, {5, 5}}) {
        hue_rhythm_engine_set_segment_count(engine.get(), count);
        EXPECT_EQ(e.segmentCount, stored) << count;
    }

    // Brightness clamps to 0..1; NaN stores 0 and each infinity goes to its own end.
    for (auto [value, stored] : std::vector<std::pair<float, float>>{{1.7f, 1.0f},
                                                                     {-0.2f, 0.0f},
                                                                     {std::nanf(""), 0.0f},
                                                                     {0.4f, 0.4f},
                                                                     {INFINITY, 1.0f},
                                                                     {-INFINITY, 0.0f}}) {
        hue_rhythm_engine_set_master_brightness(engine.get(), value);
        EXPECT_EQ(e.masterBrightness, stored) << value;
    }
}

TEST(RhythmExports, NullHandlesAndPointersChangeNothing) {
    const std::vector<float> block = sine(440, 48000, 512);
    HueRhythmNativePayload payload;
    // The payload and outputs are filled with a byte pattern first, so any write to them shows in
    // the comparisons below.
    std::memset(&payload, 0x5a, sizeof payload);
    const HueRhythmNativePayload untouched = payload;
    HueSpatialSegmentOutputC outputs[2];
    std::memset(outputs, 0x5a, sizeof outputs);
    const HueSpatialFixtureC f = fixture("a", 2);
    const float xy[2] = {0.3f, 0.3f};
    const uint8_t rgb[3] = {1, 2, 3};

    // Calls that return nothing must do nothing on a null engine; those that return report
    // HUE_RHYTHM_ERROR_NULL or 0 records.
    hue_rhythm_engine_destroy(nullptr);
    hue_rhythm_engine_set_intensity(nullptr, 1);
    hue_rhythm_engine_set_segment_count(nullptr, 1);
    hue_rhythm_engine_set_master_brightness(nullptr, 0.5f);
    hue_rhythm_engine_set_palette(nullptr, xy, 1);
    hue_rhythm_engine_set_palette_rgb(nullptr, xy, rgb, 1);
    hue_rhythm_engine_process_tick(nullptr, block.data(), 512);
    hue_rhythm_engine_set_mic_mode(nullptr, 1);
    hue_rhythm_engine_reset(nullptr);
    hue_rhythm_engine_set_spatial_fixtures(nullptr, &f, 1);
    EXPECT_EQ(hue_rhythm_engine_advance_interpolation(nullptr, 0.02f, &payload), HUE_RHYTHM_ERROR_NULL);
    EXPECT_EQ(hue_rhythm_engine_process_pcm(nullptr, block.data(), 512, &payload), HUE_RHYTHM_ERROR_NULL);
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(nullptr, outputs, 2), 0);
    // The payload still matches the fill, so the failing calls wrote nothing.
    EXPECT_EQ(std::memcmp(&payload, &untouched, sizeof payload), 0);

    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    EXPECT_EQ(hue_rhythm_engine_advance_interpolation(engine.get(), 0.02f, nullptr), HUE_RHYTHM_ERROR_NULL);
    // A null payload stops process_pcm before the samples are analysed.
    EXPECT_EQ(hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, nullptr), HUE_RHYTHM_ERROR_NULL);
    EXPECT_FALSE(e.analysed);
    // A null block, an empty one and a negative count are all dropped before analysis: historyPos
    // stays 0 and nothing is marked analysed.
    hue_rhythm_engine_process_tick(engine.get(), nullptr, 512);
    hue_rhythm_engine_process_tick(engine.get(), block.data(), 0);
    hue_rhythm_engine_process_tick(engine.get(), block.data(), -4);
    EXPECT_FALSE(e.analysed);
    EXPECT_EQ(e.historyPos, 0);
    // A null xy list and a zero count both leave the engine without a palette.
    hue_rhythm_engine_set_palette(engine.get(), nullptr, 3);
    hue_rhythm_engine_set_palette_rgb(engine.get(), xy, rgb, 0);
    EXPECT_FALSE(e.hasPalette);
    // A null buffer or a capacity of 0 or below returns 0, and the byte check below shows no
    // record was written.
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), nullptr, 2), 0);
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), outputs, 0), 0);
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), outputs, -1), 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(outputs);
    for (size_t i = 0; i < sizeof outputs; ++i) ASSERT_EQ(bytes[i], 0x5a);
}

TEST(RhythmExports, ProcessPcmWithoutSamplesStepsByZeroAndReturnsTheStoredPayload) {
    EnginePtr engine = makeEngine();
    HueRhythmNativePayload payload;
    std::memset(&payload, 0x5a, sizeof payload);
    // Before any block the stored payload is all zeros.
    EXPECT_EQ(hue_rhythm_engine_process_pcm(engine.get(), nullptr, 0, &payload), HUE_RHYTHM_OK);
    // The fill pattern is overwritten by a payload equal, byte for byte, to a value-initialised
    // one.
    const HueRhythmNativePayload zeros{};
    EXPECT_EQ(std::memcmp(&payload, &zeros, sizeof payload), 0);

    const std::vector<float> block = sine(100, 48000, 512);
    HueRhythmNativePayload first{};
    ASSERT_EQ(hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &first), HUE_RHYTHM_OK);
    const auto historyPos = implOf(engine).historyPos;
    HueRhythmNativePayload again;
    std::memset(&again, 0x5a, sizeof again);
    // A real pointer with a count of 0 also skips analysis: the payload repeats the first block's
    // byte for byte and the history position does not move.
    EXPECT_EQ(hue_rhythm_engine_process_pcm(engine.get(), block.data(), 0, &again), HUE_RHYTHM_OK);
    EXPECT_EQ(std::memcmp(&again, &first, sizeof again), 0);
    EXPECT_EQ(implOf(engine).historyPos, historyPos);
}

TEST(RhythmExports, FixturesReplaceTheListAndShareMemoryByIdAndCanBeCleared) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    const std::vector<float> block = sine(100, 48000, 512);
    HueRhythmNativePayload payload{};

    // Two records share the id "lamp" with 2 and 3 segments: fixtures keep all three records, but
    // the brightness memory has one entry per id.
    const HueSpatialFixtureC list[3] = {fixture("lamp", 2), fixture("strip", 5), fixture("lamp", 3)};
    hue_rhythm_engine_set_spatial_fixtures(engine.get(), list, 3);
    ASSERT_EQ(e.fixtures.size(), 3u);
    ASSERT_EQ(e.fixtureBrightness.size(), 2u);
    // The later record of an id sets the size of the shared memory.
    EXPECT_EQ(e.fixtureBrightness.at("lamp").size(), 3u);

    // No outputs before a block has been analysed.
    hue_rhythm_engine_advance_interpolation(engine.get(), 0.02f, &payload);
    HueSpatialSegmentOutputC out[16];
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), out, 16), 0);

    hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &payload);
    // Records follow the fixture list in order, each fixture's segments counted from 0: 2 + 5 + 3
    // = 10.
    ASSERT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), out, 16), 10);
    const char* expectedIds[10] = {"lamp", "lamp", "strip", "strip", "strip", "strip", "strip", "lamp", "lamp", "lamp"};
    const int32_t expectedIndex[10] = {0, 1, 0, 1, 2, 3, 4, 0, 1, 2};
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(out[i].deviceId, expectedIds[i]) << i;
        EXPECT_EQ(out[i].segmentIndex, expectedIndex[i]) << i;
    }
    // Both "lamp" fixtures wrote into the one memory, which the later one
    // (3 segments) left at its own size.
    EXPECT_EQ(e.fixtureBrightness.at("lamp").size(), 3u);
    // Segment 2 exists only in the later lamp, and its output brightness is the value kept in the
    // shared memory.
    EXPECT_FLOAT_EQ(e.fixtureBrightness.at("lamp")[2], out[9].brightness);

    // Each case first restores the full list so the clearing is seen; a null pointer with count 3,
    // or the list with count 0, empties both fixtures and memory, and later blocks give no
    // records.
    for (auto [pointer, count] : std::vector<std::pair<const HueSpatialFixtureC*, int32_t>>{{nullptr, 3}, {list, 0}}) {
        hue_rhythm_engine_set_spatial_fixtures(engine.get(), list, 3);
        hue_rhythm_engine_set_spatial_fixtures(engine.get(), pointer, count);
        EXPECT_TRUE(e.fixtures.empty());
        EXPECT_TRUE(e.fixtureBrightness.empty());
        hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &payload);
        EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), out, 16), 0);
    }
}

TEST(RhythmExports, AnIdWithoutNulIsReadNoFurtherThanItsBytes) {
    EnginePtr engine = makeEngine();
    // The record sits at the very end of its allocation, so a read past the
    // id would run into segmentCount's bytes (and the sanitizer build would
    // report any read past the record).
    auto records = std::make_unique<HueSpatialFixtureC[]>(1);
    std::memset(records[0].deviceId, 'x', sizeof records[0].deviceId);
    records[0].segmentCount = 1;
    hue_rhythm_engine_set_spatial_fixtures(engine.get(), records.get(), 1);
    ASSERT_EQ(implOf(engine).fixtureBrightness.size(), 1u);
    // The map key takes all 64 bytes and reads no further than the id's array.
    EXPECT_EQ(implOf(engine).fixtureBrightness.begin()->first, std::string(64, 'x'));

    const std::vector<float> block = sine(100, 48000, 512);
    HueRhythmNativePayload payload{};
    hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &payload);
    HueSpatialSegmentOutputC out{};
    ASSERT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), &out, 1), 1);
    // The output id keeps 63 of them and puts a NUL at index 63.
    EXPECT_EQ(std::string(out.deviceId), std::string(63, 'x'));
    EXPECT_EQ(out.deviceId[63], '\0');
}

TEST(RhythmExports, OutputCopyStopsAtTheCapacity) {
    EnginePtr engine = makeEngine();
    std::vector<HueSpatialFixtureC> list;
    for (int i = 0; i < 20; ++i) list.push_back(fixture("light-" + std::to_string(i), 10));
    hue_rhythm_engine_set_spatial_fixtures(engine.get(), list.data(), 20);
    const std::vector<float> block = sine(100, 48000, 512);
    HueRhythmNativePayload payload{};
    hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &payload);
    // Twenty fixtures of 10 segments give 200 records.
    ASSERT_EQ(implOf(engine).spatialOutputs.size(), 200u);

    std::vector<HueSpatialSegmentOutputC> out(129);
    std::memset(out.data(), 0x5a, out.size() * sizeof out[0]);
    // With capacity 128 the copy ends at index 127, fixture 12 segment 7 (12 × 10 + 7), and the
    // 129th element keeps its fill pattern.
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), out.data(), 128), 128);
    EXPECT_STREQ(out[127].deviceId, "light-12");
    EXPECT_EQ(out[127].segmentIndex, 7);
    EXPECT_EQ(out[128].segmentIndex, 0x5a5a5a5a);
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), out.data(), 0), 0);
    std::vector<HueSpatialSegmentOutputC> all(300);
    // A capacity above the 200 records returns 200, the number actually written.
    EXPECT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), all.data(), 300), 200);
}

TEST(RhythmExports, MicModeChangeAndResetRestartTheAnalysisButKeepTheConfiguration) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    const float xy[4] = {0.64f, 0.33f, 0.15f, 0.06f};
    hue_rhythm_engine_set_palette(engine.get(), xy, 2);
    hue_rhythm_engine_set_intensity(engine.get(), 3);
    hue_rhythm_engine_set_master_brightness(engine.get(), 0.5f);
    const HueSpatialFixtureC f = fixture("a", 2);
    hue_rhythm_engine_set_spatial_fixtures(engine.get(), &f, 1);
    const std::vector<float> block = sine(100, 48000, 512);
    HueRhythmNativePayload payload{};
    // Thirty blocks build up analysis state, so the restart checks below have something to clear.
    for (int i = 0; i < 30; ++i) hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &payload);
    ASSERT_TRUE(e.analysed);
    auto colours = e.currentColours;

    // A restart zeroes peak hold, history and filter memory, puts the split note at 50 and the
    // gain at 4, and returns the shuffle delay to row 2's value though intensity stays 3;
    // intensity, brightness, palette, fixtures and current colours are kept, and the next advance
    // returns an all-zero payload.
    auto expectRestarted = [&](const char* what) {
        EXPECT_FALSE(e.analysed) << what;
        EXPECT_EQ(e.peakHold, 0.0f) << what;
        EXPECT_EQ(e.historyPos, 0) << what;
        EXPECT_EQ(e.splitNote, 50.0f) << what;
        EXPECT_EQ(e.agcGain, 4.0f) << what;
        EXPECT_EQ(e.bassFilter.z1, 0.0f) << what;
        EXPECT_EQ(e.activePreset.shuffleDelayMs, DESKTOP_MUSIC_PRESETS[2].shuffleDelayMs) << what;
        for (float v : e.peakHistory) ASSERT_EQ(v, 0.0f) << what;
        EXPECT_EQ(e.intensity, 3) << what;
        EXPECT_EQ(e.masterBrightness, 0.5f) << what;
        EXPECT_TRUE(e.hasPalette) << what;
        EXPECT_EQ(e.fixtures.size(), 1u) << what;
        EXPECT_EQ(e.currentColours[0].a, colours[0].a) << what;
        HueRhythmNativePayload p;
        std::memset(&p, 0x5a, sizeof p);
        hue_rhythm_engine_advance_interpolation(engine.get(), 0.02f, &p);
        const HueRhythmNativePayload zeros{};
        EXPECT_EQ(std::memcmp(&p, &zeros, sizeof p), 0) << what;
    };

    // Any nonzero value turns mic mode on, and the change from off restarts the analysis.
    hue_rhythm_engine_set_mic_mode(engine.get(), 5);
    EXPECT_TRUE(e.micMode);
    expectRestarted("mic on");

    for (int i = 0; i < 30; ++i) hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &payload);
    hue_rhythm_engine_set_mic_mode(engine.get(), 1);  // no change: no reset
    EXPECT_TRUE(e.analysed);
    colours = e.currentColours;
    // Reset restarts the analysis in the same way but leaves mic mode on.
    hue_rhythm_engine_reset(engine.get());
    EXPECT_TRUE(e.micMode);
    expectRestarted("reset");
}

}  // namespace
