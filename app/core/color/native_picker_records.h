/*
 * Declares the records passed by pointer to the engine's C functions, together with those
 * functions' pointer types. Inputs go in as const pointers or plain values, results come back
 * through the last pointer argument, and each function returns a 32-bit integer. The
 * static_asserts at the end pin each size and key offset, so any edit that shifts a layout stops
 * the build.
 */
#pragma once

// The records the picker bridge exchanges with the colour engine, byte for byte
// as the engine lays them out (little-endian, natural alignment). Padding is
// spelled out so that a zero-filled record leaves nothing unset.

#include <cstddef>
#include <cstdint>

namespace quorvel::native {

// Capacities of the inline arrays, fixed in the layout. Eight anchors take 8 × 16 bytes of points
// (offsets 32 to 160) and 8 × 32 bytes of colours (160 to 416).
inline constexpr int kMaxAnchors = 8;
// Five 48-byte items follow an 8-byte header, which puts minDistance at 8 + 240 = 248.
inline constexpr int kMaxDiscreteColors = 5;

// A wheel point (unit disc) or a CIE xy chromaticity, as each function says.
struct HueRecoveredPoint {
    double x;
    double y;
};

// A display colour, channels 0..1.
struct HueRecoveredPickerRgbResult {
    double r;
    double g;
    double b;
};

// The fourth double pads each colour to 32 bytes.
struct HueRecoveredAnchorRgb {
    double r;
    double g;
    double b;
    double reserved; // never read by the engine
};

// Two doubles and then two 32-bit fields: 16 + 4 + 4 = 24 bytes, with no tail padding.
struct HueRecoveredPickerXyRequest {
    double x;
    double y;
    std::int32_t flipY;
    std::int32_t seed;
};

// padding moves anchorPoints from offset 28 to 32, a multiple of 8.
struct HueRecoveredPickerDisplayPointRequest {
    double x;
    double y;
    std::int32_t flipY;
    std::int32_t special;
    std::int32_t anchorCount;
    std::int32_t padding;
    HueRecoveredPoint anchorPoints[kMaxAnchors];
    HueRecoveredAnchorRgb anchorColors[kMaxAnchors];
};

// Three doubles (24 bytes) plus two 32-bit fields make 32 bytes.
struct HueRecoveredPickerDisplayRgbRequest {
    double r;
    double g;
    double b;
    std::int32_t flipY;
    std::int32_t special;
};

// Five doubles fill 40 bytes; hasColor and padding bring the item to 48.
struct HueRecoveredDiscreteColorItem {
    double x;
    double y;
    double r;
    double g;
    double b;
    std::int32_t hasColor;
    std::int32_t padding;
};

// padding2 rounds the tail up from 260 to 264 bytes, a multiple of 8.
struct HueRecoveredDiscreteColorsRequest {
    std::int32_t count;
    std::int32_t padding;
    HueRecoveredDiscreteColorItem items[kMaxDiscreteColors];
    double minDistance;
    std::int32_t flipY; // always 0 from the application
    std::int32_t padding2;
};

// An 8-byte header plus five 16-byte points gives 88 bytes.
struct HueRecoveredDiscretePointsResult {
    std::int32_t count;
    std::int32_t padding;
    HueRecoveredPoint points[kMaxDiscreteColors];
};

using PickerXyToDisplayPointFn = std::int32_t (*)(const HueRecoveredPickerXyRequest*, HueRecoveredPoint*);
using PickerDisplayPointToXyFn = std::int32_t (*)(const HueRecoveredPickerDisplayPointRequest*, HueRecoveredPoint*);
using PickerDisplayPointToRgbFn = std::int32_t (*)(const HueRecoveredPickerDisplayPointRequest*,
                                                   HueRecoveredPickerRgbResult*);
using PickerDisplayRgbToPointFn = std::int32_t (*)(const HueRecoveredPickerDisplayRgbRequest*, HueRecoveredPoint*);
using PickerDiscreteColorsToPointsFn = std::int32_t (*)(const HueRecoveredDiscreteColorsRequest*,
                                                        HueRecoveredDiscretePointsResult*);
using TemperatureKelvinToRgbFn = std::int32_t (*)(double, HueRecoveredPickerRgbResult*);
using TemperaturePointToRgbFn = std::int32_t (*)(const HueRecoveredPoint*, std::int32_t, HueRecoveredPickerRgbResult*);

// A failing assert here means the struct no longer has the layout the engine reads.
static_assert(sizeof(HueRecoveredPoint) == 16);
static_assert(offsetof(HueRecoveredPoint, y) == 8);
static_assert(sizeof(HueRecoveredPickerRgbResult) == 24);
static_assert(offsetof(HueRecoveredPickerRgbResult, b) == 16);
static_assert(sizeof(HueRecoveredAnchorRgb) == 32);
static_assert(offsetof(HueRecoveredAnchorRgb, reserved) == 24);

static_assert(sizeof(HueRecoveredPickerXyRequest) == 24);
static_assert(offsetof(HueRecoveredPickerXyRequest, flipY) == 16);
static_assert(offsetof(HueRecoveredPickerXyRequest, seed) == 20);

static_assert(sizeof(HueRecoveredPickerDisplayPointRequest) == 416);
static_assert(offsetof(HueRecoveredPickerDisplayPointRequest, flipY) == 16);
static_assert(offsetof(HueRecoveredPickerDisplayPointRequest, special) == 20);
static_assert(offsetof(HueRecoveredPickerDisplayPointRequest, anchorCount) == 24);
static_assert(offsetof(HueRecoveredPickerDisplayPointRequest, anchorPoints) == 32);
static_assert(offsetof(HueRecoveredPickerDisplayPointRequest, anchorColors) == 160);

static_assert(sizeof(HueRecoveredPickerDisplayRgbRequest) == 32);
static_assert(offsetof(HueRecoveredPickerDisplayRgbRequest, flipY) == 24);
static_assert(offsetof(HueRecoveredPickerDisplayRgbRequest, special) == 28);

static_assert(sizeof(HueRecoveredDiscreteColorItem) == 48);
static_assert(offsetof(HueRecoveredDiscreteColorItem, r) == 16);
static_assert(offsetof(HueRecoveredDiscreteColorItem, hasColor) == 40);
static_assert(sizeof(HueRecoveredDiscreteColorsRequest) == 264);
static_assert(offsetof(HueRecoveredDiscreteColorsRequest, items) == 8);
static_assert(offsetof(HueRecoveredDiscreteColorsRequest, minDistance) == 248);
static_assert(offsetof(HueRecoveredDiscreteColorsRequest, flipY) == 256);
static_assert(sizeof(HueRecoveredDiscretePointsResult) == 88);
static_assert(offsetof(HueRecoveredDiscretePointsResult, points) == 8);

} // namespace quorvel::native
