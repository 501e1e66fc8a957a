#pragma once

// The image palette function set of the colour engine.

#include <stdint.h>

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HUE_RECOVERED_PALETTE_MAX_COLORS 16
// Result of hue_recovered_process_image when a stage failed; the image view is
// one such failure.
#define HUE_RECOVERED_PALETTE_ERROR_STAGE 3

// A decoded photo, read in place. pixelFormat: 1 = B, G, R bytes (what the
// application sends), 2 = R, G, B, A; 0 = B, G, R, A (refused later) or, with
// HUE_RECOVERED_STRICT_EXTRACTOR starting with '0', R, G, B; 3 = B, G, R, A
// with that switch only. A view wider or taller than 65535 pixels, or of more
// than 2^28 pixels, is refused with result 3 before any working memory is
// allocated.
typedef struct HueExtractRequest {
    const uint8_t* pixels;  // first byte of the top row
    int32_t width;
    int32_t height;
    int32_t stride;  // bytes from one row to the next
    uint32_t pixelFormat;
    int32_t paletteSize;  // colours wanted (1..16 from the application)
    int32_t reserved;     // padding, never read
} HueExtractRequest;

typedef struct HueRecoveredWeightedColor {
    double r;  // display colour, 0..1
    double g;
    double b;
    double weight;
} HueRecoveredWeightedColor;

typedef struct HueRecoveredWeightedXyb {
    double x;  // CIE 1931 chromaticity
    double y;
    double brightness;
    double weight;
} HueRecoveredWeightedXyb;

// Entries at `count` and above are left as the caller supplied them.
typedef struct HueRecoveredPackage {
    int32_t count;
    int32_t reserved;  // padding, never written
    double extractorMetric;
    double whiteKelvin;
    double whiteMired;
    double whiteBrightness;
    HueRecoveredWeightedColor colors[HUE_RECOVERED_PALETTE_MAX_COLORS];
    HueRecoveredWeightedXyb xyb[HUE_RECOVERED_PALETTE_MAX_COLORS];
} HueRecoveredPackage;

// Turns a photo into up to 16 weighted colours, their xy and brightness, and
// one white point. 0 success; 1 a null pointer; 2 a pixel format outside the
// current mode's table; 3 a failed stage (an invalid view among them). On
// every failure the package is left untouched.
int32_t hue_recovered_process_image(const HueExtractRequest* request, HueRecoveredPackage* out);

// Sets the file that every later successful image palette call replaces with
// its debug document (one line of JSON, mode 0600); null or "" stops the
// writing. Only the path is copied here; nothing is opened. Always 0.
int32_t hue_recovered_set_debug_json_path(const char* path);

#ifdef __cplusplus
}
#endif

HUE_RECOVERED_STATIC_ASSERT(sizeof(HueExtractRequest) == 32, "HueExtractRequest is 32 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueExtractRequest, width) == 8, "HueExtractRequest.width at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueExtractRequest, stride) == 16, "HueExtractRequest.stride at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueExtractRequest, pixelFormat) == 20, "HueExtractRequest.pixelFormat at 20");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueExtractRequest, paletteSize) == 24, "HueExtractRequest.paletteSize at 24");
HUE_RECOVERED_STATIC_ASSERT(sizeof(HueRecoveredPackage) == 1064, "HueRecoveredPackage is 1064 bytes");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPackage, extractorMetric) == 8, "HueRecoveredPackage.extractorMetric at 8");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPackage, whiteKelvin) == 16, "HueRecoveredPackage.whiteKelvin at 16");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPackage, whiteBrightness) == 32,
                            "HueRecoveredPackage.whiteBrightness at 32");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPackage, colors) == 40, "HueRecoveredPackage.colors at 40");
HUE_RECOVERED_STATIC_ASSERT(offsetof(HueRecoveredPackage, xyb) == 552, "HueRecoveredPackage.xyb at 552");
