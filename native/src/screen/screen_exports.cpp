// Screen analysis, spatial mixing and screen render exports.

#include <cstring>

#include "hue_recovered_screen.h"
#include "picker/export_guard.h"
#include "quorvel_export.h"
#include "screen/frame_analysis.h"
#include "screen/screen_render.h"
#include "screen/spatial_mixer.h"

using namespace hue_recovered;

// Forwards with game false; the analyser's result code comes back unchanged and it fills the areas
// itself.
QUORVEL_EXPORT int32_t hue_recovered_analyse_video_bgra(const HueRecoveredVideoFrame* frame,
                                                        HueRecoveredVideoArea* areas, int32_t areaCount) {
    return video::AnalyseScreenBgra(frame, areas, areaCount, false);
}

// Same analysis with game true, so the game mode's settings and state are used instead of the
// video mode's.
QUORVEL_EXPORT int32_t hue_recovered_analyse_game_bgra(const HueRecoveredVideoFrame* frame,
                                                       HueRecoveredVideoArea* areas, int32_t areaCount) {
    return video::AnalyseScreenBgra(frame, areas, areaCount, true);
}

// samples is one packed run of 4-byte BGRA pixels in zone order, with zone i's pixels starting
// right after zone i-1's. With counts {3, 2, ...}, zone 0 reads bytes 0 to 11 and zone 1 reads
// bytes 12 to 19. countCount must equal the zone count exactly, while areaCount may exceed it and
// the extra areas are left alone.
QUORVEL_EXPORT int32_t hue_recovered_analyse_video_samples_bgra(const uint8_t* samples, const int32_t* counts,
                                                                int32_t countCount, HueRecoveredVideoArea* areas,
                                                                int32_t areaCount) {
    constexpr int32_t kZones = static_cast<int32_t>(video::kZoneCount);
    // A wrong length for either array reports the null error code, not the invalid one.
    if (samples == nullptr || counts == nullptr || areas == nullptr || countCount != kZones || areaCount < kZones) {
        return HUE_RECOVERED_ERROR_NULL;
    }
    // Every count is checked before any area is written, and offsets are
    // summed in 64 bits.
    int64_t total = 0;
    for (int32_t i = 0; i < kZones; ++i) {
        // A single negative count fails the whole call with nothing written.
        if (counts[i] < 0) return HUE_RECOVERED_ERROR_NULL;
        total += counts[i];
    }
    // The largest byte offset is total times 4, so total is capped at SIZE_MAX / 4 to keep offset
    // * 4 from overflowing.
    if (static_cast<uint64_t>(total) > SIZE_MAX / 4) return HUE_RECOVERED_ERROR_INVALID;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        // Results gather in a local array and are copied out only after every zone is computed, so
        // a failure inside the guard leaves areas unchanged.
        HueRecoveredVideoArea results[video::kZoneCount];
        size_t offset = 0;
        for (int32_t i = 0; i < kZones; ++i) {
            const size_t count = static_cast<size_t>(counts[i]);
            const video::TukeyTrimeanResult trimean = video::ComputeTukeyTrimean32Bgra(samples + offset * 4, count);
            results[i] = {trimean.r, trimean.g, trimean.b, trimean.sampleCount, 0};
            // offset counts pixels, not bytes; the * 4 above turns it into the byte position.
            offset += count;
        }
        // Only r, g, b and sampleCount are copied, so the fifth field set to 0 in results never
        // reaches the caller, whose own value stays.
        for (int32_t i = 0; i < kZones; ++i) {
            areas[i].r = results[i].r;
            areas[i].g = results[i].g;
            areas[i].b = results[i].b;
            areas[i].sampleCount = results[i].sampleCount;
        }
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_spatial_render(double brightness, const HueRecoveredSpatialLightInput* lights,
                                                    int32_t lightCount, const HueRecoveredSpatialZoneColor* zones,
                                                    int32_t zoneCount, HueRecoveredSpatialLightOutput* outputs) {
    // zones may be null or zoneCount 0; SpatialRender then gives every light zero channels rather
    // than failing.
    if (lightCount < 1 || lights == nullptr || outputs == nullptr) return HUE_RECOVERED_ERROR_NULL;
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        SpatialRender(brightness, lights, lightCount, zones, zoneCount, outputs);
        return HUE_RECOVERED_OK;
    });
}

QUORVEL_EXPORT int32_t hue_recovered_render_video_bgra(const HueRecoveredVideoFrame* frame,
                                                       const HueRecoveredSpatialLightInput* lights,
                                                       int32_t lightCount, HueRecoveredSpatialLightOutput* outputs) {
    return video::RenderScreenBgra(frame, lights, lightCount, nullptr, outputs, false);
}

QUORVEL_EXPORT int32_t hue_recovered_render_video_bgra_with_audio(const HueRecoveredVideoFrame* frame,
                                                                  const HueRecoveredSpatialLightInput* lights,
                                                                  int32_t lightCount,
                                                                  const HueRecoveredGraphicsAudioInput* audio,
                                                                  HueRecoveredSpatialLightOutput* outputs) {
    return video::RenderScreenBgra(frame, lights, lightCount, audio, outputs, false);
}

QUORVEL_EXPORT int32_t hue_recovered_render_game_bgra(const HueRecoveredVideoFrame* frame,
                                                      const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                                                      HueRecoveredSpatialLightOutput* outputs) {
    return video::RenderScreenBgra(frame, lights, lightCount, nullptr, outputs, true);
}

QUORVEL_EXPORT int32_t hue_recovered_render_game_bgra_with_audio(const HueRecoveredVideoFrame* frame,
                                                                 const HueRecoveredSpatialLightInput* lights,
                                                                 int32_t lightCount,
                                                                 const HueRecoveredGraphicsAudioInput* audio,
                                                                 HueRecoveredSpatialLightOutput* outputs) {
    return video::RenderScreenBgra(frame, lights, lightCount, audio, outputs, true);
}
