#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

// Lowercase two-digit hexadecimal, one space between elements: "ae 00 05 00 7a".
// Elements are shown by their low 8 bits.
QString toHexString(std::span<const std::uint8_t> bytes);
QString toHexString(std::span<const int> values);

} // namespace quorvel
