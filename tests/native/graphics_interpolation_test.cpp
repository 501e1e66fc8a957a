/*
 * Tests the screen colour pipeline that moves a current colour towards each frame's target.
 * ConditionGraphicsInput brightens dim input and applies an audio gain, and BuildGraphicsLabTarget
 * turns the result into Lab. A dark-scene stage desaturates near-black input and, after a run of
 * dark frames, swaps in slow table alphas. RunGraphicsInterpolationPipeline blends the current Lab
 * towards the target with alphas rescaled by the frame step. GraphicsInterpolationPipelineState
 * carries the current colour and the dark-frame count between calls, so frames run in order on one
 * state; DarkSceneState counts dark frames per zone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "screen/graphics_interpolation.h"

namespace hue_recovered::video {
namespace {

// The configuration the screen render path uses; game differs in its
// smoothing alpha and its smallest audio gain.
struct ModeConfig {
    // Filled by FillSmoothingTables. config.dark and the desaturation entries point into these
    // arrays, so a config copied out lives no longer than this object.
    float lightness[kSmoothingTableSize];
    float chroma[kSmoothingTableSize];
    float desaturation[kSmoothingTableSize];
    GraphicsInterpolationPipelineConfig config;

    ModeConfig(bool game, float frameStep, bool audio = false) {
        FillSmoothingTables(lightness, chroma, desaturation);
        // From the tests below: 4.0 is the largest factor for brightening a dim colour, game ?
        // 0.85f : 1.0f is the smallest audio gain, 5.0 is the largest, and the audio flag switches
        // the gain on.
        config.conditioning = {4.0f, 20, 3, true, audio, true, game ? 0.85f : 1.0f, 5.0f};
        // Video moves halfway per unit frame step; game uses alpha 1 and reaches the target at
        // once.
        const float alpha = game ? 1.0f : 0.5f;
        config.profile = {alpha, alpha};
        // The 25 is the dark-frame count at which the table alphas take over, as the dark-run test
        // shows.
        config.dark = {4.0f, 20, 3, 25, lightness, chroma, kSmoothingTableSize};
        config.desaturationTable = desaturation;
        config.desaturationTableSize = kSmoothingTableSize;
        config.inputIsEncodedSrgb = true;
        config.timeScaled = true;
        config.frameStep = frameStep;
    }
};

// Turns Lab back into RGB, so white can be checked after a round trip.
GraphicsRgbF BackToRgb(float L, float a, float b) {
    return TransformGraphicsPreCsm(BuildGraphicsColorHelperInput(L, a, b, false));
}

TEST(GraphicsInterpolation, TimeScaleFollowsTheFrameStep) {
    struct Case {
        float alpha, step, expected;
    } cases[] = {{0.5f, 1.0f, 0.5f}, {0.5f, 2.0f, 0.75f}, {0.5f, 0.5f, 0.29289322f},
                 {1.0f, 3.0f, 1.0f}, {1.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(ApplyDarkTimeScale(c.alpha, c.step), c.expected, 1e-6) << c.alpha << " over " << c.step;
    }
    // With the second argument false, the lightness alpha is 1 whatever the profile and step.
    EXPECT_FLOAT_EQ(ResolveGraphicsInterpolationAlphas({0.5f, 0.5f}, false, 0.3f).lightnessAlpha, 1.0f);
    // Dark alphas scale the same way over a step of 2: 0.5 becomes 0.75, and 0.25 becomes 1 −
    // 0.75² = 0.4375.
    const DarkSmoothingResult dark = ResolveDarkBlendAlphas(true, 0.5f, 0.25f, true, 2.0f);
    EXPECT_TRUE(dark.active);
    EXPECT_NEAR(dark.lightnessAlpha, 0.75f, 1e-6);
    EXPECT_NEAR(dark.chromaAlpha, 0.4375f, 1e-6);
}

TEST(GraphicsInterpolation, SmoothingTablesAreFlatToLevel3AndRiseInSeventeenths) {
    float lightness[kSmoothingTableSize], chroma[kSmoothingTableSize], desaturation[kSmoothingTableSize];
    FillSmoothingTables(lightness, chroma, desaturation);
    // Levels 0 to 3 share the base values. From level i = 4 on, lightness is 0.005·(1 + (i −
    // 3)/17), chroma is 0.01 + 0.02·(i − 3)/17 and desaturation is (i − 3)/17, so level 10 gives
    // 0.005·24/17 and 7/17.
    for (size_t i = 0; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(lightness[i], 0.005f);
        EXPECT_FLOAT_EQ(chroma[i], 0.01f);
        EXPECT_FLOAT_EQ(desaturation[i], 0.0f);
    }
    EXPECT_NEAR(lightness[4], 0.0052941, 1e-7);
    EXPECT_NEAR(lightness[19], 0.0097059, 1e-7);
    EXPECT_NEAR(chroma[4], 0.0111765, 1e-7);
    EXPECT_NEAR(chroma[19], 0.0288235, 1e-7);
    EXPECT_NEAR(desaturation[4], 0.0588235, 1e-7);
    EXPECT_NEAR(desaturation[19], 0.9411765, 1e-7);
    EXPECT_NEAR(lightness[10], 0.005 * 24 / 17, 1e-8);
    EXPECT_NEAR(chroma[10], 0.01 + 0.02 * 7 / 17, 1e-8);
}

TEST(GraphicsInterpolation, WhiteRoundTrips) {
    // Full white in encoded sRGB gives L 100 and a and b near zero.
    const GraphicsLab white = BuildGraphicsLabTarget(1.0f, 1.0f, 1.0f, true);
    EXPECT_NEAR(white.L, 100.0f, 1e-3);
    // Zero within the rounding of the single-precision constants.
    EXPECT_NEAR(white.a, 0.0f, 0.02);
    EXPECT_NEAR(white.b, 0.0f, 0.02);
    const GraphicsRgbF back = BackToRgb(white.L, white.a, white.b);
    EXPECT_NEAR(back.r, 1.0f, 1e-3);
    EXPECT_NEAR(back.g, 1.0f, 1e-3);
    EXPECT_NEAR(back.b, 1.0f, 1e-3);
}

TEST(GraphicsInterpolation, NearBlackInputIsGreyedAndFloored) {
    const float c = 1.0f / 255.0f;
    const ModeConfig mode(false, 1.0f);
    float L = 5.0f, a = 2.0f, b = 3.0f;
    // A level-1 grey counts as near black: L is set to the 0.9 floor, and the call reports
    // kDesaturationNearBlack.
    EXPECT_EQ(ApplyDarkDesaturation(mode.config.dark, mode.desaturation, kSmoothingTableSize, c, c, c, &L, &a, &b),
              kDesaturationNearBlack);
    EXPECT_EQ(L, 0.9f);
    EXPECT_EQ(a, 2.0f);
    EXPECT_EQ(b, 0.0f);

    // Level 10: the chroma keeps 7/17; a bright colour is not touched.
    L = 5.0f, a = 17.0f, b = -17.0f;
    // 10.5/255 falls in level 10, whose desaturation entry is 7/17, so a = 17 becomes 7 and b =
    // −17 becomes −7.
    const double level10 = 10.5 / 255.0;
    EXPECT_EQ(ApplyDarkDesaturation(mode.config.dark, mode.desaturation, kSmoothingTableSize, level10, level10, level10,
                                    &L, &a, &b),
              kDesaturationScaled);
    EXPECT_NEAR(a, 7.0f, 1e-5);
    EXPECT_NEAR(b, -7.0f, 1e-5);
    // A red at 0.5 is not dark, and a table size of 0 switches the step off.
    EXPECT_EQ(ApplyDarkDesaturation(mode.config.dark, mode.desaturation, kSmoothingTableSize, 0.5, 0.0, 0.0, &L, &a, &b),
              kDesaturationNone);
    EXPECT_EQ(ApplyDarkDesaturation(mode.config.dark, mode.desaturation, 0, c, c, c, &L, &a, &b), kDesaturationNone);
}

TEST(GraphicsInterpolation, ADarkRunTakesOverOnItsTwentyFifthFrame) {
    const ModeConfig mode(false, 1.0f);
    const float level10 = 10.5f / 255.0f;
    GraphicsInterpolationPipelineState state;
    // Frames 1 to 24 add to the run but keep ordinary smoothing, while each of them is still
    // desaturated at level 10.
    for (int frame = 1; frame <= 24; ++frame) {
        const GraphicsInterpolationPipelineResult r =
            RunGraphicsInterpolationPipeline({level10, level10, level10}, {0.0f, 0.5f}, nullptr, 0, mode.config, &state);
        ASSERT_FALSE(r.darkSmoothingActive) << frame;
        ASSERT_EQ(r.desaturation, kDesaturationScaled);
    }
    EXPECT_EQ(state.darkFrameCount, 24u);
    const GraphicsInterpolationPipelineState before = state;
    const GraphicsInterpolationPipelineResult r25 =
        RunGraphicsInterpolationPipeline({level10, level10, level10}, {0.0f, 0.5f}, nullptr, 0, mode.config, &state);
    EXPECT_TRUE(r25.darkSmoothingActive);
    // On frame 25, L blends with the level-10 table alpha: new = target·alpha + old·(1 − alpha).
    const float alpha = 0.005f * 24.0f / 17.0f;
    EXPECT_NEAR(state.current.L, r25.targetL * alpha + before.current.L * (1.0f - alpha), 1e-4);

    // Starting RunDarkSmoothing from a count of 24 reaches frame 25 directly and yields the
    // level-10 lightness and chroma alphas.
    uint32_t count = 24;
    const DarkSmoothingResult dark = RunDarkSmoothing(mode.config.dark, &count, level10, level10, level10);
    EXPECT_TRUE(dark.active);
    EXPECT_NEAR(dark.lightnessAlpha, 0.005 * 24 / 17, 1e-8);
    EXPECT_NEAR(dark.chromaAlpha, 0.01 + 0.02 * 7 / 17, 1e-8);

    // One bright frame ends the run.
    RunGraphicsInterpolationPipeline({0.6f, 0.2f, 0.1f}, {0.0f, 0.5f}, nullptr, 0, mode.config, &state);
    EXPECT_EQ(state.darkFrameCount, 0u);
}

TEST(GraphicsInterpolation, FirstVideoFrameMovesAbout29PercentAndKeepsTheFloor) {
    // Alpha 0.5 at a half step moves 0.2929 of the way from the fresh state's L of 0 to the target
    // of 100.
    const ModeConfig mode(false, 0.5f);
    GraphicsInterpolationPipelineState grey;
    // Mid grey is normalised to white first: target L 100.
    RunGraphicsInterpolationPipeline({0.5f, 0.5f, 0.5f}, {0.0f, 1.0f}, nullptr, 0, mode.config, &grey);
    EXPECT_NEAR(grey.current.L, 100.0f * 0.29289322f, 1e-3);

    GraphicsInterpolationPipelineState black;
    const GraphicsInterpolationPipelineResult r =
        RunGraphicsInterpolationPipeline({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f}, nullptr, 0, mode.config, &black);
    // Black from a fresh state ends exactly on the 0.9 floor instead of a fraction of the way
    // towards it.
    EXPECT_EQ(black.current.L, 0.9f);
    EXPECT_EQ(r.desaturation, kDesaturationNearBlack);
}

TEST(GraphicsInterpolation, GameModeFollowsTheTargetAtOnce) {
    const ModeConfig mode(true, 0.7f);
    GraphicsInterpolationPipelineState state;
    // (0.8, 0.2, 0.1) divided by its largest channel is (1, 0.25, 0.125), reached in a single
    // frame because alpha is 1.
    const GraphicsInterpolationPipelineResult r =
        RunGraphicsInterpolationPipeline({0.8f, 0.2f, 0.1f}, {0.0f, 1.0f}, nullptr, 0, mode.config, &state);
    // Normalised to a brightest channel of 1.
    EXPECT_NEAR(r.rgb.r, 1.0f, 2e-3);
    EXPECT_NEAR(r.rgb.g, 0.25f, 2e-3);
    EXPECT_NEAR(r.rgb.b, 0.125f, 2e-3);
}

TEST(GraphicsInterpolation, FrameStepZeroKeepsTheState) {
    const ModeConfig mode(false, 0.0f);
    GraphicsInterpolationPipelineState state;
    state.current = {40.0f, 10.0f, -5.0f};
    // A frame step of 0 makes the alpha 0, so the current Lab stays exactly as set.
    RunGraphicsInterpolationPipeline({0.9f, 0.1f, 0.3f}, {0.0f, 1.0f}, nullptr, 0, mode.config, &state);
    EXPECT_EQ(state.current.L, 40.0f);
    EXPECT_EQ(state.current.a, 10.0f);
    EXPECT_EQ(state.current.b, -5.0f);

    // Without a state, the pipeline returns an empty result, checked here through red being 0.
    const GraphicsInterpolationPipelineResult none =
        RunGraphicsInterpolationPipeline({0.9f, 0.1f, 0.3f}, {0.0f, 1.0f}, nullptr, 0, mode.config, nullptr);
    EXPECT_EQ(none.rgb.r, 0.0f);
}

TEST(GraphicsInterpolation, AudioGainIsWeightedByTheZonesPosition) {
    struct Case {
        const char* name;
        float roiLeft, roiRight;
        float left, right;
        size_t count;
        bool game;
        float expectedGain;
    };
    // Each level is weighted by the share of its screen half that the zone covers. For 0.3..0.7,
    // each 0.5-wide half is covered by 0.2, so the gain is 0.4·2 + 0.4·2 = 1.6. Totals below the
    // floor rise to 1 for video or 0.85 for game, 9 + 9 = 18 is capped at 5, and a lone level is
    // used unweighted.
    const Case cases[] = {
        {"centre column hears both halves", 0.25f, 0.75f, 2.0f, 2.0f, 2, false, 2.0f},
        {"right half hears the right", 0.5f, 1.0f, 3.0f, 2.0f, 2, false, 2.0f},
        {"left half hears the left", 0.0f, 0.5f, 2.5f, 4.0f, 2, false, 2.5f},
        {"0.3..0.7 gets 0.4 of each", 0.3f, 0.7f, 2.0f, 2.0f, 2, false, 1.6f},
        {"full width sums both", 0.0f, 1.0f, 1.5f, 1.5f, 2, false, 3.0f},
        {"one level is used as it is", 0.5f, 1.0f, 2.0f, 0.0f, 1, false, 2.0f},
        {"video never dims", 0.0f, 0.5f, 0.2f, 0.2f, 2, false, 1.0f},
        {"game dims down to 0.85", 0.0f, 0.5f, 0.2f, 0.2f, 2, true, 0.85f},
        {"at most 5", 0.0f, 1.0f, 9.0f, 9.0f, 2, false, 5.0f},
    };
    for (const Case& c : cases) {
        const ModeConfig mode(c.game, 1.0f, true);
        const float levels[2] = {c.left, c.right};
        // Dark, so the brightness normalisation leaves it alone.
        const ConditionedGraphicsInput out =
            ConditionGraphicsInput({0.05f, 0.0f, 0.0f}, mode.config.conditioning, {c.roiLeft, c.roiRight}, levels, c.count);
        EXPECT_TRUE(out.audioApplied) << c.name;
        EXPECT_NEAR(out.audioGain, c.expectedGain, 1e-6) << c.name;
        // Red at 0.05 is too dim to be brightened, so the output is exactly 0.05 times the gain.
        EXPECT_NEAR(out.rgb.r, 0.05f * c.expectedGain, 1e-6) << c.name;
    }

    // A bright colour is already at full scale: a gain of 3 changes nothing.
    const ModeConfig video(false, 1.0f, true);
    const float three[2] = {3.0f, 3.0f};
    // With the gain, (0.5, 0.25, 0) would pass full scale; the result is (1, 0.5), the same as
    // brightening alone gives.
    const ConditionedGraphicsInput bright =
        ConditionGraphicsInput({0.5f, 0.25f, 0.0f}, video.config.conditioning, {0.25f, 0.75f}, three, 2);
    EXPECT_FLOAT_EQ(bright.rgb.r, 1.0f);
    EXPECT_FLOAT_EQ(bright.rgb.g, 0.5f);
    // Without the switch or without levels no gain is applied.
    const ModeConfig off(false, 1.0f, false);
    EXPECT_FALSE(ConditionGraphicsInput({0.05f, 0, 0}, off.config.conditioning, {0, 1}, three, 2).audioApplied);
    EXPECT_FALSE(ConditionGraphicsInput({0.05f, 0, 0}, video.config.conditioning, {0, 1}, nullptr, 2).audioApplied);
}

TEST(GraphicsInterpolation, DimColoursAreScaledByAtMostFour) {
    const ModeConfig mode(false, 1.0f);
    struct Case {
        float in, out;
    } cases[] = {{0.5f, 1.0f}, {0.25f, 1.0f}, {0.1f, 0.4f}, {0.05f, 0.05f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        const ConditionedGraphicsInput out =
            ConditionGraphicsInput({c.in, c.in / 2, 0.0f}, mode.config.conditioning, {0, 1}, nullptr, 0);
        EXPECT_NEAR(out.rgb.r, c.out, 1e-6) << c.in;
        EXPECT_NEAR(out.rgb.g, c.out / 2, 1e-6) << c.in;
    }
}

TEST(DarkSceneState, CountsNearBlackFramesPerZone) {
    DarkSceneState state;
    const double level1 = 1.5 / 255.0;
    // Level 0 greys fully and holds the colour; levels 1 and 2 do neither.
    DarkSceneObservation o = state.Observe(4, 0.0, level1, 0.0);
    EXPECT_EQ(o.desaturation, 0.9);
    EXPECT_EQ(o.primaryAlpha, 0.0);
    EXPECT_FALSE(o.active);
    o = state.Observe(4, level1, level1, 2.5 / 255.0);
    EXPECT_EQ(o.desaturation, 0.0);
    EXPECT_EQ(o.secondaryAlpha, 1.0);
    // Frames 3 to 24 of zone 4 stay inactive.
    for (int frame = 3; frame < 25; ++frame) EXPECT_FALSE(state.Observe(4, level1, level1, level1).active);
    // A zone-5 observation neither adds to nor breaks zone 4's run.
    EXPECT_FALSE(state.Observe(5, level1, level1, level1).active) << "zones count apart";
    // The 25th frame of zone 4 turns smoothing on with the flat low-level table values 0.005 and
    // 0.01.
    o = state.Observe(4, level1, level1, level1);
    EXPECT_TRUE(o.active);
    EXPECT_NEAR(o.primaryAlpha, 0.005, 1e-12);
    EXPECT_NEAR(o.secondaryAlpha, 0.01, 1e-12);

    // A channel at level 3 ends the run; zone 14 does not exist.
    EXPECT_FALSE(state.Observe(4, 3.0 / 255.0, 0.0, 0.0).active);
    // After the break the count starts over, so the next dark frame is inactive again.
    EXPECT_FALSE(state.Observe(4, level1, level1, level1).active);
    o = state.Observe(14, 0.0, 0.0, 0.0);
    EXPECT_EQ(o.desaturation, 1.0);
    EXPECT_EQ(o.primaryAlpha, 1.0);
    // Thirty black frames would leave zone 6 active; Reset clears its count, so the next frame
    // starts a new run.
    for (int frame = 0; frame < 30; ++frame) state.Observe(6, 0.0, 0.0, 0.0);
    state.Reset();
    EXPECT_FALSE(state.Observe(6, 0.0, 0.0, 0.0).active);
}

}  // namespace
}  // namespace hue_recovered::video
