// Analysis of PCM blocks: filter design, peak hold, silence, levels, split
// note, beat windows, shuffles and the microphone chain.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "rhythm_test_support.h"

using namespace rhythm_test;
using mirelune::NativeRhythmEngineImpl;
using mirelune::RhythmBiquad;

namespace {

// A block of zeros with one sample of the given value: its peak is exactly
// that value.
std::vector<float> spike(float value, size_t n = 512) {
    std::vector<float> block(n, 0.0f);
    block[n / 2] = value;
    return block;
}

void feed(NativeRhythmEngineImpl& e, const std::vector<float>& block) {
    e.processTick(block.data(), static_cast<int32_t>(block.size()));
}

// Corner frequency of a bilinear low-pass or high-pass section of the form
// the engine designs, read back from its coefficients: for both,
// 1 - a1 + a2 = 4g; then K^2 = b0 / g (low-pass) or (1 + a1 + a2) / (4g)
// (high-pass), and f = atan(K) fs / pi.
double lowPassCorner(const RhythmBiquad& f, double fs) {
    const double g = (1.0 - f.a1 + f.a2) / 4.0;
    return std::atan(std::sqrt(f.b0 / g)) * fs / kPi;
}
double highPassCorner(const RhythmBiquad& f, double fs) {
    const double g = (1.0 - f.a1 + f.a2) / 4.0;
    return std::atan(std::sqrt((1.0 + f.a1 + f.a2) / (4.0 * g))) * fs / kPi;
}
double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

TEST(RhythmAnalysis, FilterCornersFollowTheSplitNote) {
    struct Case {
        float splitNote;
        double bassHz, trebleHz;
        int resonatorNotes[3];
    };
    // Notes of the resonators and the high-pass: s + k/5 (130 - s) rounded,
    // halves away from zero (45 + 17 = 62; 45 + 34 = 79; 45 + 51 = 96).
    for (const Case& c : {Case{40, 82.4, 5274.0, {58, 76, 94}}, Case{45, 110.0, 5587.7, {62, 79, 96}},
                          Case{50, 146.8, 5919.9, {66, 82, 98}}, Case{90, 1480.0, 9397.3, {98, 106, 114}}}) {
        EnginePtr engine = makeEngine();
        auto& e = implOf(engine);
        e.splitNote = c.splitNote;
        e.updateFilters();
        EXPECT_NEAR(lowPassCorner(e.bassFilter, 48000), c.bassHz, 0.06) << c.splitNote;
        EXPECT_NEAR(highPassCorner(e.trebleFilter, 48000), c.trebleHz, 0.5) << c.splitNote;
        // Q = 2: b1 = 2 b0 = 2 b2 for the low-pass, b1 = -2 b0 for the high-pass.
        EXPECT_FLOAT_EQ(e.bassFilter.b1, 2 * e.bassFilter.b0);
        EXPECT_FLOAT_EQ(e.trebleFilter.b1, -2 * e.trebleFilter.b0);
        for (int k = 0; k < 3; ++k) {
            const auto& res = e.midResonators[static_cast<size_t>(k)];
            const double f = noteHz(c.resonatorNotes[k]);
            EXPECT_NEAR(res.r, std::exp(-2 * kPi * f / (6 * 48000.0)), 1e-6) << c.splitNote << " k " << k;
            const double w = std::acos(res.twoRCosW / (2.0 * res.r));
            EXPECT_NEAR(w * 48000.0 / (2 * kPi), f, 0.05 * f / 100) << c.splitNote << " k " << k;
            EXPECT_NEAR(res.oneMinusR, 1 - res.r, 1e-7);
            EXPECT_NEAR(res.minusRSquared, -res.r * res.r, 1e-6);
        }
    }
    // The worked values at 50: r = 0.99196, 0.97987, 0.95004.
    EnginePtr engine = makeEngine();
    EXPECT_NEAR(implOf(engine).midResonators[0].r, 0.99196, 1e-5);
    EXPECT_NEAR(implOf(engine).midResonators[1].r, 0.97987, 1e-5);
    EXPECT_NEAR(implOf(engine).midResonators[2].r, 0.95004, 1e-5);

    // The microphone band-pass: centre 160 Hz, Q 1.2, zero gain at DC.
    const RhythmBiquad& mic = implOf(engine).micBoostFilter;
    const double K = std::tan(kPi * 160.0 / 48000.0);
    const double g = 1.0 / (1.0 + K / 1.2 + K * K);
    EXPECT_NEAR(mic.b0, K / 1.2 * g, 1e-7);
    EXPECT_EQ(mic.b1, 0.0f);
    EXPECT_EQ(mic.b2, -mic.b0);
    EXPECT_NEAR(mic.a1, 2 * (K * K - 1) * g, 1e-6);
    EXPECT_NEAR(mic.a2, (1 - K / 1.2 + K * K) * g, 1e-6);
}

TEST(RhythmAnalysis, SinesAtBandCentresLightTheirOwnBand) {
    // Bass below its 146.8 Hz corner, the three resonator centres, treble
    // above the 5.9 kHz corner.
    const double hz[5] = {60.0, 370.0, 932.3, 2349.3, 12000.0};
    for (int band = 0; band < 5; ++band) {
        EnginePtr engine = makeEngine();
        auto& e = implOf(engine);
        std::array<float, 5> peaks{};
        // Peaks of the last block, read back as the engine's own band
        // outputs: run the same filters over the block.
        for (int b = 0; b < 20; ++b) {
            const std::vector<float> block = sine(hz[band], 48000, 512, 0.5f, static_cast<size_t>(b) * 512);
            feed(e, block);
        }
        const std::vector<float> block = sine(hz[band], 48000, 512, 0.5f, 20 * 512);
        const float gain = 1.0f / e.peakHold;
        auto bass = e.bassFilter;
        auto res = e.midResonators;
        auto treble = e.trebleFilter;
        for (float x : block) {
            const float u = x * gain;
            peaks[0] = std::max(peaks[0], std::fabs(bass.run(u)));
            for (size_t k = 0; k < 3; ++k) peaks[k + 1] = std::max(peaks[k + 1], std::fabs(res[k].run(u)));
            peaks[4] = std::max(peaks[4], std::fabs(treble.run(u)));
        }
        feed(e, block);
        EXPECT_EQ(std::max_element(peaks.begin(), peaks.end()) - peaks.begin(), band) << hz[band] << " Hz";
        // The three exposed peaks are the engine's own, block for block.
        EXPECT_FLOAT_EQ(e.bassPeak, peaks[0]);
        EXPECT_FLOAT_EQ(e.midPeak, peaks[1]);
        EXPECT_FLOAT_EQ(e.treblePeak, peaks[2]);
        // Upper bands share one scale, so the lit band also leads the levels.
        if (band > 0) {
            EXPECT_EQ(std::max_element(e.bandLevels.begin() + 1, e.bandLevels.end()) - e.bandLevels.begin(), band);
        } else {
            EXPECT_GT(e.bandLevels[0], 1.0f);
        }
    }
}

TEST(RhythmAnalysis, PeakHoldRisesByTheRuleOfItsFirstAndLargeSteps) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    struct Step {
        float peak, hold;
    };
    // A first block sets 1.25 p; a moderate rise follows p; a rise beyond
    // 1.5 x the hold takes 1.25 p again; a lower peak keeps the hold.
    for (const Step& s : {Step{0.5f, 0.625f}, Step{0.7f, 0.7f}, Step{1.2f, 1.5f}, Step{0.9f, 1.5f}}) {
        feed(e, spike(s.peak));
        EXPECT_FLOAT_EQ(e.peakHold, s.hold) << s.peak;
        EXPECT_FLOAT_EQ(e.peakHoldRef, s.hold) << s.peak;
    }
}

TEST(RhythmAnalysis, PeakHoldDecayRateByRatioAndHoldTime) {
    struct Case {
        float ratio, heldMs, decay, heldAfterMs;
    };
    const float dtMs = 512.0f / 48.0f;
    for (const Case& c : {
             Case{0.05f, 1000, 0.0175f, 1000 + dtMs},
             Case{0.05f, 999, 0.0f, 999 + dtMs},
             Case{0.2f, 2000, (5.0f - 4.0f * 0.1f / 0.15f) * 0.001f, 2000 + dtMs},
             Case{0.2f, 1999, 0.0f, 1999 + dtMs},
             Case{0.5f, 6000, 0.000575f, 6000 + dtMs},
             Case{0.5f, 5999, 0.0f, 5999 + dtMs},
             Case{0.8f, 10000, 0.0001f, 10000 + dtMs},
             Case{0.8f, 9999, 0.0f, 9999 + dtMs},
             Case{0.85f, 20000, 0.0f, 0},
             Case{0.95f, 20000, 0.0f, 0},
         }) {
        EnginePtr engine = makeEngine();
        auto& e = implOf(engine);
        e.peakHold = e.peakHoldRef = 1.0f;
        e.ratioHoldMs = c.heldMs;
        feed(e, spike(c.ratio));
        EXPECT_NEAR(e.peakHoldDecay, c.decay, 1e-7) << c.ratio << " after " << c.heldMs;
        EXPECT_NEAR(e.ratioHoldMs, c.heldAfterMs, 1e-3) << c.ratio << " after " << c.heldMs;
    }

    // The step applies it per frame of 1/30 s, scaled by the reference.
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    e.peakHold = e.peakHoldRef = 0.8f;
    e.ratioHoldMs = 1000;
    feed(e, spike(0.0f + 0.04f));  // ratio 0.05
    ASSERT_NEAR(e.peakHoldDecay, 0.0175f, 1e-6);
    HueRhythmNativePayload payload{};
    e.advanceInterpolation(1.0f / 30.0f, &payload);
    EXPECT_NEAR(e.peakHold, 0.8f - 0.0175f * 0.8f, 1e-6);
    e.advanceInterpolation(2.0f / 30.0f, &payload);
    EXPECT_NEAR(e.peakHold, 0.786f - (1 - std::pow(1 - 0.0175f, 2.0f)) * 0.8f, 1e-5);
}

TEST(RhythmAnalysis, SilenceClearsTheHoldAfterASecondAndLeavesFloorLevels) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    feed(e, spike(0.5f));
    ASSERT_FLOAT_EQ(e.peakHold, 0.625f);
    // 10.67 ms a block: the 94th silent block finds more than 999 ms of
    // quiet before it and clears the hold.
    for (int i = 0; i < 93; ++i) feed(e, spike(0.002f));
    EXPECT_FLOAT_EQ(e.peakHold, 0.625f);
    feed(e, spike(0.002f));
    EXPECT_EQ(e.peakHold, 0.0f);
    EXPECT_EQ(e.peakHoldRef, 0.0f);

    // Digital silence: level 0 sits on the floor, the upper ones on
    // floor x (0.25 - 0.15 a), a = (1 - (50 - 40) / 50) x range / 1.5.
    struct Case {
        int32_t intensity;
        float floor, upper;
    };
    for (const Case& c : {Case{2, 0.1f, 0.1f * (0.25f - 0.15f * (0.8f / 1.5f))}, Case{0, 0.75f, 0.75f * 0.25f},
                          Case{3, 0.0f, 0.0f}}) {
        EnginePtr quiet = makeEngine();
        auto& q = implOf(quiet);
        q.setIntensity(c.intensity);
        feed(q, std::vector<float>(512, 0.0f));
        EXPECT_FLOAT_EQ(q.bandLevels[0], c.floor) << c.intensity;
        for (size_t i = 1; i < 5; ++i) EXPECT_NEAR(q.bandLevels[i], c.upper, 1e-7) << c.intensity;
    }
}

TEST(RhythmAnalysis, UpperLevelsScaleWithTheBlockAgainstTheHistory) {
    // Intensity 0 has no dynamic range: a loud block scales the upper levels
    // by 1.25 at most (b = 1), digital silence by 0.25.
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    e.setIntensity(0);
    std::vector<float> block = sine(932.3, 48000, 512);
    feed(e, block);
    const float floor = 0.75f;
    // History max is this block, history min 0: b = maxP / max(0.1, maxP) = 1.
    const float maxP = *std::max_element(e.peakHistory.begin(), e.peakHistory.end());
    ASSERT_GT(maxP, 0.1f);
    EXPECT_NEAR(e.bandLevels[2], (e.treblePeak * (1.25f - floor) + floor) * 1.25f, 1e-5);
}

TEST(RhythmAnalysis, SplitNoteTargetWalksWithTheMedianEvery100Ms) {
    struct Case {
        std::vector<float> recent;  // most recent last
        int32_t window;
        float lastMedian, splitNote, target, expected;
    };
    for (const Case& c : {
             // Loud and loud before: the target walks down from itself.
             Case{{0.5f, 0.6f, 0.7f}, 3, 0.5f, 60, 65, 64},
             // Quiet and quiet before: up from itself.
             Case{{0.1f, 0.2f, 0.3f}, 3, 0.1f, 60, 65, 66},
             // A change of loudness restarts from the current split note.
             Case{{0.5f, 0.6f, 0.7f}, 3, 0.1f, 55, 70, 54},
             Case{{0.1f, 0.2f, 0.3f}, 3, 0.9f, 55, 45, 56},
             // Even window: the mean of the middle two (0.3, 0.6 -> 0.45) is loud.
             Case{{0.1f, 0.3f, 0.6f, 0.9f}, 4, 0.9f, 50, 50, 49},
             // Odd window: the newest three {0.3, 0.6, 0.9} give 0.6 (loud);
             // {0.3, 0.6, 0.05} give 0.3 (quiet).
             Case{{0.1f, 0.3f, 0.6f, 0.9f}, 3, 0.9f, 50, 50, 49},
             Case{{0.1f, 0.3f, 0.6f, 0.05f}, 3, 0.1f, 50, 50, 51},
             // Clamped to 40..90.
             Case{{0.9f}, 1, 0.9f, 40, 40, 40},
             Case{{0.0f}, 1, 0.0f, 90, 90, 90},
         }) {
        EnginePtr engine = makeEngine();
        auto& e = implOf(engine);
        // Older entries loud or quiet against the newest ones: they must not count.
        std::fill(e.peakHistory.begin(), e.peakHistory.end(), c.recent.back() > 0.4f ? 0.0f : 1.0f);
        // Written so that the newest sits just before historyPos = 1, wrapping.
        const size_t len = e.peakHistory.size();
        for (size_t i = 0; i < c.recent.size(); ++i) {
            e.peakHistory[(1 + len - c.recent.size() + i) % len] = c.recent[i];
        }
        e.historyPos = 1;
        e.medianWindow = c.window;
        e.lastMedian = c.lastMedian;
        e.splitNote = c.splitNote;
        e.splitNoteTarget = c.target;
        e.medianTimerMs = 95.0f;
        feed(e, std::vector<float>(512, 0.0f));
        EXPECT_EQ(e.splitNoteTarget, c.expected) << c.recent.size() << " window " << c.window;
        EXPECT_EQ(e.medianTimerMs, 0.0f);
    }
}

TEST(RhythmAnalysis, BeatWindowsAndShuffleDelayCountWholeMillisecondsPerBlock) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    const std::vector<float> loud = sine(2349.3, 48000, 512);
    const std::vector<float> quiet(512, 0.0f);

    // A 512-sample block at 48 kHz adds 10 ms (not 10.67): the window closes
    // with its 20th block, and reports the one beat it holds.
    feed(e, loud);
    EXPECT_EQ(e.beatWindowMs, 10u);
    for (int i = 2; i < 20; ++i) {
        feed(e, quiet);
        ASSERT_FALSE(e.beatLatch) << i;
    }
    EXPECT_EQ(e.beatWindowMs, 190u);
    feed(e, quiet);
    EXPECT_TRUE(e.beatLatch);
    EXPECT_EQ(e.beatWindowMs, 0u);
    EXPECT_FALSE(e.beatWindowHit);

    // The beat scheduled a shuffle; the default 1900 ms delay is 190 blocks,
    // counting the block of the beat.
    EXPECT_TRUE(e.shufflePending);
    EXPECT_EQ(e.shuffleWaitMs, 10u);
    for (int i = 1; i < 189; ++i) feed(e, quiet);
    EXPECT_TRUE(e.shufflePending);
    EXPECT_FALSE(e.crossfading);
    EXPECT_EQ(e.shuffleWaitMs, 1890u);
    feed(e, quiet);
    EXPECT_FALSE(e.shufflePending);
    EXPECT_TRUE(e.crossfading);
    EXPECT_EQ(e.shuffleWaitMs, 0u);
    std::array<int32_t, 4> sorted = e.nextBandOrder;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::array<int32_t, 4>{0, 1, 2, 3}));

    // No second shuffle is scheduled while the crossfade runs.
    for (int i = 0; i < 20; ++i) feed(e, loud);
    EXPECT_TRUE(e.beatLatch);
    EXPECT_FALSE(e.shufflePending);

    // 1024-sample blocks add 21 ms each.
    EnginePtr other = makeEngine();
    feed(implOf(other), sine(100, 48000, 1024));
    EXPECT_EQ(implOf(other).beatWindowMs, 21u);
}

TEST(RhythmAnalysis, ShufflesAreUniformPermutations) {
    // 24 orders drawn from many shuffles, each about equally often.
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    std::map<std::array<int32_t, 4>, int> seen;
    const std::vector<float> quiet(512, 0.0f);
    for (int i = 0; i < 2400; ++i) {
        e.shufflePending = true;
        e.crossfading = false;
        e.shuffleWaitMs = 1900;
        e.nextBandOrder = {0, 1, 2, 3};
        feed(e, quiet);
        ASSERT_TRUE(e.crossfading);
        ++seen[e.nextBandOrder];
    }
    EXPECT_EQ(seen.size(), 24u);
    for (const auto& [order, count] : seen) {
        EXPECT_GT(count, 50);
        EXPECT_LT(count, 150);
    }
}

TEST(RhythmAnalysis, ClickTrackGivesOneBeatPerWindowHoldingAClick) {
    // 120 BPM at 48 kHz: a kick every 24000 samples (a 120 Hz burst dying
    // away over about 20 ms); windows of 20 blocks of 512. A window holds a
    // click when the click starts in it.
    EnginePtr engine = makeEngine();
    const int blocks = 2000;
    std::vector<float> track(static_cast<size_t>(blocks) * 512, 0.0f);
    std::vector<bool> clickStarts(static_cast<size_t>(blocks), false);
    for (size_t start = 0; start + 1024 < track.size(); start += 24000) {
        clickStarts[start / 512] = true;
        for (size_t i = 0; i < 1024; ++i) {
            const double t = static_cast<double>(i) / 48000.0;
            track[start + i] = static_cast<float>(0.8 * std::exp(-t / 0.008) * std::sin(2 * kPi * 120.0 * t));
        }
    }
    // The first onset after silence lifts the beat envelope to 1.5 x its
    // peak, which takes 0.67 s to fall below the next equal click: the click
    // at 0.5 s is not a beat. From then on each click clears the envelope.
    const int settledFrom = 60;
    int windowsWithClick = 0, beats = 0;
    bool clickInWindow = false;
    for (int b = 0; b < blocks; ++b) {
        clickInWindow = clickInWindow || clickStarts[static_cast<size_t>(b)];
        HueRhythmNativePayload payload{};
        ASSERT_EQ(hue_rhythm_engine_process_pcm(engine.get(), track.data() + static_cast<size_t>(b) * 512, 512,
                                                &payload),
                  HUE_RHYTHM_OK);
        if ((b + 1) % 20 == 0) {
            if (b == 19) {
                EXPECT_EQ(payload.isBeat, 1);
            }
            if (b == 59) {
                EXPECT_EQ(payload.isBeat, 0);
            }
            if (b >= settledFrom) {
                EXPECT_EQ(payload.isBeat, clickInWindow ? 1 : 0) << "window ending at block " << b;
                windowsWithClick += clickInWindow ? 1 : 0;
                beats += payload.isBeat;
            }
            clickInWindow = false;
        } else {
            // A beat is reported once, by the step after its window closes.
            ASSERT_EQ(payload.isBeat, 0) << "block " << b;
        }
    }
    EXPECT_EQ(windowsWithClick, 41);  // one click per 46.875 blocks
    EXPECT_EQ(beats, windowsWithClick);
}

TEST(RhythmAnalysis, NonFiniteSamplesCountAsSilenceAndKeepOutputsFinite) {
    const float nan = std::nanf(""), inf = INFINITY;
    for (bool mic : {false, true}) {
        EnginePtr engine = makeEngine();
        EnginePtr reference = makeEngine();
        hue_rhythm_engine_set_mic_mode(engine.get(), mic);
        hue_rhythm_engine_set_mic_mode(reference.get(), mic);
        const HueSpatialFixtureC fixtures[2] = {fixture("a", 1, -1, 1), fixture("b", 4)};
        hue_rhythm_engine_set_spatial_fixtures(engine.get(), fixtures, 2);
        for (int b = 0; b < 200; ++b) {
            std::vector<float> block = sine(440, 48000, 512, 0.4f, static_cast<size_t>(b) * 512);
            std::vector<float> cleaned = block;
            if (b % 3 == 1) {
                block[7] = nan;
                block[100] = inf;
                block[300] = -inf;
                cleaned[7] = cleaned[100] = cleaned[300] = 0.0f;
            } else if (b % 7 == 2) {
                std::fill(block.begin(), block.end(), nan);
                std::fill(cleaned.begin(), cleaned.end(), 0.0f);
            } else if (b % 11 == 3) {
                std::fill(block.begin(), block.end(), 0.0f);
                std::fill(cleaned.begin(), cleaned.end(), 0.0f);
            }
            HueRhythmNativePayload payload{}, expected{};
            hue_rhythm_engine_process_pcm(engine.get(), block.data(), 512, &payload);
            hue_rhythm_engine_process_pcm(reference.get(), cleaned.data(), 512, &expected);
            ASSERT_TRUE(payloadIsFinite(payload)) << "mic " << mic << " block " << b;
            // A non-finite sample is analysed exactly as a 0 would be.
            ASSERT_EQ(implOf(engine).peakHold, implOf(reference).peakHold) << "mic " << mic << " block " << b;
            ASSERT_EQ(payload.peakRms, expected.peakRms) << "mic " << mic << " block " << b;
            ASSERT_EQ(implOf(engine).bandLevels, implOf(reference).bandLevels) << "mic " << mic << " block " << b;
            HueSpatialSegmentOutputC out[5];
            ASSERT_EQ(hue_rhythm_engine_get_spatial_outputs(engine.get(), out, 5), 5);
            for (const auto& o : out) {
                ASSERT_TRUE(std::isfinite(o.brightness) && std::isfinite(o.x) && std::isfinite(o.y) &&
                            std::isfinite(o.r) && std::isfinite(o.g) && std::isfinite(o.b));
            }
        }
    }
}

TEST(RhythmAnalysis, LowSampleRatesKeepTheBandFiltersStable) {
    // At 8 kHz the high-pass corner (5.9 kHz and up) lies past the Nyquist
    // frequency; the designs cap it so that the bands stay bounded.
    for (int32_t rate : {8000, 11025, 16000}) {
        EnginePtr engine = makeEngine(rate);
        auto& e = implOf(engine);
        HueRhythmNativePayload payload{};
        for (int b = 0; b < 400; ++b) {
            const std::vector<float> block = noise(256, 0.5f, static_cast<uint32_t>(b + 1));
            hue_rhythm_engine_process_pcm(engine.get(), block.data(), 256, &payload);
            ASSERT_TRUE(payloadIsFinite(payload)) << rate << " block " << b;
            ASSERT_LT(std::fabs(e.trebleFilter.a2), 1.0f) << rate;
            ASSERT_LT(std::fabs(e.bassFilter.a2), 1.0f) << rate;
            for (float level : e.bandLevels) ASSERT_LE(level, 10.0f);
        }
    }
}

TEST(RhythmAnalysis, MicrophoneChainGatesQuietInputAndLimitsLoudInput) {
    EnginePtr engine = makeEngine();
    auto& e = implOf(engine);
    e.setMicMode(true);

    // A peak at or below the gate leaves the gain where it was (0.988 / p is
    // far above 4 here) and keeps the gate shut.
    feed(e, sine(440, 48000, 512, 0.0005f));
    EXPECT_EQ(e.agcGain, 4.0f);
    EXPECT_EQ(e.gateGain, 0.0f);
    EXPECT_GE(e.noiseFloor, 0.002f);
    EXPECT_LE(e.noiseFloor, 0.025f);
    for (float v : e.micScratch) ASSERT_EQ(v, 0.0f);

    // Loud input opens the gate; the conditioned block never passes the soft
    // limit of 0.95 + 0.038.
    for (int b = 0; b < 50; ++b) {
        feed(e, sine(1000, 48000, 512, 4.0f, static_cast<size_t>(b) * 512));
        for (float v : e.micScratch) ASSERT_LE(std::fabs(v), 0.988f) << b;
    }
    EXPECT_GT(e.gateGain, 0.99f);
    EXPECT_LT(e.agcGain, 0.988f / 4.0f);

    // The scratch buffer only grows.
    feed(e, sine(1000, 48000, 2048, 0.5f));
    EXPECT_EQ(e.micScratch.size(), 2048u);
    feed(e, sine(1000, 48000, 256, 0.5f));
    EXPECT_EQ(e.micScratch.size(), 2048u);

    // A NaN becomes 0 before the DC blocker.
    EnginePtr a = makeEngine(), b = makeEngine();
    implOf(a).setMicMode(true);
    implOf(b).setMicMode(true);
    std::vector<float> withNan = sine(300, 48000, 512, 0.3f), withZero = withNan;
    withNan[0] = std::nanf("");
    withZero[0] = 0.0f;
    feed(implOf(a), withNan);
    feed(implOf(b), withZero);
    EXPECT_EQ(implOf(a).dcPrevOutput, implOf(b).dcPrevOutput);
    EXPECT_EQ(implOf(a).agcGain, implOf(b).agcGain);
    EXPECT_EQ(implOf(a).micScratch, implOf(b).micScratch);
}

}  // namespace
