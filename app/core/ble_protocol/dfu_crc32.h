#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace quorvel {

// The CRC-32 (IEEE 802.3, as zlib computes it) by which the boot loader
// reports what it holds; `crc` continues an earlier value.
std::uint32_t dfuCrc32(QByteArrayView bytes, std::uint32_t crc = 0);

} // namespace quorvel
