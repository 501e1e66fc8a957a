// The interpolation step: smoothing and glides per frame of 1/30 s, beats
// reported once, palette draws and colours, the three segments and the
// per-fixture outputs with their transition codes.

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "rhythm_test_support.h"

using namespace rhythm_test;
using mirelune::DESKTOP_MUSIC_PRESETS;
using mirelune::NativeRhythmEngineImpl;
using mirelune::transitionCodeFor;
using Lab = NativeRhythmEngineImpl::LabColor;
using PaletteColor = NativeRhythmEngineImpl::PaletteColor;

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// An engine that has analysed one block and whose band state is then set
// by hand: bandLevels = smoothedBands, so the smoothing keeps them.
EnginePtr settledEngine(const std::array<float, 5>& bands, float rms = 0.0f) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    const std::vector<float> silence(512, 0.0f);
    e.processTick(silence.data(), 512);
    e.bandLevels = bands;
    e.smoothedBands = bands;
    e.previousBass = bands[0];
    e.blockRms = rms;
    e.beatLatch = false;
    return engine;
}

TEST(RhythmInterpolation, TransitionCodesAtAndJustBelowEachBoundary) {
    struct Case {
        float change;
        int32_t code;
    };
    for (const Case& c : {Case{1.0f, 0}, Case{0.35f, 0}, Case{0.3499f, 32}, Case{0.25f, 32}, Case{0.2499f, 64},
                          Case{0.18f, 64}, Case{0.1799f, 96}, Case{0.12f, 96}, Case{0.1199f, 128},
                          Case{0.08f, 128}, Case{0.0799f, 160}, Case{0.05f, 160}, Case{0.0499f, 192},
                          Case{0.02f, 192}, Case{0.0199f, 224}, Case{0.0f, 224}}) {
        EXPECT_EQ(transitionCodeFor(c.change), c.code) << c.change;
    }

    // Segment codes come from each segment's own change since the last step.
    EnginePtr engine = settledEngine({0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    auto& e = implOf(engine);
    e.previousSegmentBrightness = {0.5f - 0.3f, 0.5f - 0.1f, 0.5f};
    HueRhythmNativePayload p{};
    e.advanceInterpolation(kFrame, &p);
    EXPECT_NEAR(p.segments[0].brightness, 0.5f, 1e-6);
    EXPECT_EQ(p.segments[0].transitionCode, 32);
    EXPECT_EQ(p.segments[1].transitionCode, 128);
    EXPECT_EQ(p.segments[2].transitionCode, 224);
    EXPECT_EQ(e.previousSegmentBrightness[0], p.segments[0].brightness);
}

TEST(RhythmInterpolation, NoStepBeforeAnalysisOrForAZeroOrBadStep) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    const HueSpatialFixtureC f = fixture("a", 3);
    e.setSpatialFixtures(&f, 1);
    const HueRhythmNativePayload zeros{};
    for (float dt : {0.02f, 1.0f, 0.0f}) {
        HueRhythmNativePayload p;
        std::memset(&p, 0x5a, sizeof p);
        e.advanceInterpolation(dt, &p);
        EXPECT_EQ(std::memcmp(&p, &zeros, sizeof p), 0) << dt;
        EXPECT_TRUE(e.spatialOutputs.empty());
    }

    // After analysis a full step reports the beat; a zero, negative or
    // non-finite step returns that payload again, beat included, and moves
    // nothing.
    const std::vector<float> loud = sine(2349.3, 48000, 512);
    e.processTick(loud.data(), 512);
    e.beatLatch = true;
    HueRhythmNativePayload full{};
    e.advanceInterpolation(0.02f, &full);
    EXPECT_EQ(full.isBeat, 1);
    EXPECT_EQ(e.spatialOutputs.size(), 3u);
    const float splitNote = e.splitNote, colourTimer = e.colourTimer;
    for (float dt : {0.0f, -0.5f, std::nanf(""), INFINITY}) {
        HueRhythmNativePayload again{};
        e.advanceInterpolation(dt, &again);
        EXPECT_EQ(std::memcmp(&again, &full, sizeof again), 0) << dt;
        EXPECT_EQ(e.splitNote, splitNote) << dt;
        EXPECT_EQ(e.colourTimer, colourTimer) << dt;
    }
}

TEST(RhythmInterpolation, ABeatIsReportedOnceWithSnappingCodes) {
    EnginePtr engine = settledEngine({0.4f, 0.4f, 0.4f, 0.4f, 0.4f});
    auto& e = implOf(engine);
    const HueSpatialFixtureC f = fixture("strip", 4);
    e.setSpatialFixtures(&f, 1);
    HueRhythmNativePayload p{};
    e.advanceInterpolation(kFrame, &p);
    e.advanceInterpolation(kFrame, &p);
    ASSERT_EQ(p.isBeat, 0);
    ASSERT_EQ(p.segments[0].transitionCode, 224);

    e.beatLatch = true;
    e.advanceInterpolation(kFrame, &p);
    EXPECT_EQ(p.isBeat, 1);
    for (const auto& s : p.segments) EXPECT_EQ(s.transitionCode, 0);
    for (const auto& o : e.spatialOutputs) EXPECT_EQ(o.transitionCode, 0);
    EXPECT_FALSE(e.beatLatch);

    e.advanceInterpolation(kFrame, &p);
    EXPECT_EQ(p.isBeat, 0);
    for (const auto& s : p.segments) EXPECT_EQ(s.transitionCode, 224);
    for (const auto& o : e.spatialOutputs) EXPECT_EQ(o.transitionCode, 224);
}

TEST(RhythmInterpolation, SmoothingGlidesAndOnsetPerFrame) {
    // Default row: attack 0.8, release 0.065 per frame of 1/30 s.
    {
        EnginePtr engine = settledEngine({1.0f, 0.0f, 1.0f, 0.0f, 0.0f});
        auto& e = implOf(engine);
        e.smoothedBands = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        HueRhythmNativePayload p{};
        e.advanceInterpolation(kFrame, &p);
        EXPECT_NEAR(e.smoothedBands[0], 0.8f, 1e-5);   // rise
        EXPECT_NEAR(e.smoothedBands[1], 0.935f, 1e-5);  // fall
        EXPECT_NEAR(e.smoothedBands[2], 0.8f, 1e-5);
        EXPECT_NEAR(p.tracePeaks[1], 0.935f, 1e-5);
        // Two frames in one step: retention squared.
        e.advanceInterpolation(2 * kFrame, &p);
        EXPECT_NEAR(e.smoothedBands[1], 0.935f * 0.935f * 0.935f, 1e-5);
    }
    {
        // Split note: 1% kept per frame for loud material, 99.9% for quiet.
        EnginePtr engine = settledEngine({0, 0, 0, 0, 0});
        auto& e = implOf(engine);
        e.splitNote = 50;
        e.splitNoteTarget = 60;
        e.lastMedian = 0.5f;
        HueRhythmNativePayload p{};
        e.advanceInterpolation(kFrame, &p);
        EXPECT_NEAR(e.splitNote, 59.9f, 1e-3);
        // The filters follow the glide at once.
        const float previousB0 = e.bassFilter.b0;
        e.lastMedian = 0.0f;
        e.splitNote = 50;
        e.advanceInterpolation(kFrame, &p);
        EXPECT_NEAR(e.splitNote, 50.01f, 1e-4);
        EXPECT_NE(e.bassFilter.b0, previousB0);
    }
    {
        // Beat envelope: an instant rise, then 2% per frame toward the target.
        EnginePtr engine = settledEngine({0, 0, 0, 0, 0});
        auto& e = implOf(engine);
        e.beatEnvelope = 0.2f;
        e.beatEnvelopeTarget = 0.9f;
        HueRhythmNativePayload p{};
        e.advanceInterpolation(kFrame, &p);
        EXPECT_FLOAT_EQ(e.beatEnvelope, 0.9f);
        e.beatEnvelopeTarget = 0.1f;
        e.advanceInterpolation(kFrame, &p);
        EXPECT_NEAR(e.beatEnvelope, 0.02f * 0.1f + 0.98f * 0.9f, 1e-6);
    }
    {
        // Bass onset: jumps with a rise of level 0, halves every step.
        EnginePtr engine = settledEngine({0.1f, 0, 0, 0, 0});
        auto& e = implOf(engine);
        e.bandLevels[0] = 0.6f;
        HueRhythmNativePayload p{};
        for (float expected : {0.5f, 0.25f, 0.125f}) {
            e.advanceInterpolation(0.02f, &p);
            EXPECT_NEAR(p.bassOnset, expected, 1e-6);
        }
        e.bandLevels[0] = 2.6f;  // a rise counts at most 1
        e.advanceInterpolation(0.02f, &p);
        EXPECT_NEAR(p.bassOnset, 1.0f, 1e-6);
    }
}

TEST(RhythmInterpolation, BandOrderCrossfadeBlendsThenAdoptsTheNewOrder) {
    EnginePtr engine = settledEngine({0.0f, 0.1f, 0.2f, 0.3f, 0.4f});
    auto& e = implOf(engine);
    e.nextBandOrder = {3, 2, 1, 0};
    e.crossfading = true;
    e.setIntensity(3);
    e.activePreset = DESKTOP_MUSIC_PRESETS[3];  // order blend 0.2 per frame
    e.smoothedBands = {0, 0, 0, 0, 0};
    HueRhythmNativePayload p{};
    e.advanceInterpolation(kFrame, &p);
    EXPECT_NEAR(e.orderBlend, 0.2f, 1e-6);
    // Step values mix the two orders: band 1 is 0.1 now, 0.4 in the new order.
    // attack 1.0 makes the smoothed value the step value.
    EXPECT_NEAR(e.smoothedBands[1], 0.8f * 0.1f + 0.2f * 0.4f, 1e-6);
    int steps = 1;
    while (e.crossfading && steps < 100) {
        e.advanceInterpolation(kFrame, &p);
        ++steps;
    }
    // 1 - 0.8^n reaches 0.99 after 21 frames.
    EXPECT_EQ(steps, 21);
    EXPECT_EQ(e.bandOrder, (std::array<int32_t, 4>{3, 2, 1, 0}));
    EXPECT_EQ(e.orderBlend, 0.0f);
    // Rising bands follow at once (attack 1.0): bands 1 and 2 now show the
    // levels of bands 4 and 3.
    e.advanceInterpolation(kFrame, &p);
    EXPECT_NEAR(e.smoothedBands[1], 0.4f, 1e-6);
    EXPECT_NEAR(e.smoothedBands[2], 0.3f, 1e-6);
}

TEST(RhythmInterpolation, PaletteColoursConvertToLabAndRenderBack) {
    struct LabCase {
        PaletteColor colour;
        float L, a, b;
    };
    for (const LabCase& c : {
             LabCase{{255, 0, 0, 0, 0, true}, 53.24f, 80.09f, 67.20f},
             LabCase{{0, 0, 255, 0, 0, true}, 32.30f, 79.19f, -107.86f},
             LabCase{{255, 255, 255, 0, 0, true}, 100.0f, 0.0f, 0.0f},
             LabCase{{0, 0, 0, 0, 0, true}, 0.0f, 0.0f, 0.0f},
             // Without RGB: L is 100 and a, b come from the chromaticity.
             LabCase{{255, 255, 255, 0.3127f, 0.3290f, false}, 100.0f, 0.0f, 0.0f},
             // y too small, or not finite: white.
             LabCase{{255, 255, 255, 0.3f, 0.0f, false}, 100.0f, 0.0f, 0.0f},
             LabCase{{255, 255, 255, std::nanf(""), 0.3f, false}, 100.0f, 0.0f, 0.0f},
             LabCase{{255, 255, 255, 0.3f, INFINITY, false}, 100.0f, 0.0f, 0.0f},
         }) {
        const Lab lab = NativeRhythmEngineImpl::paletteToLab(c.colour);
        EXPECT_NEAR(lab.L, c.L, 0.02) << int(c.colour.r) << "," << int(c.colour.b) << " xy " << c.colour.x;
        EXPECT_NEAR(lab.a, c.a, 0.05) << int(c.colour.r) << "," << int(c.colour.b) << " xy " << c.colour.x;
        EXPECT_NEAR(lab.b, c.b, 0.05) << int(c.colour.r) << "," << int(c.colour.b) << " xy " << c.colour.x;
    }

    // An xy colour comes back as itself; the brightness is the level alone.
    for (auto [x, y] : std::vector<std::pair<float, float>>{{0.64f, 0.33f}, {0.3f, 0.6f}, {0.15f, 0.06f}}) {
        const Lab lab = NativeRhythmEngineImpl::paletteToLab({255, 255, 255, x, y, false});
        const auto light = NativeRhythmEngineImpl::renderLab(lab, 0.5f, 0.8f);
        EXPECT_NEAR(light.x, x, 1e-4);
        EXPECT_NEAR(light.y, y, 1e-4);
        EXPECT_FLOAT_EQ(light.brightness, 0.4f);
    }

    // Black has no chromaticity: D65 stands in.
    const auto black = NativeRhythmEngineImpl::renderLab({0, 0, 0}, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(black.x, 0.3127f);
    EXPECT_FLOAT_EQ(black.y, 0.3290f);
    EXPECT_FLOAT_EQ(black.brightness, 1.0f);

    struct BrightnessCase {
        float level, scale, brightness;
    };
    for (const BrightnessCase& c : {BrightnessCase{2.0f, 1.5f, 1.0f}, BrightnessCase{-1.0f, 1.0f, 0.0f},
                                    BrightnessCase{0.003f, 1.0f, 0.0f}, BrightnessCase{0.0032f, 1.0f, 0.0032f}}) {
        EXPECT_FLOAT_EQ(NativeRhythmEngineImpl::renderLab({50, 10, 10}, c.level, c.scale).brightness, c.brightness)
            << c.level;
    }
}

// The index in a 30-colour palette of a target colour.
int paletteIndexOf(const NativeRhythmEngineImpl& e, const Lab& c) {
    for (size_t j = 0; j < e.paletteCycle.size(); ++j) {
        const Lab l = NativeRhythmEngineImpl::paletteToLab(e.paletteCycle[j]);
        if (l.L == c.L && l.a == c.a && l.b == c.b) return static_cast<int>(j);
    }
    return -1;
}

TEST(RhythmInterpolation, PaletteDrawsCycleThroughTheGroupRanges) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    // 30 distinct colours around the hue circle, given by RGB.
    std::vector<float> xy(60, 0.3f);
    std::vector<uint8_t> rgb;
    for (int j = 0; j < 30; ++j) {
        const double h = 2 * kPi * j / 30.0;
        rgb.push_back(static_cast<uint8_t>(128 + 120 * std::cos(h)));
        rgb.push_back(static_cast<uint8_t>(128 + 120 * std::cos(h - 2.094)));
        rgb.push_back(static_cast<uint8_t>(128 + 120 * std::cos(h + 2.094)));
    }
    e.setPalette(xy.data(), rgb.data(), 30);
    ASSERT_TRUE(e.hasPalette);
    // The first palette snaps the current colours to its first draw, from 0..29.
    EXPECT_EQ(e.paletteGroup, 1);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.currentColours[i].a, e.targetColours[i].a);
        EXPECT_GE(paletteIndexOf(e, e.targetColours[i]), 0);
    }
    struct Range {
        int lo, hi;
    };
    const Range ranges[4] = {{10, 19}, {20, 29}, {0, 9}, {0, 29}};
    for (int round = 0; round < 8; ++round) {
        const Range r = ranges[round % 4];
        e.selectColorFromPalette(false);
        for (size_t i = 0; i < 3; ++i) {
            const int j = paletteIndexOf(e, e.targetColours[i]);
            EXPECT_GE(j, r.lo) << "round " << round;
            EXPECT_LE(j, r.hi) << "round " << round;
        }
    }

    // The one-second timer draws the next targets during the steps.
    const std::vector<float> block = sine(440, 48000, 512);
    e.processTick(block.data(), 512);
    const int group = e.paletteGroup;
    HueRhythmNativePayload p{};
    for (int i = 0; i < 3; ++i) e.advanceInterpolation(0.25f, &p);
    EXPECT_EQ(e.paletteGroup, group);
    e.advanceInterpolation(0.25f, &p);
    EXPECT_EQ(e.paletteGroup, (group + 1) % 4);
    EXPECT_EQ(e.colourTimer, 0.0f);
}

TEST(RhythmInterpolation, SmallPalettesFillTheCycleAndKeepTheirColours) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    // One xy colour: every target is it, whatever the redraws.
    const float red[2] = {0.64f, 0.33f};
    e.setPalette(red, nullptr, 1);
    const Lab redLab = NativeRhythmEngineImpl::paletteToLab({255, 255, 255, 0.64f, 0.33f, false});
    for (int round = 0; round < 3; ++round) {
        for (const Lab& c : e.targetColours) EXPECT_EQ(c.a, redLab.a);
        for (const Lab& c : e.currentColours) EXPECT_EQ(c.b, redLab.b);
        e.selectColorFromPalette(false);
    }

    // Four colours: the cycle repeats 0, 1, 2, 3, 0, ... so every group range
    // holds all four.
    const float four[8] = {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f, 0.3127f, 0.329f};
    e.setPalette(four, nullptr, 4);
    ASSERT_EQ(e.paletteCycle.size(), 30u);
    for (size_t j = 0; j < 30; ++j) EXPECT_EQ(e.paletteCycle[j].x, four[2 * (j % 4)]) << j;
    for (int g = 0; g < 4; ++g) {
        std::set<float> xs;
        const int start[4] = {0, 10, 20, 0}, end[4] = {29, 19, 29, 9};
        for (int j = start[g]; j <= end[g]; ++j) xs.insert(e.paletteCycle[static_cast<size_t>(j)].x);
        EXPECT_EQ(xs.size(), 4u);
    }

    // A later palette only retargets: the current colours stay until they glide.
    const Lab before = e.currentColours[0];
    const float green[2] = {0.3f, 0.6f};
    e.setPalette(green, nullptr, 1);
    EXPECT_EQ(e.currentColours[0].a, before.a);
    const Lab greenLab = NativeRhythmEngineImpl::paletteToLab({255, 255, 255, 0.3f, 0.6f, false});
    EXPECT_EQ(e.targetColours[0].a, greenLab.a);

    // A palette of no colours empties the list but keeps the cycle: draws go on.
    e.setPalette(green, nullptr, 0);
    EXPECT_TRUE(e.palette.empty());
    EXPECT_EQ(e.paletteCycle.size(), 30u);
    EXPECT_TRUE(e.hasPalette);
    const int group = e.paletteGroup;
    e.selectColorFromPalette(false);
    EXPECT_EQ(e.paletteGroup, (group + 1) % 4);
    EXPECT_EQ(e.targetColours[2].a, greenLab.a);
}

TEST(RhythmInterpolation, ColoursGlideAndDriveTheSegments) {
    EnginePtr engine = settledEngine({0.6f, 0.3f, 0.9f, 0.0f, 0.0f});
    auto& e = implOf(engine);
    e.currentColours = {Lab{100, 0, 0}, Lab{50, 40, 20}, Lab{70, -30, 60}};
    e.targetColours = {Lab{50, 80, 67}, Lab{50, 40, 20}, Lab{70, -30, 60}};
    e.setMasterBrightness(0.5f);
    HueRhythmNativePayload p{};
    e.advanceInterpolation(kFrame, &p);
    // Glide 0.02 per frame.
    EXPECT_NEAR(e.currentColours[0].L, 100 - 0.02f * 50, 1e-4);
    EXPECT_NEAR(e.currentColours[0].a, 0.02f * 80, 1e-4);
    // Segment i shows band i - 1 in colour i - 1, scaled by gain x master.
    const float m = 1.0f * 0.5f;
    const float levels[3] = {0.6f, 0.3f, 0.9f};
    for (size_t i = 0; i < 3; ++i) {
        const auto expected = NativeRhythmEngineImpl::renderLab(e.currentColours[i], levels[i], m);
        EXPECT_NEAR(p.segments[i].brightness, levels[i] * m, 1e-5) << i;
        EXPECT_FLOAT_EQ(p.segments[i].x, expected.x) << i;
        EXPECT_FLOAT_EQ(p.segments[i].y, expected.y) << i;
        EXPECT_FLOAT_EQ(p.traceLabL[i], e.currentColours[i].L) << i;
        EXPECT_NEAR(p.traceLScaled[i], std::min(e.currentColours[i].L * m * levels[i], 100.0f), 1e-3) << i;
    }
}

TEST(RhythmInterpolation, FixtureLevelsByHeightAndAlongStrips) {
    // bands = {0.2, 0.5, 0.8, ..}; rms 0.3; default row (range 1.0); m = 1.
    EnginePtr engine = settledEngine({0.2f, 0.5f, 0.8f, 0.1f, 0.1f}, 0.3f);
    auto& e = implOf(engine);
    const Lab colours[3] = {Lab{60, 50, 10}, Lab{60, -40, 30}, Lab{60, 10, -50}};
    for (size_t i = 0; i < 3; ++i) e.currentColours[i] = e.targetColours[i] = colours[i];
    const HueSpatialFixtureC list[6] = {
        fixture("floor", 1, -1, -1),   // band 0
        fixture("ceiling", 1, 1, 1),   // band 2
        fixture("middle", 0, 0, 0),    // band 1; 0 segments count as 1
        fixture("pole", 2, -1, 1),     // z -0.5: half band 1, half band 0; z 0.5: half 1, half 2
        fixture("strip", 5),           // a strip: colours 0, 1, 2, 1, 2
        fixture("high", 1, 3, 3),      // heights beyond the ceiling count as the ceiling
    };
    e.setSpatialFixtures(list, 6);
    HueRhythmNativePayload p{};
    e.advanceInterpolation(kFrame, &p);
    ASSERT_EQ(e.spatialOutputs.size(), 11u);

    const float base = 0.35f * 0.8f + 0.65f * 0.3f;
    const float f0 = std::pow(0.2f, 1.25f);
    const float f1 = 0.65f * f0 + 0.35f;
    struct Expected {
        const char* id;
        int32_t segment;
        size_t colour;
        float brightness;
    };
    const Expected expected[11] = {
        {"floor", 0, 1, 0.2f},         {"ceiling", 0, 1, 0.8f},       {"middle", 0, 1, 0.5f},
        {"pole", 0, 0, 0.35f},         {"pole", 1, 1, 0.65f},         {"strip", 0, 0, base * f0},
        {"strip", 1, 1, base * f1},    {"strip", 2, 2, base * f1},    {"strip", 3, 1, base * f1},
        {"strip", 4, 2, base},         {"high", 0, 1, 0.8f},
    };
    for (size_t k = 0; k < 11; ++k) {
        const HueSpatialSegmentOutputC& o = e.spatialOutputs[k];
        const Expected& x = expected[k];
        EXPECT_STREQ(o.deviceId, x.id) << k;
        EXPECT_EQ(o.segmentIndex, x.segment) << k;
        EXPECT_NEAR(o.brightness, x.brightness, 1e-5) << k;
        const auto light = NativeRhythmEngineImpl::renderLab(colours[x.colour], 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(o.x, light.x) << k;
        EXPECT_FLOAT_EQ(o.y, light.y) << k;
        // First step: each change is measured from a zero memory.
        EXPECT_EQ(o.transitionCode, transitionCodeFor(o.brightness)) << k;
    }
    EXPECT_EQ(e.fixtureBrightness.at("strip")[4], e.spatialOutputs[9].brightness);
}

TEST(RhythmInterpolation, FixtureRgbIsLinearAndClamped) {
    EnginePtr engine = settledEngine({1.0f, 1.0f, 1.0f, 0, 0});
    auto& e = implOf(engine);
    const HueSpatialFixtureC f = fixture("white", 1, 0, 0);
    e.setSpatialFixtures(&f, 1);
    HueRhythmNativePayload p{};
    // White at full level: D65, linear RGB (1, 1, 1).
    e.advanceInterpolation(kFrame, &p);
    ASSERT_EQ(e.spatialOutputs.size(), 1u);
    EXPECT_NEAR(e.spatialOutputs[0].x, 0.3127f, 2e-4);
    EXPECT_NEAR(e.spatialOutputs[0].r, 1.0f, 2e-3);
    EXPECT_NEAR(e.spatialOutputs[0].g, 1.0f, 2e-3);
    EXPECT_NEAR(e.spatialOutputs[0].b, 1.0f, 2e-3);

    // A red beyond the display gamut, at half level: red over 1, green and
    // blue below 0, each clamped.
    const Lab red = NativeRhythmEngineImpl::paletteToLab({255, 255, 255, 0.70f, 0.29f, false});
    e.currentColours[1] = e.targetColours[1] = red;
    e.setMasterBrightness(0.5f);
    e.advanceInterpolation(kFrame, &p);
    const auto& o = e.spatialOutputs[0];
    EXPECT_NEAR(o.x, 0.70f, 1e-4);
    EXPECT_NEAR(o.brightness, 0.5f, 1e-6);
    EXPECT_EQ(o.r, 1.0f);
    EXPECT_EQ(o.g, 0.0f);
    EXPECT_EQ(o.b, 0.0f);

    // Dimmer, the same colour is in range for red: r = 3.24 X - 1.54 Y - 0.50 Z.
    e.setMasterBrightness(0.1f);
    e.advanceInterpolation(kFrame, &p);
    const float X = o.x * o.brightness / o.y, Z = (1 - o.x - o.y) * o.brightness / o.y;
    EXPECT_NEAR(o.r, 3.2404542f * X - 1.5371385f * o.brightness - 0.4985314f * Z, 1e-5);
    EXPECT_GT(o.r, 0.1f);
    EXPECT_LT(o.r, 1.0f);
}

}  // namespace
