// The plug-in's bridge: stored configuration, clamps, engine recreation on a
// rate change, the output value and its spatial records.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rhythm/hue_rhythm_engine_bridge.h"
#include "rhythm_test_support.h"

using namespace rhythm_test;
using mirelune::HueRhythmBridgeOutput;
using mirelune::HueRhythmEngineBridge;
using mirelune::HueRhythmFixtureDescription;
using mirelune::NativeRhythmEngineImpl;

namespace {

// Reaches the engine behind the bridge's opaque handle so the tests can check what the bridge
// forwarded; the cast holds only because the handle points at a NativeRhythmEngineImpl.
NativeRhythmEngineImpl& engineOf(const HueRhythmEngineBridge& bridge) {
    return *reinterpret_cast<NativeRhythmEngineImpl*>(bridge.engine());
}

// Passing i × 512 as the start sample keeps the 220 Hz phase running from hop to hop, so the joins
// carry no step; every call starts again at sample 0.
void feedHops(HueRhythmEngineBridge& bridge, int hops) {
    for (int i = 0; i < hops; ++i) {
        const std::vector<float> hop = sine(220, 48000, 512, 0.5f, static_cast<size_t>(i) * 512);
        bridge.processSamples(hop.data(), 512);
    }
}

// The bridge starts with sensitivity 2, full brightness and 3 segments, the same defaults the C
// create gives an engine.
TEST(RhythmBridge, SettersClampStoreAndReachTheEngine) {
    HueRhythmEngineBridge bridge(48000.0f);
    ASSERT_NE(bridge.engine(), nullptr);
    EXPECT_EQ(bridge.sensitivityLevel(), 2);
    EXPECT_EQ(bridge.masterBrightness(), 1.0f);
    EXPECT_EQ(bridge.segmentCount(), 3);

    // Each pair is (requested, stored). Sensitivity clamps to 0..3 on the 64-bit value: 2^40
    // stores 3, where cutting it to 32 bits first would give 0.
    for (auto [level, stored] : std::vector<std::pair<int64_t, int64_t>>{
             {7, 3}, {-2, 0}, {1, 1}, {int64_t{1} << 40, 3}, {std::numeric_limits<int64_t>::min(), 0}}) {
        bridge.setSensitivityLevel(level);
        EXPECT_EQ(bridge.sensitivityLevel(), stored) << level;
        EXPECT_EQ(engineOf(bridge).intensity, stored) << level;
    }
    // A NaN brightness stores 1.0 here, while the engine's own C setter stores 0 for NaN; the
    // engine receives the bridge's 1.0.
    for (auto [value, stored] : std::vector<std::pair<float, float>>{
             {1.5f, 1.0f}, {-1.0f, 0.0f}, {std::nanf(""), 1.0f}, {0.25f, 0.25f}}) {
        bridge.setMasterBrightness(value);
        EXPECT_EQ(bridge.masterBrightness(), stored) << value;
        EXPECT_EQ(engineOf(bridge).masterBrightness, stored) << value;
    }
    // Counts below 1 store 1, and 2^40 saturates at the int32 maximum instead of wrapping.
    for (auto [count, stored] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 1}, {1, 1}, {-9, 1}, {5, 5}, {int64_t{1} << 40, std::numeric_limits<int32_t>::max()}}) {
        bridge.setSegmentCount(count);
        EXPECT_EQ(bridge.segmentCount(), stored) << count;
        EXPECT_EQ(engineOf(bridge).segmentCount, stored) << count;
    }
}

TEST(RhythmBridge, ARateChangeRecreatesTheEngineWithTheStoredConfiguration) {
    HueRhythmEngineBridge bridge(48000.0f);
    // All of this must come back when the engine is recreated: two xy pairs with the bytes 255,0,0
    // and 0,0,255, and one fixture ending at z = 1.
    bridge.seedRandom(3, 5);
    bridge.setSensitivityLevel(3);
    bridge.setMasterBrightness(0.4f);
    bridge.setSegmentCount(6);
    bridge.setPalette({0.64, 0.33, 0.15, 0.06}, std::vector<int64_t>{255, 0, 0, 0, 0, 255});
    bridge.setSpatialFixtures({{"lamp", 2, 0, 0, -1, 0, 0, 1}});
    feedHops(bridge, 5);
    ASSERT_TRUE(engineOf(bridge).analysed);

    // The same integer rate keeps the engine and its analysis.
    for (float rate : {48000.0f, 48000.7f}) {
        // 48000.7 truncates to the current 48000, so neither rate rebuilds the engine and the
        // analysed flag survives.
        bridge.configureIfNeededWithSampleRate(rate);
        EXPECT_EQ(engineOf(bridge).sampleRate, 48000);
        EXPECT_TRUE(engineOf(bridge).analysed);
    }
    // Rates that are not finite or do not fit an int32 are ignored.
    for (float rate : {std::nanf(""), INFINITY, -INFINITY, 3.0e9f, -3.0e9f}) {
        // NaN, the infinities and ±3e9 have no int32 value, so the call leaves rate and engine
        // untouched.
        bridge.configureIfNeededWithSampleRate(rate);
        EXPECT_EQ(bridge.sampleRate(), 48000) << rate;
        EXPECT_TRUE(engineOf(bridge).analysed) << rate;
    }

    // A different integer rate builds a fresh engine: analysis starts over, mic mode is off, and
    // every stored setting is applied again.
    bridge.configureIfNeededWithSampleRate(44100.0f);
    EXPECT_EQ(bridge.sampleRate(), 44100);
    auto& e = engineOf(bridge);
    EXPECT_EQ(e.sampleRate, 44100);
    EXPECT_FALSE(e.analysed);
    EXPECT_FALSE(e.micMode);
    EXPECT_EQ(e.intensity, 3);
    EXPECT_EQ(e.masterBrightness, 0.4f);
    EXPECT_EQ(e.segmentCount, 6);
    ASSERT_EQ(e.fixtures.size(), 1u);
    EXPECT_STREQ(e.fixtures[0].deviceId, "lamp");
    EXPECT_EQ(e.fixtures[0].endZ, 1.0f);
    // The palette is applied again, with RGB, and the colours jump to it.
    ASSERT_EQ(e.palette.size(), 2u);
    EXPECT_TRUE(e.palette[0].hasRgb);
    EXPECT_EQ(e.palette[1].b, 255);
    // Each current colour equals its target on a, and its b matches one of the two palette entries
    // in Lab, so the colours were set at once rather than faded in.
    const auto redLab = NativeRhythmEngineImpl::paletteToLab(e.palette[0]);
    const auto blueLab = NativeRhythmEngineImpl::paletteToLab(e.palette[1]);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.currentColours[i].a, e.targetColours[i].a);
        EXPECT_TRUE(e.currentColours[i].b == redLab.b || e.currentColours[i].b == blueLab.b);
    }

    // Integer parts below 2 become 1.
    for (float rate : {1.9f, 0.0f, -5.0f}) {
        // The C create turns 0 and -5 into 48000; the bridge instead floors them at 1, and 1.9
        // truncates to 1.
        bridge.configureIfNeededWithSampleRate(rate);
        EXPECT_EQ(bridge.sampleRate(), 1) << rate;
        EXPECT_EQ(engineOf(bridge).sampleRate, 1) << rate;
    }
}

TEST(RhythmBridge, PaletteListsAreReadAsPairsAndBytes) {
    HueRhythmEngineBridge bridge(48000.0f);
    // Five floats: two pairs, the last float ignored; bytes clamped.
    bridge.setPalette({0.64, 0.33, 0.3, 0.6, 0.9}, std::vector<int64_t>{300, -4, 7, 1, 2, 3});
    auto& e = engineOf(bridge);
    ASSERT_EQ(e.palette.size(), 2u);
    EXPECT_TRUE(e.palette[0].hasRgb);
    EXPECT_EQ(e.palette[0].r, 255);
    EXPECT_EQ(e.palette[0].g, 0);
    EXPECT_EQ(e.palette[0].b, 7);
    EXPECT_FLOAT_EQ(e.palette[1].y, 0.6f);

    // Too few bytes for the pairs, or none: the palette goes without RGB.
    bridge.setPalette({0.64, 0.33, 0.3, 0.6}, std::vector<int64_t>{1, 2, 3, 4, 5});
    // Five bytes are one short of the six that two pairs need, so the pairs apply with the RGB
    // flag clear.
    ASSERT_EQ(e.palette.size(), 2u);
    EXPECT_FALSE(e.palette[0].hasRgb);
    bridge.setPalette({0.15, 0.06}, std::nullopt);
    ASSERT_EQ(e.palette.size(), 1u);
    EXPECT_FALSE(e.palette[0].hasRgb);
    EXPECT_FLOAT_EQ(e.palette[0].x, 0.15f);

    // Fewer than two floats leave the engine's palette as it was.
    bridge.setPalette({0.3}, std::nullopt);
    ASSERT_EQ(e.palette.size(), 1u);
    EXPECT_FLOAT_EQ(e.palette[0].x, 0.15f);
}

TEST(RhythmBridge, OutputsBeforeAnalysisAreZeros) {
    HueRhythmEngineBridge bridge(48000.0f);
    bridge.setSpatialFixtures({{"lamp", 3}});
    // Fixtures alone produce nothing: with no block analysed the output is all zeros with no
    // spatial records.
    const HueRhythmBridgeOutput out = bridge.advanceInterpolationWithDtSeconds(0.02f);
    EXPECT_EQ(out.peakRms, 0.0f);
    EXPECT_FALSE(out.isBeat);
    EXPECT_EQ(out.seg1Brightness, 0.0f);
    EXPECT_EQ(out.seg3Y, 0.0f);
    EXPECT_EQ(out.transitionCode, 0);
    EXPECT_EQ(out.tracePeaks, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(out.traceLScaled, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(out.spatialOutputs.empty());
}

TEST(RhythmBridge, OutputCarriesThePayloadAndAtMost128SpatialRecords) {
    HueRhythmEngineBridge bridge(48000.0f);
    std::vector<HueRhythmFixtureDescription> fixtures;
    // Twenty fixtures of 10 segments give 200 records, and the two entries added below one each,
    // 202 in all.
    for (int i = 0; i < 20; ++i) fixtures.push_back({"light-" + std::to_string(i), 10});
    // A missing id stays empty; a long one keeps its first 63 bytes.
    fixtures.push_back({});
    fixtures.push_back({std::string(80, 'z'), 1});
    bridge.setSpatialFixtures(fixtures);
    feedHops(bridge, 3);
    HueRhythmNativePayload payload{};
    // Setting the latch directly makes the next advance report a beat without waiting for a beat
    // window to close.
    engineOf(bridge).beatLatch = true;
    const HueRhythmBridgeOutput out = bridge.advanceInterpolationWithDtSeconds(0.02f);
    hue_rhythm_engine_advance_interpolation(bridge.engine(), 0.0f, &payload);  // the same stored payload

    EXPECT_EQ(out.peakRms, payload.peakRms);
    EXPECT_GT(out.peakRms, 0.3f);
    EXPECT_EQ(out.bassLevel, payload.bassLevel);
    EXPECT_EQ(out.midLevel, payload.midLevel);
    EXPECT_EQ(out.trebleLevel, payload.trebleLevel);
    EXPECT_EQ(out.bassOnset, payload.bassOnset);
    EXPECT_TRUE(out.isBeat);
    EXPECT_EQ(out.seg2Brightness, payload.segments[1].brightness);
    EXPECT_EQ(out.seg3X, payload.segments[2].x);
    EXPECT_EQ(out.seg1TransitionCode, payload.segments[0].transitionCode);
    EXPECT_EQ(out.transitionCode, out.seg1TransitionCode);
    EXPECT_EQ(out.traceLabL[2], payload.traceLabL[2]);

    // Record 127 is fixture 12, segment 7, since 12 × 10 + 7 = 127; the bridge's copy stops there.
    ASSERT_EQ(engineOf(bridge).spatialOutputs.size(), 202u);
    ASSERT_EQ(out.spatialOutputs.size(), 128u);
    EXPECT_STREQ(out.spatialOutputs[127].deviceId, "light-12");
    EXPECT_EQ(out.spatialOutputs[127].segmentIndex, 7);

    // The last two fixtures, read from the engine's full list.
    HueSpatialSegmentOutputC all[202];
    ASSERT_EQ(hue_rhythm_engine_get_spatial_outputs(bridge.engine(), all, 202), 202);
    // The default description yields one record with an empty id at segment 0, and the 80-byte id
    // comes back cut to 63 bytes.
    EXPECT_STREQ(all[200].deviceId, "");
    EXPECT_EQ(all[200].segmentIndex, 0);
    EXPECT_EQ(std::string(all[201].deviceId), std::string(63, 'z'));

    // An empty list keeps the engine's fixtures but the bridge reports none.
    bridge.setSpatialFixtures({});
    // Clearing through the bridge leaves the engine's 22 fixtures in place, yet the next output
    // lists no records.
    EXPECT_EQ(engineOf(bridge).fixtures.size(), 22u);
    feedHops(bridge, 1);
    EXPECT_TRUE(bridge.advanceInterpolationWithDtSeconds(0.02f).spatialOutputs.empty());
}

TEST(RhythmBridge, ResetKeepsTheEngineAndItsConfiguration) {
    HueRhythmEngineBridge bridge(48000.0f);
    bridge.setSensitivityLevel(0);
    bridge.setPalette({0.3, 0.6}, std::nullopt);
    feedHops(bridge, 4);
    ASSERT_TRUE(engineOf(bridge).analysed);
    // Reset clears the analysis but keeps the same engine with its intensity 0 and palette.
    bridge.reset();
    EXPECT_FALSE(engineOf(bridge).analysed);
    EXPECT_EQ(engineOf(bridge).intensity, 0);
    EXPECT_TRUE(engineOf(bridge).hasPalette);

    // The bridge analyses system audio: configuring turns a microphone mode off.
    hue_rhythm_engine_set_mic_mode(bridge.engine(), 1);
    ASSERT_TRUE(engineOf(bridge).micMode);
    bridge.setPalette({0.3, 0.6}, std::nullopt);
    // Setting the palette reconfigures the engine, and that switches mic mode back off.
    EXPECT_FALSE(engineOf(bridge).micMode);

    // Null or empty sample blocks are ignored.
    bridge.processSamples(nullptr, 512);
    const float one = 0.5f;
    bridge.processSamples(&one, 0);
    bridge.processSamples(&one, -3);
    // Reset cleared the flag and none of the three calls reached the analysis, so it stays false.
    EXPECT_FALSE(engineOf(bridge).analysed);
}

}  // namespace
