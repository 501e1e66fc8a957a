// The graphics-audio analyser: its filter cascades, gains, block collection
// across buffers, timers and smoothing.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "rhythm/hue_graphics_audio_analyser.h"
#include "rhythm_test_support.h"

using namespace rhythm_test;
using mirelune::HueBiQuadFilter;
using mirelune::HueGraphicsAudioAnalyser;
using mirelune::HueGraphicsAudioGain;
using mirelune::kVocalFilterCoefficients;

namespace {

constexpr uint64_t kMs = 1000000;  // ns

// The analyser holds seven 4 KiB blocks: keep it off the test's stack.
std::unique_ptr<HueGraphicsAudioAnalyser> makeAnalyser() { return std::make_unique<HueGraphicsAudioAnalyser>(); }

HueGraphicsAudioGain processBlock(HueGraphicsAudioAnalyser& a, const std::vector<float>& left,
                                  const std::vector<float>& right, uint64_t atMs) {
    return a.process(left, right, atMs * kMs);
}

// Gain in dB of a cascade of sections for a sine at hz, from the steady
// state of a 48 kHz signal run through them.
double cascadeGainDb(size_t first, size_t last, double hz) {
    std::vector<HueBiQuadFilter> sections;
    for (size_t s = first; s <= last; ++s) {
        const auto& c = kVocalFilterCoefficients[s];
        sections.push_back({c.b0, c.b1, c.b2, c.a1, c.a2, 0.0f, 0.0f});
    }
    const size_t settle = 96000, measure = 96000;  // 2 s each
    double inPower = 0, outPower = 0;
    for (size_t i = 0; i < settle + measure; ++i) {
        const float x = static_cast<float>(std::sin(2 * kPi * hz * static_cast<double>(i) / 48000.0));
        float y = x;
        for (auto& s : sections) y = s.process(y);
        if (i >= settle) {
            inPower += static_cast<double>(x) * x;
            outPower += static_cast<double>(y) * y;
        }
    }
    return 10.0 * std::log10(outPower / inPower);
}

TEST(GraphicsAudioAnalyser, CascadesAreThreeDbDownAtTheirCorners) {
    // Sections 1-4: low-pass at 120 Hz; sections 5-8: high-pass at 9 kHz.
    EXPECT_NEAR(cascadeGainDb(0, 3, 120.0), -3.01, 0.5);
    EXPECT_NEAR(cascadeGainDb(4, 7, 9000.0), -3.01, 0.5);
    // Pass and stop bands of 8th-order slopes.
    EXPECT_NEAR(cascadeGainDb(0, 3, 30.0), 0.0, 0.1);
    EXPECT_LT(cascadeGainDb(0, 3, 480.0), -40.0);
    EXPECT_NEAR(cascadeGainDb(4, 7, 20000.0), 0.0, 0.1);
    EXPECT_LT(cascadeGainDb(4, 7, 2250.0), -40.0);

    // A non-finite input enters a section as 0.
    HueBiQuadFilter f{1.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(f.process(std::nanf("")), 0.0f);
    EXPECT_EQ(f.process(INFINITY), 0.0f);
    EXPECT_EQ(f.z1, 0.0f);
}

TEST(GraphicsAudioAnalyser, GainsFollowTheLouderChannel) {
    struct Case {
        const char* name;
        float leftAmplitude, rightAmplitude;
        float baseScale;
        HueGraphicsAudioGain expected;
    };
    for (const Case& c : {
             Case{"identical", 0.5f, 0.5f, 1.0f, {1.0f, 1.0f}},
             Case{"left silent", 0.0f, 0.5f, 1.0f, {0.0f, 1.0f}},
             Case{"both silent", 0.0f, 0.0f, 1.0f, {0.0f, 1.0f}},
             Case{"left louder", 0.4f, 0.2f, 2.0f, {2.0f, 1.0f}},
             Case{"right louder", 0.1f, 0.4f, 1.0f, {0.25f, 1.0f}},
             Case{"scale 0", 0.5f, 0.5f, 0.0f, {0.0f, 0.0f}},
         }) {
        auto a = makeAnalyser();
        a->baseScale = c.baseScale;
        // The same wave on both sides, at the case's amplitudes.
        const std::vector<float> left = sine(440, 48000, 1024, c.leftAmplitude);
        const std::vector<float> right = sine(440, 48000, 1024, c.rightAmplitude);
        const HueGraphicsAudioGain g = processBlock(*a, left, right, 1000);
        EXPECT_NEAR(g.left, c.expected.left, 1e-3) << c.name;
        EXPECT_NEAR(g.right, c.expected.right, 1e-3) << c.name;
    }

    // Identical channels count as mono: the analysed signal is the left one.
    auto a = makeAnalyser();
    const std::vector<float> same = sine(300, 48000, 1024, 0.3f);
    processBlock(*a, same, same, 1000);
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(a->analysis()[i], same[i]);
    for (const auto& f : a->vocalFilters()) EXPECT_EQ(f.z1, 0.0f);

    // Different channels: left minus the right's mid band, filters running.
    auto b = makeAnalyser();
    const std::vector<float> right = sine(1000, 48000, 1024, 0.3f);
    processBlock(*b, same, right, 1000);
    double residual = 0;
    for (size_t i = 512; i < 1024; ++i) {
        residual = std::max<double>(residual, std::fabs(b->analysis()[i] - (same[i] - right[i])));
    }
    // 1 kHz lies in the mid band: the whole right channel is taken away.
    EXPECT_LT(residual, 0.01);
    EXPECT_NE(b->vocalFilters()[0].z1, 0.0f);
}

TEST(GraphicsAudioAnalyser, BlocksCollectAcrossBuffers) {
    auto a = makeAnalyser();
    // A ramp that names every frame; both channels alike (mono analysis).
    std::vector<float> frames(3072);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(i) * 1e-4f;
    const std::vector<float> first(frames.begin(), frames.begin() + 2500);
    const std::vector<float> second(frames.begin() + 2500, frames.end());

    a->process(first, first, 5000 * kMs);
    EXPECT_EQ(a->pendingCount(), 452);
    EXPECT_EQ(a->lastTickMs(), 5000u);
    // The second of two blocks stamped alike was analysed last.
    EXPECT_FLOAT_EQ(a->analysis()[0], 1024 * 1e-4f);

    a->process(second, second, 5050 * kMs);
    EXPECT_EQ(a->pendingCount(), 0);
    EXPECT_EQ(a->lastTickMs(), 5050u);
    for (size_t i = 0; i < 1024; ++i) ASSERT_FLOAT_EQ(a->analysis()[i], static_cast<float>(2048 + i) * 1e-4f) << i;

    // Empty or mismatched buffers change nothing and return the last gains.
    const HueGraphicsAudioGain before = a->smoothedOutput();
    const std::vector<float> shorter(10, 0.5f), longer(11, 0.5f), empty;
    for (auto [l, r] : std::vector<std::pair<const std::vector<float>*, const std::vector<float>*>>{
             {&shorter, &longer}, {&empty, &empty}, {&empty, &shorter}}) {
        const HueGraphicsAudioGain g = a->process(*l, *r, 9000 * kMs);
        EXPECT_EQ(g.left, before.left);
        EXPECT_EQ(a->pendingCount(), 0);
        EXPECT_EQ(a->lastTickMs(), 5050u);
    }
}

TEST(GraphicsAudioAnalyser, TimeGapsAndWarmUp) {
    const std::vector<float> loud = noise(1024, 0.5f, 3);
    struct Case {
        uint64_t secondAtMs;
        uint64_t readyElapsed;
    };
    // A first block sets the reference energy (above 0.5); the next one
    // advances the warm-up by the time between them, unless that time goes
    // backwards (0) or passes one second (the energy model restarts).
    for (const Case& c : {Case{5020, 20}, Case{6000, 1000}, Case{6001, 0}, Case{4000, 0}}) {
        auto a = makeAnalyser();
        processBlock(*a, loud, loud, 5000);
        ASSERT_GT(a->ultimateEnergy(), 0.5f);
        processBlock(*a, loud, loud, c.secondAtMs);
        EXPECT_EQ(a->transientReadyElapsedMs(), c.readyElapsed) << c.secondAtMs;
        EXPECT_EQ(a->lastTickMs(), c.secondAtMs);
    }

    // Loud blocks every 20 ms, and every 25th one much louder than the rest:
    // no transient lifts the gain to 5 during the first ten seconds; once
    // warmed up, the jumps do.
    auto a = makeAnalyser();
    const std::vector<float> quiet = noise(1024, 0.3f, 5), burst = noise(1024, 1.0f, 7);
    uint64_t now = 1000;
    int transientsBefore = 0, transientsAfter = 0;
    for (int block = 0; block < 1000; ++block, now += 20) {
        const bool jump = block % 25 == 24;
        const bool warm = a->transientReadyElapsedMs() >= 10000;
        processBlock(*a, jump ? burst : quiet, jump ? burst : quiet, now);
        if (a->analyserOutput().right == 5.0f) (warm ? transientsAfter : transientsBefore) += 1;
    }
    EXPECT_EQ(a->transientReadyElapsedMs(), 10000u);
    EXPECT_EQ(transientsBefore, 0);
    EXPECT_GT(transientsAfter, 10);
}

TEST(GraphicsAudioAnalyser, SilenceAndLongDecayRestartTheReference) {
    auto a = makeAnalyser();
    const std::vector<float> loud = noise(1024, 0.5f, 3), silent(1024, 0.0f);
    processBlock(*a, loud, loud, 1000);
    const float reference = a->currentEnergy();
    ASSERT_GT(reference, 1.0f);
    // Three seconds of silence (blocks 500 ms apart) bring both energies to
    // max(0.5 x current, 0.5).
    uint64_t now = 1000;
    for (int i = 0; i < 5; ++i) processBlock(*a, silent, silent, now += 500);
    EXPECT_EQ(a->silenceElapsedMs(), 2500u);
    const float current = a->currentEnergy();
    processBlock(*a, silent, silent, now += 500);
    EXPECT_EQ(a->silenceElapsedMs(), 0u);
    const float restarted = std::max(0.5f * current, 0.5f);
    EXPECT_NEAR(a->ultimateEnergy(), restarted, 1e-5);
    // ... then the block's own decay toward the reference.
    EXPECT_NEAR(a->currentEnergy(), 0.03f * restarted + 0.97f * restarted, 1e-5);

    // Five minutes without a new energy peak lower the reference by a quarter.
    auto b = makeAnalyser();
    processBlock(*b, loud, loud, 1000);
    const float u0 = b->ultimateEnergy();
    now = 1000;
    for (int i = 0; i < 300; ++i) processBlock(*b, loud, loud, now += 1000);
    EXPECT_EQ(b->longDecayElapsedMs(), 300000u);
    EXPECT_EQ(b->ultimateEnergy(), u0);
    processBlock(*b, loud, loud, now += 1000);
    EXPECT_EQ(b->longDecayElapsedMs(), 0u);
    EXPECT_FLOAT_EQ(b->ultimateEnergy(), 0.75f * u0);
}

TEST(GraphicsAudioAnalyser, SmoothingRisesAtOnceAndFallsPerCall) {
    auto a = makeAnalyser();
    const std::vector<float> block = sine(440, 48000, 1024, 0.5f);
    a->baseScale = 5.0f;
    EXPECT_FLOAT_EQ(processBlock(*a, block, block, 1000).left, 5.0f);
    a->baseScale = 1.0f;
    EXPECT_FLOAT_EQ(processBlock(*a, block, block, 1021).left, 4.6f);
    // Calls that complete no block still move 10 % of the way.
    const std::vector<float> few(10, 0.5f);
    EXPECT_FLOAT_EQ(a->process(few, few, 1030 * kMs).left, 4.24f);
    EXPECT_FLOAT_EQ(a->process(few, few, 1031 * kMs).left, 3.916f);
    EXPECT_EQ(a->pendingCount(), 20);
}

TEST(GraphicsAudioAnalyser, NonFiniteSamplesEnterAsZeroAndResetClearsTheState) {
    auto a = makeAnalyser(), reference = makeAnalyser();
    uint64_t now = 1000;
    for (int b = 0; b < 40; ++b, now += 21) {
        std::vector<float> left = noise(1024, 0.4f, static_cast<uint32_t>(b + 1));
        std::vector<float> right = noise(1024, 0.2f, static_cast<uint32_t>(b + 100));
        std::vector<float> cleanLeft = left, cleanRight = right;
        if (b % 4 == 1) {
            left[3] = std::nanf("");
            right[900] = INFINITY;
            cleanLeft[3] = cleanRight[900] = 0.0f;
        }
        const HueGraphicsAudioGain g = a->process(left, right, now * kMs);
        const HueGraphicsAudioGain expected = reference->process(cleanLeft, cleanRight, now * kMs);
        ASSERT_TRUE(std::isfinite(g.left) && std::isfinite(g.right)) << b;
        ASSERT_EQ(g.left, expected.left) << b;
        ASSERT_EQ(g.right, expected.right) << b;
        ASSERT_TRUE(std::isfinite(a->currentEnergy()) && std::isfinite(a->ultimateEnergy())) << b;
    }

    a->baseScale = 3.0f;
    const std::vector<float> partial(100, 0.2f);
    a->process(partial, partial, now * kMs);
    a->reset();
    EXPECT_EQ(a->pendingCount(), 0);
    EXPECT_EQ(a->lastTickMs(), 0u);
    EXPECT_EQ(a->currentEnergy(), 0.0f);
    EXPECT_EQ(a->ultimateEnergy(), 0.0f);
    EXPECT_EQ(a->transientReadyElapsedMs(), 0u);
    EXPECT_EQ(a->smoothedOutput().left, 0.0f);
    EXPECT_EQ(a->analyserOutput().right, 0.0f);
    for (const auto& f : a->vocalFilters()) EXPECT_TRUE(f.z1 == 0.0f && f.z2 == 0.0f);
    EXPECT_EQ(a->baseScale, 3.0f);
    EXPECT_EQ(a->vocalFilters()[7].a2, kVocalFilterCoefficients[7].a2);
}

}  // namespace
