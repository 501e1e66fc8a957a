#pragma once

// The older palette extractor's exports: an image to an ordered palette of up
// to 16 weighted colours with its white point, a short palette extended, and
// conversions between display RGB and the wheel's xy plane.
//
// Each returns 0 on success, -1 for a rejected argument (outputs untouched)
// and -2 when the work failed (for the two palette functions the result's
// count is then 0).

#include <stdint.h>

#ifdef __cplusplus
#define HUE_REVERSE_NOEXCEPT noexcept
extern "C" {
#else
#define HUE_REVERSE_NOEXCEPT
#endif

typedef struct HuePaletteRequest {
    const uint8_t* pixels;  // first byte of the top row
    int32_t width;          // > 0
    int32_t height;         // > 0
    int32_t stride;         // bytes from one row to the next, >= width x bytes per pixel
    uint32_t pixelFormat;   // 0 RGB24, 1 BGR24, 2 RGBA32, 3 BGRA32
    int32_t paletteSize;    // 1..16
    uint8_t reserved[4];
} HuePaletteRequest;

// Display RGB (0..1) and the colour's share in the palette.
typedef struct HueReverseRgb {
    double r;
    double g;
    double b;
    double weight;
} HueReverseRgb;

typedef struct HueReversePoint {
    double x;
    double y;
} HueReversePoint;

typedef struct HuePaletteResult {
    int32_t count;  // valid entries of colors, 0..16
    uint8_t reserved[4];
    HueReverseRgb colors[16];
    double whiteKelvin;
    double whiteMired;
    double brightness;
} HuePaletteResult;

int hue_extract_palette(const HuePaletteRequest* request, HuePaletteResult* result) HUE_REVERSE_NOEXCEPT;

// Writes count and colors only; the white fields keep what the caller put.
int hue_extend_palette(const HueReverseRgb* colors, int count, int target, HuePaletteResult* result) HUE_REVERSE_NOEXCEPT;

int hue_rgb_to_xyb_2021(const HueReverseRgb* rgb, HueReversePoint* xy, double* brightness) HUE_REVERSE_NOEXCEPT;
int hue_rgb_to_xyb_legacy(const HueReverseRgb* rgb, HueReversePoint* xy, double* brightness) HUE_REVERSE_NOEXCEPT;
int hue_xyb_to_rgb_2021(const HueReversePoint* xy, double brightness, HueReverseRgb* rgb) HUE_REVERSE_NOEXCEPT;

// Where each extraction appends its JSON-lines record; null or "" turns the
// record off. Always 0.
int hue_set_debug_jsonl_path(const char* path) HUE_REVERSE_NOEXCEPT;

#ifdef __cplusplus
}
#endif
