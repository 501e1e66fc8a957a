/*
 * Converts xy chromaticities to and from their wire bytes. encode maps each coordinate through
 * toWord to a 16-bit word and writes it high byte first. encodeAll joins the four-byte groups in
 * input order. decodePalette reads exactly five groups back, dividing each word by 65535.
 */
#include "core/ble_protocol/ble_xy_color.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

std::uint16_t toWord(double v)
{
    // A NaN would pass through clamp unchanged, and converting NaN to an integer is undefined, so
    // it maps to 0 before any scaling.
    if (std::isnan(v))
        return 0;
    const double scaled = std::round(v * 65535.0);
    // Example: 0.3127 × 65535 = 20492.79, which rounds to 20493. Coordinates below 0 or above 1
    // pin to 0 or 65535 instead of wrapping.
    return std::uint16_t(std::clamp(scaled, 0.0, 65535.0));
}

} // namespace

QString BleXyColor::toString() const
{
    return QStringLiteral("BleXyColor(x: %1, y: %2)").arg(x, 0, 'f', 4).arg(y, 0, 'f', 4);
}

namespace BleXyColorCodec {

std::array<std::uint8_t, 4> encode(const BleXyColor& color)
{
    const std::uint16_t x = toWord(color.x);
    const std::uint16_t y = toWord(color.y);
    return {std::uint8_t(x >> 8), std::uint8_t(x & 0xFF), std::uint8_t(y >> 8), std::uint8_t(y & 0xFF)};
}

std::vector<std::uint8_t> encodeAll(std::span<const BleXyColor> colors)
{
    std::vector<std::uint8_t> out;
    out.reserve(colors.size() * 4);
    for (const BleXyColor& color : colors) {
        const auto bytes = encode(color);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::array<BleXyColor, 5> decodePalette(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != 20) {
        throw std::invalid_argument(
            QStringLiteral("输入字节数组长度必须为20，当前长度: %1").arg(bytes.size()).toStdString());
    }
    std::array<BleXyColor, 5> colors;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t at = i * 4;
        // Decoding does not round, so re-encoding a decoded colour gives the same bytes: word
        // 20493 becomes 20493/65535, and scaling back rounds to 20493 again.
        colors[i].x = (bytes[at] * 256 + bytes[at + 1]) / 65535.0;
        colors[i].y = (bytes[at + 2] * 256 + bytes[at + 3]) / 65535.0;
    }
    return colors;
}

} // namespace BleXyColorCodec
} // namespace quorvel
