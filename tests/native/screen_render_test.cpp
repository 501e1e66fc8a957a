/*
 * Tests the render entry points that turn a BGRA frame into colours for lights given by name and
 * position, in video and game mode, along with the zone-colour painter and the exported symbols. A
 * manual nanosecond clock, installed in SetUp and set by RenderAt before each call, makes every
 * smoothing step reproducible, and SetUp clears both modes' state. Most tests compare raw output
 * bytes: after a failed call, a run in the other mode, a run spread over threads or an
 * out-of-memory call, the next render must match a reference run exactly. Sentinel-filled outputs
 * show that a failing call wrote nothing.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "hue_recovered_screen.h"
#include "screen/graphics_interpolation.h"
#include "screen/screen_render.h"
#include "failing_allocator.h"
#include "screen_frames.h"

namespace hue_recovered::video {
namespace {

using screen_test::AllBytesAre;
using screen_test::Bgr;
using screen_test::Light;
using screen_test::SentinelOutputs;
using screen_test::TestFrame;

using Outputs = std::vector<HueRecoveredSpatialLightOutput>;
using Lights = std::vector<HueRecoveredSpatialLightInput>;

// Clock values are nanoseconds; a frame is 33 ms, just under a thirtieth of a second.
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kFrameNs = 33'000'000;

// The manual clock is atomic because concurrent workers advance it in
// ConcurrentCallersAreSerialisedPerMode.
std::atomic<int64_t> g_nowNs{0};
// Installed as the screen clock in SetUp, so the renderer sees whatever time the test last stored.
int64_t ManualNow() { return g_nowNs.load(); }

// One light where each zone from 3 to 13 is the last box holding it (zones
// 0, 1 and 2 are always painted over).
Lights ZoneLights() {
    // Each pair is the x and z of one light, in the order of zones 3 to 13; y is always 0.
    const double positions[][2] = {{0, 0},      {0, -0.7},  {0.7, -0.7}, {0.7, 0},  {0.7, 0.7}, {0.26, 0.7},
                                   {0, 0.7},    {-0.26, 0.7}, {-0.7, 0.7}, {-0.7, 0}, {-0.7, -0.7}};
    Lights lights;
    // Light index zone - 3 belongs to each zone; later tests read out[zone - 3] as that zone's
    // light.
    for (int zone = 3; zone <= 13; ++zone) {
        const double* p = positions[zone - 3];
        lights.push_back(Light("zone " + std::to_string(zone), p[0], 0.0, p[1]));
    }
    return lights;
}

// Picks one of the four render entry points; audio reaches only the _with_audio variants.
int32_t Render(bool game, const HueRecoveredVideoFrame* frame, const HueRecoveredSpatialLightInput* lights,
               int32_t count, HueRecoveredSpatialLightOutput* out, const HueRecoveredGraphicsAudioInput* audio = nullptr,
               bool audioVariant = false) {
    if (audioVariant) {
        return game ? hue_recovered_render_game_bgra_with_audio(frame, lights, count, audio, out)
                    : hue_recovered_render_video_bgra_with_audio(frame, lights, count, audio, out);
    }
    return game ? hue_recovered_render_game_bgra(frame, lights, count, out)
                : hue_recovered_render_video_bgra(frame, lights, count, out);
}

Outputs RenderAt(int64_t now, bool game, const TestFrame& frame, const Lights& lights,
                 const HueRecoveredGraphicsAudioInput* audio = nullptr, bool audioVariant = false) {
    // The time is set before the call, so its smoothing step depends on the gap to the previous
    // RenderAt.
    g_nowNs = now;
    // Sentinel outputs make any record the call leaves unwritten show up in byte comparisons.
    Outputs out = SentinelOutputs(lights.size());
    const HueRecoveredVideoFrame view = frame.View();
    EXPECT_EQ(Render(game, &view, lights.data(), static_cast<int32_t>(lights.size()), out.data(), audio, audioVariant),
              0);
    return out;
}

bool SameBytes(const Outputs& a, const Outputs& b) {
    // A byte comparison, so names, padding and the last bit of each double must agree, stricter
    // than any tolerance.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

TestFrame Flat(Bgr colour) {
    TestFrame frame(640, 360);
    frame.Fill(0, 0, 640, 360, colour);
    return frame;
}

TestFrame LetterboxedGradient(uint32_t bar) {
    TestFrame frame(640, 360);
    // Only rows bar to 359 - bar get the gradient; TestFrame starts all-zero, so the bars are
    // black.
    frame.Gradient(0, bar, 640, 360 - bar);
    return frame;
}

// Maps an output back to Lab lightness so smoothing can be checked in L rather than per channel.
float LightnessOf(const HueRecoveredSpatialLightOutput& out) {
    return BuildGraphicsLabTarget(static_cast<float>(out.r), static_cast<float>(out.g), static_cast<float>(out.b), true)
        .L;
}

class ScreenRender : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed before the resets, and TearDown restores the default with
        // nullptr.
        SetScreenClockForTesting(&ManualNow);
        ResetScreenModeForTesting(false);
        ResetScreenModeForTesting(true);
    }
    void TearDown() override { SetScreenClockForTesting(nullptr); }

    // Clears both modes so a later sequence starts from the same state as the first.
    void ResetBoth() {
        ResetScreenModeForTesting(false);
        ResetScreenModeForTesting(true);
    }
};

TEST_F(ScreenRender, TheFirstStepIsHalfAFrameAndCallsAThirtiethApartAboutOne) {
    const TestFrame grey = Flat({128, 128, 128});  // normalised to white: target L 100
    const Lights light = {Light("centre", 0, 0, 0)};
    const int64_t t0 = 5 * kSecond;

    // The first call, with no earlier time, blends half a frame: L = 100 * ApplyDarkTimeScale(0.5,
    // 0.5).
    const Outputs first = RenderAt(t0, false, grey, light);
    const float l1 = 100.0f * ApplyDarkTimeScale(0.5f, 0.5f);
    EXPECT_NEAR(LightnessOf(first[0]), l1, 0.05);
    EXPECT_NEAR(first[0].r, first[0].b, 2e-3) << "stays grey";

    const Outputs second = RenderAt(t0 + kFrameNs, false, grey, light);
    // 33 ms at 30 steps per second is 0.99 of a frame, passed as the time scale of the 0.5 blend
    // toward L 100.
    const float step = 0.033f * 30.0f;
    const float l2 = l1 + (100.0f - l1) * ApplyDarkTimeScale(0.5f, step);
    EXPECT_NEAR(LightnessOf(second[0]), l2, 0.05);
    const float l2WholeFrame = l1 + (100.0f - l1) * 0.5f;
    // The gap from a plain half-way blend must exceed 0.2 L, so a renderer that ignored elapsed
    // time would fail.
    EXPECT_GT(std::fabs(l2 - l2WholeFrame), 0.2f);
    // The light's name is carried into its output.
    EXPECT_STREQ(second[0].name, "centre");
}

TEST_F(ScreenRender, FailedCallsLeaveTheModeAsItWas) {
    const TestFrame frame = LetterboxedGradient(40);
    const TestFrame next = Flat({10, 200, 90});
    const Lights lights = ZoneLights();
    const int64_t t0 = 7 * kSecond;

    Outputs expected[2];
    // expected is indexed by the bool, 0 for video and 1 for game, and holds the reference bytes
    // of a render two frames after t0 with no call in between.
    for (bool game : {false, true}) {
        RenderAt(t0, game, frame, lights);
        expected[game] = RenderAt(t0 + 2 * kFrameNs, game, next, lights);
    }

    struct Case {
        const char* name;
        std::function<void(HueRecoveredVideoFrame&, const HueRecoveredSpatialLightInput*&, int32_t&,
                           HueRecoveredSpatialLightOutput*&)>
            change;
        int32_t code;
    };
    // Code 1 covers missing lights, null pointers and zero height; a 100-byte stride, shorter than
    // 640 BGRA pixels, gives 2.
    const Case cases[] = {
        {"no lights", [](auto&, auto&, int32_t& n, auto&) { n = 0; }, 1},
        {"negative count", [](auto&, auto&, int32_t& n, auto&) { n = -4; }, 1},
        {"null lights", [](auto&, const HueRecoveredSpatialLightInput*& l, auto&, auto&) { l = nullptr; }, 1},
        {"null outputs", [](auto&, auto&, auto&, HueRecoveredSpatialLightOutput*& o) { o = nullptr; }, 1},
        {"null pixels", [](HueRecoveredVideoFrame& f, auto&, auto&, auto&) { f.bgra = nullptr; }, 1},
        {"height 0", [](HueRecoveredVideoFrame& f, auto&, auto&, auto&) { f.height = 0; }, 1},
        {"short stride", [](HueRecoveredVideoFrame& f, auto&, auto&, auto&) { f.stride = 100; }, 2},
    };
    for (bool game : {false, true}) {
        for (const Case& c : cases) {
            ResetBoth();
            // Same starting state as the reference run, then a failing call at the frame in
            // between.
            RenderAt(t0, game, frame, lights);
            g_nowNs = t0 + kFrameNs;
            HueRecoveredVideoFrame view = next.View();
            const HueRecoveredSpatialLightInput* in = lights.data();
            int32_t count = static_cast<int32_t>(lights.size());
            Outputs sentinel = SentinelOutputs(lights.size());
            HueRecoveredSpatialLightOutput* out = sentinel.data();
            c.change(view, in, count, out);
            EXPECT_EQ(Render(game, &view, in, count, out), c.code) << c.name;
            // The failed call wrote no output record.
            EXPECT_TRUE(AllBytesAre(sentinel.data(), sentinel.size() * sizeof sentinel[0], 0xA5)) << c.name;
            const Outputs after = RenderAt(t0 + 2 * kFrameNs, game, next, lights);
            // Matching the reference bit for bit shows the failed call moved neither the smoothing
            // nor the bar history.
            EXPECT_TRUE(SameBytes(after, expected[game])) << c.name << " game " << game;
        }
    }
    const HueRecoveredSpatialLightInput one = Light("x", 0, 0, 0);
    HueRecoveredSpatialLightOutput out;
    // A null frame is refused with 1 by both the plain and the audio entry points.
    EXPECT_EQ(hue_recovered_render_video_bgra(nullptr, &one, 1, &out), 1);
    EXPECT_EQ(hue_recovered_render_game_bgra_with_audio(nullptr, &one, 1, nullptr, &out), 1);
}

TEST_F(ScreenRender, AudioThatCannotBeUsedIsIgnored) {
    const TestFrame frame = Flat({0, 0, 40});  // dark red: a gain would show
    const Lights lights = ZoneLights();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Version 2, disabled, a NaN first float and an infinite second float; each must give exactly
    // the audio-free bytes.
    const HueRecoveredGraphicsAudioInput records[] = {
        {2, 1, 3.0f, 3.0f, 0}, {1, 0, 3.0f, 3.0f, 0}, {1, 1, nan, 3.0f, 0}, {1, 1, 3.0f, inf, 0}};
    for (bool game : {false, true}) {
        ResetBoth();
        // Each render starts from reset state at the same time, so only the audio input can change
        // the bytes.
        const Outputs plain = RenderAt(kSecond, game, frame, lights);
        ResetBoth();
        EXPECT_TRUE(SameBytes(RenderAt(kSecond, game, frame, lights, nullptr, true), plain)) << "null, game " << game;
        for (const HueRecoveredGraphicsAudioInput& audio : records) {
            ResetBoth();
            EXPECT_TRUE(SameBytes(RenderAt(kSecond, game, frame, lights, &audio, true), plain))
                << "version " << audio.version << " enabled " << audio.enabled << " game " << game;
        }
        ResetBoth();
        // Version 1, enabled, finite values: this record must change the output, showing that the
        // records above were ignored rather than audio having no effect at all.
        const HueRecoveredGraphicsAudioInput loud{1, 1, 3.0f, 3.0f, 0};
        EXPECT_FALSE(SameBytes(RenderAt(kSecond, game, frame, lights, &loud, true), plain)) << "game " << game;
    }
}

TEST_F(ScreenRender, QuietAudioDimsGameModeOnly) {
    const TestFrame red = Flat({0, 0, 255});
    const Lights light = {Light("centre", 0, 0, 0)};
    const HueRecoveredGraphicsAudioInput quiet{1, 1, 0.2f, 0.2f, 123};
    // With this quiet input, game mode dims full red to about 0.85.
    const Outputs game = RenderAt(kSecond, true, red, light, &quiet, true);
    EXPECT_NEAR(game[0].r, 0.85, 5e-3);
    // Video mode runs on its own fresh state, so after a reset the audio-free render at the same
    // time must match it byte for byte.
    const Outputs video = RenderAt(kSecond, false, red, light, &quiet, true);
    ResetBoth();
    EXPECT_TRUE(SameBytes(video, RenderAt(kSecond, false, red, light)));
}

TEST_F(ScreenRender, VideoAndGameKeepSeparateStates) {
    const TestFrame frames[] = {LetterboxedGradient(45), LetterboxedGradient(30), Flat({200, 40, 10})};
    const TestFrame gameFrames[] = {Flat({0, 0, 0}), LetterboxedGradient(80)};
    const Lights lights = ZoneLights();
    const int64_t t0 = 3 * kSecond;

    // Reference: the three video frames rendered with nothing else in between.
    std::vector<Outputs> alone;
    for (int i = 0; i < 3; ++i) alone.push_back(RenderAt(t0 + i * kFrameNs, false, frames[i], lights));

    ResetBoth();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameBytes(RenderAt(t0 + i * kFrameNs, false, frames[i], lights), alone[i])) << i;
        // Game calls land at half-frame offsets between video frames, on a black frame and on
        // 80-row bars; they must not touch the video detector or smoothing.
        if (i < 2) RenderAt(t0 + i * kFrameNs + kFrameNs / 2, true, gameFrames[i], lights);
    }
}

TEST_F(ScreenRender, LightsConvergeToTheColourOfTheirZone) {
    TestFrame frame(640, 360);
    frame.Gradient(0, 0, 640, 360);
    const HueRecoveredVideoFrame view = frame.View();
    const Lights lights = ZoneLights();
    for (bool game : {false, true}) {
        HueRecoveredVideoArea areas[14];
        // The analyse call on the same frame gives the zone colours each light should settle on.
        ASSERT_EQ(game ? hue_recovered_analyse_game_bgra(&view, areas, 14) : hue_recovered_analyse_video_bgra(&view, areas, 14),
                  0);
        Outputs out;
        // Forty frames of 33 ms let the smoothing settle within 0.01.
        for (int i = 0; i < 40; ++i) out = RenderAt(kSecond + i * kFrameNs, game, frame, lights);
        for (int zone = 3; zone <= 13; ++zone) {
            const HueRecoveredVideoArea& a = areas[zone];
            // Steady state: the zone colour with its brightest channel at 1.
            const double m = std::max({a.r, a.g, a.b});
            const HueRecoveredSpatialLightOutput& o = out[static_cast<size_t>(zone - 3)];
            EXPECT_NEAR(o.r, a.r / m, 0.01) << "zone " << zone << " game " << game;
            EXPECT_NEAR(o.g, a.g / m, 0.01) << "zone " << zone << " game " << game;
            EXPECT_NEAR(o.b, a.b / m, 0.01) << "zone " << zone << " game " << game;
        }
        // The zones differ, so a light in the wrong box would be seen.
        EXPECT_GT(std::fabs(out[0].r - out[8].r) + std::fabs(out[1].g - out[4].g), 0.1);
    }
}

// Pixels marked as left out (the program's own window over the right 40 %,
// dark blue) are sampled by no zone: every light keeps the desktop's green,
// and the zone the window covers whole keeps its last colour exactly.
// Without the flag the same frame tints the lights on that side.
TEST_F(ScreenRender, MarkedPixelsAreLeftOutAndACoveredZoneKeepsItsColour) {
    const Lights lights = ZoneLights();
    constexpr size_t kCovered = 6 - 3;  // zone 6 lies right of x = 0.74
    for (bool game : {false, true}) {
        ResetBoth();
        TestFrame desktop = Flat({40, 190, 30});
        Outputs before;
        int64_t t = kSecond;
        // Forty desktop frames settle every light on the green before the window appears.
        for (int i = 0; i < 40; ++i, t += kFrameNs) before = RenderAt(t, game, desktop, lights);

        TestFrame covered = Flat({40, 190, 30});
        // Columns 384 to 639 are the right 256 of 640 columns, the 40 % the window covers.
        covered.Fill(384, 0, 640, 360, {64, 26, 16});
        // Alpha 0 marks these pixels; the flag set next makes the analysis honour it.
        covered.Mask(384, 0, 640, 360);
        covered.SetFlags(HUE_RECOVERED_VIDEO_FRAME_ALPHA_MASK);
        Outputs after;
        for (int i = 0; i < 40; ++i, t += kFrameNs) after = RenderAt(t, game, covered, lights);
        for (size_t l = 0; l < lights.size(); ++l) {
            EXPECT_NEAR(after[l].r, before[l].r, 0.01) << lights[l].name << " game " << game;
            EXPECT_NEAR(after[l].g, before[l].g, 0.01) << lights[l].name << " game " << game;
            EXPECT_NEAR(after[l].b, before[l].b, 0.01) << lights[l].name << " game " << game;
        }
        // Zone 6 has no samples, so its light keeps red and blue exactly, not just within 0.01.
        EXPECT_EQ(after[kCovered].r, before[kCovered].r);
        EXPECT_EQ(after[kCovered].b, before[kCovered].b);

        HueRecoveredVideoArea areas[14];
        const HueRecoveredVideoFrame view = covered.View();
        ASSERT_EQ(game ? hue_recovered_analyse_game_bgra(&view, areas, 14) : hue_recovered_analyse_video_bgra(&view, areas, 14), 0);
        // The analysis agrees that zone 6 drew no samples.
        EXPECT_EQ(areas[6].sampleCount, 0u);
        EXPECT_GT(areas[0].sampleCount, 0u) << "half covered: the rest is sampled";

        // Without the flag, alpha is ignored and the dark blue window is sampled like any other
        // pixel.
        covered.SetFlags(0);
        for (int i = 0; i < 40; ++i, t += kFrameNs) after = RenderAt(t, game, covered, lights);
        EXPECT_GT(after[kCovered].b, before[kCovered].b + 0.2) << "unmarked, the window shows";
    }
}

TEST_F(ScreenRender, OneSequenceFromOneThreadOrSeveralInTurnGivesTheSameBytes) {
    std::vector<TestFrame> frames;
    // Bars change from frame to frame and two flat frames end the sequence, so detector history
    // and smoothing both shape the bytes.
    for (uint32_t bar : {0u, 45u, 45u, 20u, 60u, 45u}) frames.push_back(LetterboxedGradient(bar));
    frames.push_back(Flat({3, 2, 1}));
    frames.push_back(Flat({90, 180, 30}));
    const Lights lights = ZoneLights();

    auto run = [&](bool threads) {
        std::vector<Outputs> results;
        for (size_t i = 0; i < frames.size() * 2; ++i) {
            // Video and game calls alternate, and both calls of a pair use the same frame and
            // time.
            const bool game = i % 2 == 1;
            const int64_t now = kSecond + static_cast<int64_t>(i / 2) * kFrameNs;
            const TestFrame& frame = frames[i / 2];
            if (threads) {
                Outputs out;
                // A new thread per call, joined before the next one, keeps the calls in order;
                // equal bytes show the mode state does not depend on the calling thread.
                std::thread worker([&] { out = RenderAt(now, game, frame, lights); });
                worker.join();
                results.push_back(out);
            } else {
                results.push_back(RenderAt(now, game, frame, lights));
            }
        }
        return results;
    };
    const std::vector<Outputs> single = run(false);
    // Reset so the threaded run starts from the same state as the first.
    ResetBoth();
    const std::vector<Outputs> several = run(true);
    ASSERT_EQ(single.size(), several.size());
    for (size_t i = 0; i < single.size(); ++i) EXPECT_TRUE(SameBytes(single[i], several[i])) << "call " << i;
}

TEST_F(ScreenRender, ConcurrentCallersAreSerialisedPerMode) {
    const TestFrame frame = LetterboxedGradient(45);
    const TestFrame other = Flat({40, 90, 200});
    const Lights lights = ZoneLights();
    std::atomic<int> failures{0};
    // Each iteration advances the shared clock by 1 ms, picks one of two frames from seed and i,
    // and every fifth one also analyses; only the return codes are checked.
    auto worker = [&](bool game, int seed) {
        for (int i = 0; i < 40; ++i) {
            g_nowNs.fetch_add(1'000'000);
            Outputs out = SentinelOutputs(lights.size());
            const HueRecoveredVideoFrame view = ((i + seed) % 3 == 0 ? other : frame).View();
            if (Render(game, &view, lights.data(), static_cast<int32_t>(lights.size()), out.data()) != 0) ++failures;
            if (i % 5 == 0) {
                HueRecoveredVideoArea areas[14];
                if ((game ? hue_recovered_analyse_game_bgra(&view, areas, 14)
                          : hue_recovered_analyse_video_bgra(&view, areas, 14)) != 0) {
                    ++failures;
                }
            }
        }
    };
    {
        // Video and game side by side.
        std::thread video(worker, false, 0);
        std::thread game(worker, true, 1);
        video.join();
        game.join();
    }
    {
        // One mode from four threads.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) threads.emplace_back(worker, false, t);
        for (std::thread& t : threads) t.join();
    }
    // Any non-zero code from any thread counts as a failure.
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ScreenRender, RunningOutOfMemoryGivesTwoAndLeavesTheOutputsAndTheSmoothing) {
    const TestFrame frame = Flat({30, 160, 220});
    const Lights lights = ZoneLights();
    RenderAt(kSecond, false, frame, lights);
    // Reference: the render two frames after kSecond, following one render at kSecond.
    const Outputs expected = RenderAt(kSecond + 2 * kFrameNs, false, frame, lights);

    ResetBoth();
    RenderAt(kSecond, false, frame, lights);
    g_nowNs = kSecond + kFrameNs;
    const HueRecoveredVideoFrame view = frame.View();
    Outputs out = SentinelOutputs(lights.size());
    HueRecoveredVideoArea areas[14];
    std::memset(areas, 0x5A, sizeof areas);
    // Allocations on this thread fail between the two switches, covering one render in video mode
    // and one analysis in game mode.
    FailAllocationsOnThisThread(true);
    const int32_t render = hue_recovered_render_video_bgra(&view, lights.data(), 11, out.data());
    const int32_t analyse = hue_recovered_analyse_game_bgra(&view, areas, 14);
    FailAllocationsOnThisThread(false);
    // Running out of memory gives 2 in both.
    EXPECT_EQ(render, 2);
    EXPECT_EQ(analyse, 2);
    EXPECT_TRUE(AllBytesAre(out.data(), out.size() * sizeof out[0], 0xA5));
    EXPECT_TRUE(AllBytesAre(areas, sizeof areas, 0x5A));
    // The failed render moved no state, since the next render matches the reference exactly.
    EXPECT_TRUE(SameBytes(RenderAt(kSecond + 2 * kFrameNs, false, frame, lights), expected));
}

TEST(SpatialRenderMemory, PaintsWithoutAllocating) {
    const Lights lights = ZoneLights();
    HueRecoveredSpatialZoneColor zones[14];
    // Fourteen zone colours, one per zone index, ramping across the zones so each light's colour
    // depends on its zone.
    for (uint32_t z = 0; z < 14; ++z) zones[z] = {z, 0, z / 13.0, 0.5, 1.0 - z / 13.0};
    Outputs out(lights.size());
    ASSERT_EQ(hue_recovered_spatial_render(1.0, lights.data(), 11, zones, 14, out.data()), 0);  // builds the colour tables
    const Outputs before = out;
    // Zeroed so the second call must write every output again to match.
    std::memset(out.data(), 0, out.size() * sizeof out[0]);
    FailAllocationsOnThisThread(true);
    // With allocation failing, painting from the tables built by the first call must still succeed
    // and give the same bytes.
    const int32_t code = hue_recovered_spatial_render(1.0, lights.data(), 11, zones, 14, out.data());
    FailAllocationsOnThisThread(false);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(SameBytes(out, before));
}

TEST(ScreenExports, EveryExportIsFoundByName) {
    // dlopen(nullptr) gives a handle to the running program, and dlsym through it searches the
    // executable and the libraries it loaded.
    void* process = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(process, nullptr);
    for (const char* name :
         {"hue_recovered_analyse_video_bgra", "hue_recovered_analyse_game_bgra",
          "hue_recovered_analyse_video_samples_bgra", "hue_recovered_spatial_render", "hue_recovered_render_video_bgra",
          "hue_recovered_render_video_bgra_with_audio", "hue_recovered_render_game_bgra",
          "hue_recovered_render_game_bgra_with_audio"}) {
        // Lookup by these plain strings finds only unmangled names, so each entry point must be
        // exported with C linkage.
        EXPECT_NE(dlsym(process, name), nullptr) << name;
    }
}

}  // namespace
}  // namespace hue_recovered::video
