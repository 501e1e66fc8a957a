/*
 * Computes the reflected CRC-32 with a 256-entry table built at compile time. Complementing before
 * and after the loop lets a returned value be passed back as `crc` to continue over the next
 * chunk.
 */
#include "core/ble_protocol/dfu_crc32.h"

#include <array>

namespace quorvel {
namespace {

constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();

} // namespace

std::uint32_t dfuCrc32(QByteArrayView bytes, std::uint32_t crc)
{
    crc = ~crc;
    for (const char byte : bytes)
        crc = kTable[(crc ^ std::uint8_t(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace quorvel
