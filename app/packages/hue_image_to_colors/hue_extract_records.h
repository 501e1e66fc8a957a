/*
 * Mirrors the engine's request and result records in C++ so that a pointer to each can be passed
 * straight to the engine's image function. The static_asserts stop the build if the layout differs
 * from the sizes and offsets the engine expects.
 */
#pragma once

// The image palette call's records, byte for byte as the engine lays them out
// (little-endian, natural alignment, padding spelled out).

#include <cstddef>
#include <cstdint>

namespace quorvel::hue_image_to_colors {

// The most colours one call can return, and the length of both colour arrays in the result.
inline constexpr int kMaxPaletteColors = 16;
// Three bytes a pixel: blue, green, red.
inline constexpr std::int32_t kPixelFormatBgr24 = 1;

struct HueExtractRequestRecord {
    const std::uint8_t* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t rowBytes;
    std::int32_t pixelFormat;
    std::int32_t maxColors;
    std::int32_t padding;
};

struct HueRgbRecord {
    double r;
    double g;
    double b;
    double weight;
};

struct HueXybRecord {
    double x;
    double y;
    double brightness;
    double weight;
};

struct HueRecoveredPackageRecord {
    std::int32_t count;
    std::int32_t padding;
    double metric;
    double whiteKelvin;
    double whiteMired;
    double whiteBrightness;
    HueRgbRecord colors[kMaxPaletteColors];
    HueXybRecord xyb[kMaxPaletteColors];
};

using ProcessImageFn = std::int32_t (*)(const HueExtractRequestRecord*, HueRecoveredPackageRecord*);

// 32 bytes: an 8-byte pointer, then six 4-byte ints, the last of them padding.
static_assert(sizeof(HueExtractRequestRecord) == 32);
static_assert(offsetof(HueExtractRequestRecord, width) == 8);
static_assert(offsetof(HueExtractRequestRecord, rowBytes) == 16);
static_assert(offsetof(HueExtractRequestRecord, pixelFormat) == 20);
static_assert(offsetof(HueExtractRequestRecord, maxColors) == 24);
static_assert(sizeof(HueRgbRecord) == 32);
// 8 bytes of count and padding, four doubles (32 bytes) and two arrays of 16 × 32 bytes: 8 + 32 +
// 512 + 512 = 1064, which puts xyb at 40 + 512 = 552.
static_assert(sizeof(HueRecoveredPackageRecord) == 1064);
static_assert(offsetof(HueRecoveredPackageRecord, whiteKelvin) == 16);
static_assert(offsetof(HueRecoveredPackageRecord, whiteMired) == 24);
static_assert(offsetof(HueRecoveredPackageRecord, whiteBrightness) == 32);
static_assert(offsetof(HueRecoveredPackageRecord, colors) == 40);
static_assert(offsetof(HueRecoveredPackageRecord, xyb) == 552);

} // namespace quorvel::hue_image_to_colors
