#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace quorvel {

// A CIE 1931 xy chromaticity as it travels to and from the lights.
struct BleXyColor {
    double x = 0.0;
    double y = 0.0;

    // "BleXyColor(x: 0.3127, y: 0.3290)"
    QString toString() const;
    friend bool operator==(const BleXyColor&, const BleXyColor&) = default;
};

// The 4-byte wire form: round(x × 65535) and round(y × 65535), halves away
// from zero, clamped to 0..65535, each big-endian.
namespace BleXyColorCodec {

std::array<std::uint8_t, 4> encode(const BleXyColor& color);
std::vector<std::uint8_t> encodeAll(std::span<const BleXyColor> colors);
// Exactly 20 bytes make five colours; any other length throws
// std::invalid_argument.
std::array<BleXyColor, 5> decodePalette(std::span<const std::uint8_t> bytes);

} // namespace BleXyColorCodec
} // namespace quorvel
