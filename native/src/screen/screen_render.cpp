/*
 * Renders one frame of screen sync for either the video or the game mode. The frame is analysed
 * into zone areas, and each zone's colour runs through that zone's interpolation pipeline, whose
 * state is kept across calls. SpatialRender then mixes the zone colours onto the caller's lights.
 * Each mode owns a static state with its own mutex, so the two modes never share filter history,
 * and the time between successful renders sets the filter step.
 */
#include "screen/screen_render.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include "picker/export_guard.h"
#include "screen/frame_analysis.h"
#include "screen/graphics_interpolation.h"
#include "screen/spatial_mixer.h"

namespace hue_recovered::video {

namespace {

struct ScreenRuntimeState {
    GraphicsInterpolationPipelineState zones[kZoneCount] = {};
    // Each zone's last painted colour, kept while nothing of it is seen.
    HueRecoveredSpatialZoneColor lastColours[kZoneCount] = {};
    int64_t lastFrameTime = 0;
    // False until a render succeeds, and again after a reset; the first frame then uses a fixed
    // step.
    bool hasLastFrame = false;
    std::mutex mutex;
};

// Function-local statics, so each mode's state is built on first use and lives for the process;
// video and game never share filters or a lock.
ScreenRuntimeState& ModeRuntime(bool game) {
    static ScreenRuntimeState video_runtime;
    static ScreenRuntimeState game_runtime;
    return game ? game_runtime : video_runtime;
}

std::atomic<ScreenClock> g_clock{nullptr};

int64_t NowNs() {
    if (const ScreenClock clock = g_clock.load(std::memory_order_acquire)) return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Audio counts only with version 1, enabled set and both levels finite; anything else renders as
// if no audio were passed.
bool AudioValid(const HueRecoveredGraphicsAudioInput* audio) {
    return audio != nullptr && audio->version == 1 && audio->enabled != 0 && std::isfinite(audio->left) &&
           std::isfinite(audio->right);
}

}  // namespace

int32_t RenderScreenBgra(const HueRecoveredVideoFrame* frame, const HueRecoveredSpatialLightInput* lights,
                         int32_t lightCount, const HueRecoveredGraphicsAudioInput* audio,
                         HueRecoveredSpatialLightOutput* outputs, bool game) noexcept {
    if (lightCount < 1 || frame == nullptr || lights == nullptr || outputs == nullptr) return HUE_RECOVERED_ERROR_NULL;
    HueRecoveredVideoArea areas[kZoneCount] = {};
    // Analysis runs before the guard and outside the mode lock; its error code is returned as is
    // and the outputs stay untouched.
    const int32_t analysed = AnalyseScreenBgra(frame, areas, static_cast<int>(kZoneCount), game);
    if (analysed != HUE_RECOVERED_OK) return analysed;

    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        float lightnessTable[kSmoothingTableSize];
        float chromaTable[kSmoothingTableSize];
        float desaturationTable[kSmoothingTableSize];
        FillSmoothingTables(lightnessTable, chromaTable, desaturationTable);

        ScreenRuntimeState& runtime = ModeRuntime(game);
        const std::lock_guard<std::mutex> lock(runtime.mutex);
        // frameStep is the time since the last successful render in thirtieths of a second: 50 ms
        // gives 0.05 × 30 = 1.5, while the first frame after start or reset takes 0.5.
        const int64_t now = NowNs();
        // No upper limit: after a pause the filter jumps almost straight to
        // the new colours.
        const float frameStep =
            runtime.hasLastFrame ? static_cast<float>(now - runtime.lastFrameTime) / 1e9f * 30.0f : 0.5f;
        const bool withAudio = AudioValid(audio);

        GraphicsInterpolationPipelineConfig config;
        config.conditioning = {4.0f, 20, 3, true, withAudio, true, game ? 0.85f : 1.0f, 5.0f};
        const float alpha = game ? 1.0f : 0.5f;
        config.profile = {alpha, alpha};
        config.dark = {4.0f, 20, 3, 25, lightnessTable, chromaTable, kSmoothingTableSize};
        config.desaturationTable = desaturationTable;
        config.desaturationTableSize = kSmoothingTableSize;
        config.inputIsEncodedSrgb = true;
        config.timeScaled = true;
        config.frameStep = frameStep;

        const RoiTable& rois = game ? OfficialGameRois() : OfficialVideoRois();
        const float levels[2] = {withAudio ? audio->left : 0.0f, withAudio ? audio->right : 0.0f};
        // Filters run on a copy that is kept only once the lights are painted,
        // so a failure leaves the mode as it was.
        GraphicsInterpolationPipelineState zones[kZoneCount];
        HueRecoveredSpatialZoneColor colours[kZoneCount] = {};
        // Masked frames are the only ones where a zone with no samples is held; unmasked frames
        // run every zone's filter even when its area has no samples.
        const bool masked = (frame->reserved & HUE_RECOVERED_VIDEO_FRAME_ALPHA_MASK) != 0;
        for (size_t i = 0; i < kZoneCount; ++i) {
            zones[i] = runtime.zones[i];
            if (masked && areas[i].sampleCount == 0) {
                // Covered entirely: its filter neither moves nor ages.
                colours[i] = runtime.lastColours[i];
                // The zone index is set again because lastColours starts zeroed, which would
                // otherwise label every never-painted zone as zone 0.
                colours[i].zone = static_cast<uint32_t>(i);
                continue;
            }
            const GraphicsInputConditioningMetadata metadata{rois.kRois[i].left, rois.kRois[i].right};
            const GraphicsInterpolationPipelineResult result = RunGraphicsInterpolationPipeline(
                {static_cast<float>(areas[i].r), static_cast<float>(areas[i].g), static_cast<float>(areas[i].b)},
                metadata, withAudio ? levels : nullptr, withAudio ? 2 : 0, config, &zones[i]);
            colours[i] = {static_cast<uint32_t>(i), 0, result.rgb.r, result.rgb.g, result.rgb.b};
        }
        SpatialRender(1.0, lights, lightCount, colours, static_cast<int32_t>(kZoneCount), outputs);

        for (size_t i = 0; i < kZoneCount; ++i) {
            runtime.zones[i] = zones[i];
            runtime.lastColours[i] = colours[i];
        }
        // Time and state advance only on success, so after a failed frame the next step spans both
        // intervals.
        runtime.lastFrameTime = now;
        runtime.hasLastFrame = true;
        return HUE_RECOVERED_OK;
    });
}

void SetScreenClockForTesting(ScreenClock clock) { g_clock.store(clock, std::memory_order_release); }

// The bar detector is reset under its own lock, which is released before the mode lock is taken,
// so the two are never held together here.
void ResetScreenModeForTesting(bool game) {
    {
        const std::lock_guard<std::mutex> lock(ModeBlackBarMutex(game));
        ModeBlackBarDetector(game).Reset();
    }
    ScreenRuntimeState& runtime = ModeRuntime(game);
    const std::lock_guard<std::mutex> lock(runtime.mutex);
    for (GraphicsInterpolationPipelineState& zone : runtime.zones) zone = {};
    for (HueRecoveredSpatialZoneColor& colour : runtime.lastColours) colour = {};
    runtime.lastFrameTime = 0;
    runtime.hasLastFrame = false;
}

}  // namespace hue_recovered::video
