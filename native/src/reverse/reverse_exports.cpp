// The older palette extractor's C functions. None lets an exception escape.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "hue_reverse_palette.h"
#include "quorvel_export.h"
#include "reverse/color_conversions.h"
#include "reverse/debug_record.h"
#include "reverse/extraction_pipeline.h"
#include "reverse/palette_extension.h"
#include "reverse/white_point.h"

// The size and offset checks fix the layout that C callers see. From them, colors runs from byte 8
// to byte 520 at 32 bytes per entry, so a result holds 16 colours. A header change that moves a
// field stops the build instead of misreading memory.
static_assert(sizeof(HuePaletteRequest) == 32);
static_assert(offsetof(HuePaletteRequest, width) == 8);
static_assert(offsetof(HuePaletteRequest, stride) == 16);
static_assert(offsetof(HuePaletteRequest, pixelFormat) == 20);
static_assert(offsetof(HuePaletteRequest, paletteSize) == 24);
static_assert(sizeof(HueReverseRgb) == 32);
static_assert(offsetof(HueReverseRgb, weight) == 24);
static_assert(sizeof(HueReversePoint) == 16);
static_assert(sizeof(HuePaletteResult) == 544);
static_assert(offsetof(HuePaletteResult, colors) == 8);
static_assert(offsetof(HuePaletteResult, whiteKelvin) == 520);
static_assert(offsetof(HuePaletteResult, whiteMired) == 528);
static_assert(offsetof(HuePaletteResult, brightness) == 536);
static_assert(sizeof(hue_reverse::Rgb) == sizeof(HueReverseRgb));

namespace {

using hue_reverse::Rgb;

// FromC and ToC copy the four fields one by one. Both records hold r, g, b and weight, and the
// check above requires them to be the same size.
Rgb FromC(const HueReverseRgb& c) { return {c.r, c.g, c.b, c.weight}; }
HueReverseRgb ToC(const Rgb& c) { return {c.r, c.g, c.b, c.weight}; }

// The weight is tested as well, because the caller's weights go into ExtendHueLikePalette
// unchanged.
bool Finite(const HueReverseRgb& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.weight);
}

// Nothing is bounded here, so colours must fit in the 16 slots of colors. Each caller limits its
// sizes to 1..16.
void WriteColours(const std::vector<Rgb>& colours, HuePaletteResult* result) {
    result->count = static_cast<int32_t>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) result->colors[i] = ToC(colours[i]);
}

}  // namespace

// Returns 0 on success and -1 when an argument is rejected, before anything is written. Returns -2
// when the work throws; in that case count and the white-point fields are set to zero.
QUORVEL_EXPORT int hue_extract_palette(const HuePaletteRequest* request, HuePaletteResult* result) noexcept {
    if (request == nullptr || result == nullptr || request->pixels == nullptr || request->width <= 0 ||
        request->height <= 0 || request->stride <= 0 || request->paletteSize < 1 || request->paletteSize > 16) {
        return -1;
    }
    // Rows shorter than their pixels would be read past their end.
    const int64_t bytesPerPixel = request->pixelFormat == 2 || request->pixelFormat == 3 ? 4 : 3;
    if (static_cast<int64_t>(request->stride) < static_cast<int64_t>(request->width) * bytesPerPixel) return -1;
    try {
        // The throw sits inside try so that an unknown format returns -2 and zeroes the result,
        // the same as any other failure.
        if (request->pixelFormat > 3) throw std::invalid_argument("unsupported pixel format");
        const hue_reverse::ImageView image{request->pixels, request->width, request->height, request->stride,
                                           request->pixelFormat};
        std::vector<Rgb> colours = hue_reverse::ExtractHueLikePalette(image, request->paletteSize, {});
        // The palette is extended only when the extractor returned some colours but fewer than
        // asked. An empty palette stays at count 0, and ComputeWhitePoint then returns its
        // defaults.
        if (!colours.empty() && static_cast<int32_t>(colours.size()) < request->paletteSize) {
            colours = hue_reverse::ExtendHueLikePalette(colours, request->paletteSize);
        }
        const hue_reverse::WhitePoint white = hue_reverse::ComputeWhitePoint(colours);
        WriteColours(colours, result);
        result->whiteKelvin = white.whiteKelvin;
        result->whiteMired = white.whiteMired;
        result->brightness = white.brightness;
        return 0;
    } catch (...) {
        result->count = 0;
        result->whiteKelvin = result->whiteMired = result->brightness = 0.0;
        return -2;
    }
}

QUORVEL_EXPORT int hue_extend_palette(const HueReverseRgb* colors, int count, int target,
                                      HuePaletteResult* result) noexcept {
    if (colors == nullptr || result == nullptr || count < 1 || count > 16 || target < 1 || target > 16) return -1;
    for (int i = 0; i < count; ++i) {
        if (!Finite(colors[i])) return -1;
    }
    try {
        std::vector<Rgb> input;
        for (int i = 0; i < count; ++i) input.push_back(FromC(colors[i]));
        // This fills count and colors only. The white-point fields of result are left as the
        // caller passed them.
        WriteColours(hue_reverse::ExtendHueLikePalette(input, target), result);
        return 0;
    } catch (...) {
        result->count = 0;
        return -2;
    }
}

// The brightness is the largest of the three channels. The weight is copied into the conversion
// without being checked.
QUORVEL_EXPORT int hue_rgb_to_xyb_2021(const HueReverseRgb* rgb, HueReversePoint* xy, double* brightness) noexcept {
    if (rgb == nullptr || xy == nullptr || brightness == nullptr) return -1;
    if (!std::isfinite(rgb->r) || !std::isfinite(rgb->g) || !std::isfinite(rgb->b)) return -1;
    try {
        const hue_reverse::Point p = hue_reverse::ConvertRgbToWarpXy2021(FromC(*rgb));
        *xy = {p.x, p.y};
        *brightness = std::max({rgb->r, rgb->g, rgb->b});
        return 0;
    } catch (...) {
        return -2;
    }
}

QUORVEL_EXPORT int hue_rgb_to_xyb_legacy(const HueReverseRgb* rgb, HueReversePoint* xy, double* brightness) noexcept {
    if (rgb == nullptr || xy == nullptr || brightness == nullptr) return -1;
    if (!std::isfinite(rgb->r) || !std::isfinite(rgb->g) || !std::isfinite(rgb->b)) return -1;
    try {
        const hue_reverse::Point p = hue_reverse::ConvertRgbToWarpXyLegacy(FromC(*rgb));
        *xy = {p.x, p.y};
        *brightness = std::max({rgb->r, rgb->g, rgb->b});
        return 0;
    } catch (...) {
        return -2;
    }
}

QUORVEL_EXPORT int hue_xyb_to_rgb_2021(const HueReversePoint* xy, double brightness, HueReverseRgb* rgb) noexcept {
    if (brightness < 0.0) return -1;
    if (xy == nullptr || rgb == nullptr) return -1;
    // A brightness that is not a number passes the test above and would
    // reach the output.
    if (!std::isfinite(brightness) || !std::isfinite(xy->x) || !std::isfinite(xy->y)) return -1;
    try {
        *rgb = ToC(hue_reverse::ConvertWarpXyToRgb2021({xy->x, xy->y}, brightness));
        return 0;
    } catch (...) {
        return -2;
    }
}

// Always returns 0. When the first call throws, the catch has already made the second call.
QUORVEL_EXPORT int hue_set_debug_jsonl_path(const char* path) noexcept {
    try {
        hue_reverse::SetDebugJsonlPath(path);
    } catch (...) {
        // Without memory for the copy the record is turned off (an empty path
        // allocates nothing).
        hue_reverse::SetDebugJsonlPath(nullptr);
    }
    return 0;
}
