#pragma once

// Value records of the image palette pipeline: what one stage hands the next.

#include <cstdint>
#include <vector>

#include "picker/color_math.h"
#include "picker/color_types.h"

namespace hue_recovered {

// Numbers other stages test; only the layout stages give a colour a role.
enum class PaletteRole : uint8_t {
    None = 0,
    First = 1,
    Second = 2,
    Middle = 3,
    WarmAccent = 4,
    Fill = 5,
    Last = 6,
};

struct PaletteEntry {
    Rgb rgb;
    double weight = 0.0;  // relative, not normalised
    PaletteRole role = PaletteRole::None;
};

struct WeightedXyb {
    double x = 0.0;
    double y = 0.0;
    double brightness = 0.0;
    double weight = 0.0;
};

struct WhiteResult {
    double kelvin = 0.0;
    double mired = 0.0;
    double brightness = 0.0;
};

enum class PixelFormat : uint8_t {
    Rgb24 = 0,
    Bgr24 = 1,
    Rgba32 = 2,
    Bgra32 = 3,
};

// Bytes per pixel of a format; 0 for a value outside the enumeration.
constexpr int BytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb24:
        case PixelFormat::Bgr24:
            return 3;
        case PixelFormat::Rgba32:
        case PixelFormat::Bgra32:
            return 4;
    }
    return 0;
}

// A caller's image, read in place and never owned.
struct ImageView {
    const uint8_t* pixels = nullptr;  // first byte of the top row
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes from one row to the next
    PixelFormat format = PixelFormat::Rgb24;
};

struct PalettePackage {
    std::vector<PaletteEntry> palette;
    std::vector<WeightedXyb> xybPalette;  // one per palette entry, same order
    WhiteResult white;
    double extractorMetric = 0.0;
};

}  // namespace hue_recovered
