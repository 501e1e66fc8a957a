#pragma once

// Screen colours for lights placed in a room: a captured BGRA frame becomes 14
// zone colours (letterbox and pillarbox bars ignored), each zone is smoothed
// over time per mode (video, game), and every light takes the colour of the
// zone boxes around its room position.
//
// Results: HUE_RECOVERED_OK (0); HUE_RECOVERED_ERROR_NULL (1) for a null
// pointer, a count out of range or a frame whose width, height or stride is
// not positive (read as int32); HUE_RECOVERED_ERROR_INVALID (2) when the frame
// cannot be analysed (stride below 4 * width, a frame too small for a zone or
// over 2^28 pixels) or anything inside fails. A failed call leaves every
// output record as it was. The pixel buffer must hold height * stride bytes.

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUE_RECOVERED_SCREEN_ZONE_COUNT 14

// One captured frame, rows from the top, 4 bytes per pixel B, G, R, A (alpha
// is never read).
typedef struct HueRecoveredVideoFrame {
    const uint8_t* bgra;
    uint32_t width;   // read as int32, must be > 0
    uint32_t height;  // read as int32, must be > 0
    int32_t stride;   // bytes from one row to the next, >= 4 * width
    uint32_t reserved;  // flags: HUE_RECOVERED_VIDEO_FRAME_ALPHA_MASK; other bits 0
} HueRecoveredVideoFrame;

// Pixels whose alpha byte is 0 are not part of the picture (a window laid
// over it): no zone samples them, and a zone left with no sample keeps the
// colour it had (black at first). Without the flag alpha is ignored.
#define HUE_RECOVERED_VIDEO_FRAME_ALPHA_MASK 1u

// Colour of one zone: per channel the Tukey trimean of its samples / 255.
typedef struct HueRecoveredVideoArea {
    double r;
    double g;
    double b;
    uint32_t sampleCount;
    uint32_t reserved;  // never written
} HueRecoveredVideoArea;

// A light at a room position: x left (-1) to right (1), y depth (not used by
// the zone boxes), z bottom (-1) to top (1).
typedef struct HueRecoveredSpatialLightInput {
    char name[64];  // read up to its NUL, never past byte 64
    double x;
    double y;
    double z;
} HueRecoveredSpatialLightInput;

// Colour of one zone for hue_recovered_spatial_render; zone >= 14 is ignored.
typedef struct HueRecoveredSpatialZoneColor {
    uint32_t zone;
    uint32_t reserved;
    double r;
    double g;
    double b;
} HueRecoveredSpatialZoneColor;

// One light's result, in input order. Every number is within 0..1; a value
// that is not finite comes out as 0 (colour, brightness) or as 0.3127 / 0.329
// (x / y).
typedef struct HueRecoveredSpatialLightOutput {
    char name[64];  // the input name, at most 63 bytes and a NUL
    double r;
    double g;
    double b;
    double x;  // CIE 1931 chromaticity the light is sent
    double y;
    double brightness;
} HueRecoveredSpatialLightOutput;

// Audio levels measured beside the frame. Used only when version is 1,
// enabled is non-zero and both levels are finite; otherwise the call behaves
// as without audio.
typedef struct HueRecoveredGraphicsAudioInput {
    int32_t version;
    int32_t enabled;
    float left;
    float right;
    int64_t capturedAtNs;  // not read
} HueRecoveredGraphicsAudioInput;

// The 14 zone colours of a frame (video or game zones) into areas[0..13];
// areaCount must be at least 14. Shares the mode's bar history with the
// render calls of that mode.
int32_t hue_recovered_analyse_video_bgra(const HueRecoveredVideoFrame* frame, HueRecoveredVideoArea* areas,
                                         int32_t areaCount);
int32_t hue_recovered_analyse_game_bgra(const HueRecoveredVideoFrame* frame, HueRecoveredVideoArea* areas,
                                        int32_t areaCount);

// Trimeans of caller-chosen samples: counts[i] consecutive BGRA pixels of
// samples for zone i, zones in order. countCount must be 14, areaCount at
// least 14, and no count negative (1 otherwise, nothing written).
int32_t hue_recovered_analyse_video_samples_bgra(const uint8_t* samples, const int32_t* counts, int32_t countCount,
                                                 HueRecoveredVideoArea* areas, int32_t areaCount);

// Paints lightCount lights from zone colours scaled by brightness. zones may
// be null or zoneCount <= 0: every light is then black. Later records win.
int32_t hue_recovered_spatial_render(double brightness, const HueRecoveredSpatialLightInput* lights,
                                     int32_t lightCount, const HueRecoveredSpatialZoneColor* zones, int32_t zoneCount,
                                     HueRecoveredSpatialLightOutput* outputs);

// One frame of screen sync: analysis, the mode's smoothing over time and the
// spatial mix; outputs holds lightCount records. Calls of one mode are
// serialised; video and game never wait for each other. audio may be null.
int32_t hue_recovered_render_video_bgra(const HueRecoveredVideoFrame* frame,
                                        const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                                        HueRecoveredSpatialLightOutput* outputs);
int32_t hue_recovered_render_video_bgra_with_audio(const HueRecoveredVideoFrame* frame,
                                                   const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                                                   const HueRecoveredGraphicsAudioInput* audio,
                                                   HueRecoveredSpatialLightOutput* outputs);
int32_t hue_recovered_render_game_bgra(const HueRecoveredVideoFrame* frame,
                                       const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                                       HueRecoveredSpatialLightOutput* outputs);
int32_t hue_recovered_render_game_bgra_with_audio(const HueRecoveredVideoFrame* frame,
                                                  const HueRecoveredSpatialLightInput* lights, int32_t lightCount,
                                                  const HueRecoveredGraphicsAudioInput* audio,
                                                  HueRecoveredSpatialLightOutput* outputs);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredVideoFrame) == 24, "HueRecoveredVideoFrame is 24 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredVideoFrame, width) == 8, "HueRecoveredVideoFrame.width at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredVideoFrame, height) == 12, "HueRecoveredVideoFrame.height at 12");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredVideoFrame, stride) == 16, "HueRecoveredVideoFrame.stride at 16");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredVideoArea) == 32, "HueRecoveredVideoArea is 32 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredVideoArea, g) == 8, "HueRecoveredVideoArea.g at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredVideoArea, b) == 16, "HueRecoveredVideoArea.b at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredVideoArea, sampleCount) == 24,
                            "HueRecoveredVideoArea.sampleCount at 24");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredSpatialLightInput) == 88, "HueRecoveredSpatialLightInput is 88 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightInput, x) == 64, "HueRecoveredSpatialLightInput.x at 64");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightInput, y) == 72, "HueRecoveredSpatialLightInput.y at 72");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightInput, z) == 80, "HueRecoveredSpatialLightInput.z at 80");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredSpatialZoneColor) == 32, "HueRecoveredSpatialZoneColor is 32 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialZoneColor, r) == 8, "HueRecoveredSpatialZoneColor.r at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialZoneColor, g) == 16, "HueRecoveredSpatialZoneColor.g at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialZoneColor, b) == 24, "HueRecoveredSpatialZoneColor.b at 24");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredSpatialLightOutput) == 112,
                            "HueRecoveredSpatialLightOutput is 112 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightOutput, r) == 64, "HueRecoveredSpatialLightOutput.r at 64");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightOutput, g) == 72, "HueRecoveredSpatialLightOutput.g at 72");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightOutput, b) == 80, "HueRecoveredSpatialLightOutput.b at 80");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightOutput, x) == 88, "HueRecoveredSpatialLightOutput.x at 88");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightOutput, y) == 96, "HueRecoveredSpatialLightOutput.y at 96");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredSpatialLightOutput, brightness) == 104,
                            "HueRecoveredSpatialLightOutput.brightness at 104");

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredGraphicsAudioInput) == 24,
                            "HueRecoveredGraphicsAudioInput is 24 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredGraphicsAudioInput, enabled) == 4,
                            "HueRecoveredGraphicsAudioInput.enabled at 4");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredGraphicsAudioInput, left) == 8,
                            "HueRecoveredGraphicsAudioInput.left at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredGraphicsAudioInput, right) == 12,
                            "HueRecoveredGraphicsAudioInput.right at 12");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredGraphicsAudioInput, capturedAtNs) == 16,
                            "HueRecoveredGraphicsAudioInput.capturedAtNs at 16");
