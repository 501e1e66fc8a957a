/*
 * Fixed-layout records passed to the engine's special-session, picker-path and picker-frame
 * functions, with their array capacities and a static_assert on each size and key offset. A
 * compiler or field change that moves a byte then fails the build instead of handing the engine a
 * shifted record.
 */
#pragma once

// The records of the engine's special-session, picker-path and picker-frame
// functions, byte for byte as the engine lays them out (little-endian, natural
// alignment, 64-bit pointers). Padding is spelled out so that a zero-filled
// record leaves nothing unset.

#include "core/color/native_picker_records.h"

#include <cstddef>
#include <cstdint>

namespace quorvel::native {

// These are the capacities of the fixed arrays below. Changing one moves every later offset, so
// the asserts fail and the records no longer match the engine.
inline constexpr int kMaxPathPickers = 8;
inline constexpr int kMaxPathControlPoints = 8;
inline constexpr int kMaxPathGradientPoints = 32;
inline constexpr int kMaxPathCurvePoints = 256;

// padding0 puts token 8-aligned at 8, and padding1 brings anchorPoints to 24. The asserts fix a
// point at 16 bytes, so the anchor points run 24..152 and their colours 152..408.
struct HueRecoveredSpecialSessionDescriptor {
    std::int32_t version;
    std::int32_t padding0;
    const char* token;
    std::int32_t anchorCount;
    std::int32_t padding1;
    HueRecoveredPoint anchorPoints[kMaxAnchors];
    HueRecoveredAnchorRgb anchorColors[kMaxAnchors];
    // padding2 aligns rimPoints to 416. The rim arrays mirror the anchor arrays and end at 800,
    // the asserted size.
    std::int32_t rimCount;
    std::int32_t padding2;
    HueRecoveredPoint rimPoints[kMaxAnchors];
    HueRecoveredAnchorRgb rimColors[kMaxAnchors];
};

// flipY and its padding fill the last 8 bytes, making the record 32, a multiple of its 8-byte
// alignment.
struct HueRecoveredSpecialSessionPointRequest {
    const char* token;
    double x;
    double y;
    std::int32_t flipY;
    std::int32_t padding;
};

struct HueRecoveredSpecialSessionInverseRequest {
    const char* token;
    double x;
    double y;
    std::int32_t flipY;
    std::int32_t padding;
    double reserved[3];
    std::int32_t reservedInt[2];
};

// The four ints fill 0..16, so curveDensity lands 8-aligned at 16 with no padding. autoCount and
// pickerCount pair up at 32 and 36, and eight 16-byte pickers run 40..168.
struct HueRecoveredPickerPathRequest {
    std::int32_t controlCount;
    std::int32_t gradientCount;
    std::int32_t gradientMode;
    std::int32_t curveKind;
    double curveDensity;
    double autoDensity;
    std::int32_t autoCount;
    std::int32_t pickerCount;
    HueRecoveredPoint pickers[kMaxPathPickers];
};

// A 16-byte header of three counts and padding comes first, then 8, 32 and 256 points: 16 + 128 =
// 144, + 512 = 656, + 4096 = 4752.
struct HueRecoveredPickerPathResult {
    std::int32_t controlPointCount;
    std::int32_t gradientPointCount;
    std::int32_t curvePointCount;
    std::int32_t padding;
    HueRecoveredPoint controlPoints[kMaxPathControlPoints];
    HueRecoveredPoint gradientPoints[kMaxPathGradientPoints];
    HueRecoveredPoint curvePoints[kMaxPathCurvePoints];
};

// The path request is embedded whole at 0..168. special and flipY fill 168..176, so token is
// 8-aligned at 176 and the size is 184.
struct HueRecoveredPickerFrameRequest {
    HueRecoveredPickerPathRequest path;
    std::int32_t special;
    std::int32_t flipY;
    const char* token;
};

// point covers 0..16, the three channels 16..40, reserved 40..48 and xy 48..64.
struct HueRecoveredPickerFrameColor {
    HueRecoveredPoint point;
    double r;
    double g;
    double b;
    double reserved;
    HueRecoveredPoint xy;
};

// The two counts sit at 4752 and 4756, right after the embedded path result, so controlColors
// starts 8-aligned at 4760. Eight 64-byte colours end at 5272 and 32 more at 7320.
struct HueRecoveredPickerFrameResult {
    HueRecoveredPickerPathResult path;
    std::int32_t controlColorCount;
    std::int32_t gradientColorCount;
    HueRecoveredPickerFrameColor controlColors[kMaxPathControlPoints];
    HueRecoveredPickerFrameColor gradientColors[kMaxPathGradientPoints];
};

using SpecialSessionUpsertFn = std::int32_t (*)(const HueRecoveredSpecialSessionDescriptor*);
using SpecialSessionPointToXyFn = std::int32_t (*)(const HueRecoveredSpecialSessionPointRequest*, HueRecoveredPoint*);
using SpecialSessionPointToRgbFn = std::int32_t (*)(const HueRecoveredSpecialSessionPointRequest*,
                                                    HueRecoveredPickerRgbResult*);
using SpecialSessionInverseFn = std::int32_t (*)(const HueRecoveredSpecialSessionInverseRequest*,
                                                 HueRecoveredPoint*);
using SpecialSessionRgbToPointFn = std::int32_t (*)(const char*, const HueRecoveredPickerDisplayRgbRequest*,
                                                    HueRecoveredPoint*);
using BuildPickerPathFn = std::int32_t (*)(const HueRecoveredPickerPathRequest*, HueRecoveredPickerPathResult*);
using BuildPickerFrameFn = std::int32_t (*)(const HueRecoveredPickerFrameRequest*, HueRecoveredPickerFrameResult*);

// A 32-bit build would shrink every token pointer and shift the offsets below, so it fails to
// compile here instead.
static_assert(sizeof(void*) == 8, "the session and frame records carry 64-bit pointers");

static_assert(sizeof(HueRecoveredSpecialSessionDescriptor) == 800);
static_assert(offsetof(HueRecoveredSpecialSessionDescriptor, token) == 8);
static_assert(offsetof(HueRecoveredSpecialSessionDescriptor, anchorCount) == 16);
static_assert(offsetof(HueRecoveredSpecialSessionDescriptor, anchorPoints) == 24);
static_assert(offsetof(HueRecoveredSpecialSessionDescriptor, anchorColors) == 152);
static_assert(offsetof(HueRecoveredSpecialSessionDescriptor, rimCount) == 408);
static_assert(offsetof(HueRecoveredSpecialSessionDescriptor, rimPoints) == 416);
static_assert(offsetof(HueRecoveredSpecialSessionDescriptor, rimColors) == 544);

static_assert(sizeof(HueRecoveredSpecialSessionPointRequest) == 32);
static_assert(offsetof(HueRecoveredSpecialSessionPointRequest, x) == 8);
static_assert(offsetof(HueRecoveredSpecialSessionPointRequest, flipY) == 24);

static_assert(sizeof(HueRecoveredSpecialSessionInverseRequest) == 64);
static_assert(offsetof(HueRecoveredSpecialSessionInverseRequest, flipY) == 24);
static_assert(offsetof(HueRecoveredSpecialSessionInverseRequest, reserved) == 32);
static_assert(offsetof(HueRecoveredSpecialSessionInverseRequest, reservedInt) == 56);

static_assert(sizeof(HueRecoveredPickerPathRequest) == 168);
static_assert(offsetof(HueRecoveredPickerPathRequest, gradientCount) == 4);
static_assert(offsetof(HueRecoveredPickerPathRequest, curveDensity) == 16);
static_assert(offsetof(HueRecoveredPickerPathRequest, autoDensity) == 24);
static_assert(offsetof(HueRecoveredPickerPathRequest, autoCount) == 32);
static_assert(offsetof(HueRecoveredPickerPathRequest, pickerCount) == 36);
static_assert(offsetof(HueRecoveredPickerPathRequest, pickers) == 40);

static_assert(sizeof(HueRecoveredPickerPathResult) == 4752);
static_assert(offsetof(HueRecoveredPickerPathResult, controlPoints) == 16);
static_assert(offsetof(HueRecoveredPickerPathResult, gradientPoints) == 144);
static_assert(offsetof(HueRecoveredPickerPathResult, curvePoints) == 656);

static_assert(sizeof(HueRecoveredPickerFrameRequest) == 184);
static_assert(offsetof(HueRecoveredPickerFrameRequest, special) == 168);
static_assert(offsetof(HueRecoveredPickerFrameRequest, flipY) == 172);
static_assert(offsetof(HueRecoveredPickerFrameRequest, token) == 176);

static_assert(sizeof(HueRecoveredPickerFrameColor) == 64);
static_assert(offsetof(HueRecoveredPickerFrameColor, r) == 16);
static_assert(offsetof(HueRecoveredPickerFrameColor, reserved) == 40);
static_assert(offsetof(HueRecoveredPickerFrameColor, xy) == 48);

static_assert(sizeof(HueRecoveredPickerFrameResult) == 7320);
static_assert(offsetof(HueRecoveredPickerFrameResult, controlColorCount) == 4752);
static_assert(offsetof(HueRecoveredPickerFrameResult, gradientColorCount) == 4756);
static_assert(offsetof(HueRecoveredPickerFrameResult, controlColors) == 4760);
static_assert(offsetof(HueRecoveredPickerFrameResult, gradientColors) == 5272);

} // namespace quorvel::native
