/*
 * Builds uncompressed PNG files in memory: the signature, an IHDR chunk, one IDAT chunk holding a
 * zlib stream of stored deflate blocks, and an IEND chunk. Because stored blocks are used, the
 * IDAT length is known before any pixel is copied, and the CRC-32 and Adler-32 are updated block
 * by block as the stream is appended. The CRC tables are the only shared state, built on first
 * use. PngImageFitsOneChunk lets callers reject an image before rendering, and ReserveImageBuffer
 * and the premultiplied-to-straight conversion prepare buffers for encoding.
 */
#include "png/png_encoder.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace hue_recovered {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A stored deflate block's LEN field is 16 bits, so one block carries at most 65535 bytes.
constexpr size_t kStoredBlockMax = 65535;
constexpr size_t kChunkFraming = 12;    // length, type, CRC
constexpr size_t kZlibFraming = 2 + 4;  // header, Adler-32
constexpr size_t kBlockHeader = 5;      // BFINAL/BTYPE, LEN, NLEN
// The Adler-32 modulus, the largest prime below 65536.
constexpr uint32_t kAdlerModulus = 65521;
// Largest run of bytes whose Adler sums cannot overflow 32 bits before the
// modulo is taken.
constexpr size_t kAdlerRun = 5552;

using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

// Slicing-by-8 tables: table k advances the register by one byte followed by
// k zero bytes, so eight bytes are folded in per step.
const Crc32Tables& Crc32Table() {
    // A function-local static: built once, safely, even when two threads
    // write their first PNG at the same time.
    static const Crc32Tables tables = [] {
        Crc32Tables t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Table 0 is the reflected CRC-32 byte table for the polynomial 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (size_t k = 1; k < t.size(); ++k) {
            // Each later table runs one more zero byte through the previous table's entry.
            for (size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
        }
        return t;
    }();
    return tables;
}

// Reads the bytes in little-endian order whatever the host's order, matching the reflected CRC,
// which folds the lowest byte first.
uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint8_t* PutBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
    return p + 4;
}

// Writes a whole chunk at p; returns the end.
uint8_t* WriteChunk(uint8_t* p, const char type[4], std::span<const uint8_t> data) {
    p = PutBigEndian32(p, static_cast<uint32_t>(data.size()));
    std::memcpy(p, type, 4);
    if (!data.empty()) std::memcpy(p + 4, data.data(), data.size());
    // The chunk CRC covers the type and the data but not the length field, and it starts from all
    // ones and is inverted at the end.
    const uint32_t crc = UpdateCrc32(0xFFFFFFFFu, p, 4 + data.size()) ^ 0xFFFFFFFFu;
    return PutBigEndian32(p + 4 + data.size(), crc);
}

void SetError(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

}  // namespace

// Takes and returns the raw register with no inversion, so calls can be chained over pieces;
// callers start from 0xFFFFFFFF and invert once after the last piece.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, size_t length) {
    const Crc32Tables& t = Crc32Table();
    for (; length >= 8; bytes += 8, length -= 8) {
        // The first four bytes are XORed into the register and the next four are not, so each of
        // the eight lookups advances one byte by its distance from the end of the group.
        const uint32_t lo = crc ^ LittleEndian32(bytes);
        const uint32_t hi = LittleEndian32(bytes + 4);
        crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
    }
    // Any leftover bytes, fewer than eight, are folded in one at a time.
    for (size_t i = 0; i < length; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t UpdateAdler32(uint32_t adler, const uint8_t* bytes, size_t length) {
    // The value packs the sum of sums in the high half and the byte sum in the low half; a new
    // stream starts at 1.
    uint32_t s1 = adler & 0xFFFFu;
    uint32_t s2 = adler >> 16;
    while (length > 0) {
        const size_t run = std::min(length, kAdlerRun);
        for (size_t i = 0; i < run; ++i) {
            s1 += bytes[i];
            s2 += s1;
        }
        s1 %= kAdlerModulus;
        s2 %= kAdlerModulus;
        bytes += run;
        length -= run;
    }
    return (s2 << 16) | s1;
}

bool AppendPngChunk(const char type[4], std::span<const uint8_t> data, std::vector<uint8_t>* out) {
    // On null arguments or oversized data nothing is appended; otherwise exactly 12 more bytes
    // than the data are added.
    if (out == nullptr || type == nullptr || data.size() > kPngMaxChunkLength) return false;
    const size_t start = out->size();
    out->resize(start + kChunkFraming + data.size());
    WriteChunk(out->data() + start, type, data);
    return true;
}

namespace {

uint64_t IdatLength(int32_t width, int32_t height) {
    // Each row is a filter byte (0, None) and its pixels.
    const uint64_t rawBytes = (static_cast<uint64_t>(width) * 4 + 1) * static_cast<uint64_t>(height);
    const uint64_t blocks = (rawBytes + kStoredBlockMax - 1) / kStoredBlockMax;
    // For example 200×200: rows of 801 bytes give 160,200 raw bytes, 3 blocks, and 6 + 160,200 +
    // 15 = 160,221.
    return kZlibFraming + rawBytes + kBlockHeader * blocks;
}

}  // namespace

bool PngImageFitsOneChunk(int32_t width, int32_t height) {
    // The size checks come first, so IdatLength never sees a zero or negative size.
    return width >= 1 && height >= 1 && IdatLength(width, height) <= kPngMaxChunkLength;
}

bool EncodeRgbaToPng(int32_t width, int32_t height, std::span<const uint8_t> rgba, std::vector<uint8_t>* out,
                     std::string* error) {
    if (out == nullptr) {
        SetError(error, "output is missing");
        return false;
    }
    if (width < 1 || height < 1) {
        SetError(error, "image size must be positive");
        return false;
    }
    const uint64_t pixelRowBytes = static_cast<uint64_t>(width) * 4;
    // The pixels must be tightly packed, width × 4 bytes per row with no padding.
    if (rgba.size() != pixelRowBytes * static_cast<uint64_t>(height)) {
        SetError(error, "image data does not match its size");
        return false;
    }
    const uint64_t rowBytes = pixelRowBytes + 1;
    const uint64_t rawBytes = rowBytes * static_cast<uint64_t>(height);
    const uint64_t idatLength = IdatLength(width, height);
    if (idatLength > kPngMaxChunkLength) {
        SetError(error, "image is too large for one PNG chunk");
        return false;
    }

    try {
        constexpr size_t kIhdrLength = 13;
        // The exact file size, so the appends below never outgrow the reserved storage.
        const size_t total = kSignature.size() + kChunkFraming + kIhdrLength + kChunkFraming + idatLength + kChunkFraming;
        // Validation failures above leave `out` as it was; from here on it is rebuilt.
        out->clear();
        // Appended into reserved room: no zero-filling of a buffer as large
        // as the image before it is overwritten.
        ReserveImageBuffer(out, total);
        const auto append = [out](const uint8_t* bytes, size_t n) { out->insert(out->end(), bytes, bytes + n); };
        append(kSignature.data(), kSignature.size());

        uint8_t ihdr[kIhdrLength];
        PutBigEndian32(ihdr, static_cast<uint32_t>(width));
        PutBigEndian32(ihdr + 4, static_cast<uint32_t>(height));
        ihdr[8] = 8;    // bit depth
        ihdr[9] = 6;    // colour type RGBA
        ihdr[10] = 0;   // compression: deflate
        ihdr[11] = 0;   // filter method
        ihdr[12] = 0;   // no interlace
        uint8_t chunk[kChunkFraming + kIhdrLength];
        WriteChunk(chunk, "IHDR", ihdr);
        append(chunk, sizeof chunk);

        // The stored blocks copy the rows straight from the image, and both
        // checksums run over each block while it is still in cache.
        uint8_t idatHead[10];
        // The length is written before the data exists, which the stored-block layout makes
        // possible.
        PutBigEndian32(idatHead, static_cast<uint32_t>(idatLength));
        std::memcpy(idatHead + 4, "IDAT", 4);
        idatHead[8] = 0x78;
        // Deflate with a 32K window, and a header value of 0x7801 = 30721 = 31 × 991, which passes
        // zlib's divisibility check.
        idatHead[9] = 0x01;
        append(idatHead, sizeof idatHead);
        // The IDAT CRC starts over the type and the two zlib header bytes, not the length.
        uint32_t crc = UpdateCrc32(0xFFFFFFFFu, idatHead + 4, 6);
        uint32_t adler = 1;

        const uint8_t* pixels = rgba.data();
        const uint8_t filterNone = 0;
        uint64_t rawPos = 0;
        while (rawPos < rawBytes) {
            // Blocks are cut every 65535 raw bytes regardless of row boundaries, so a row may
            // straddle two blocks.
            const size_t length = static_cast<size_t>(std::min<uint64_t>(kStoredBlockMax, rawBytes - rawPos));
            const bool last = rawPos + length == rawBytes;
            const size_t blockStart = out->size();
            const uint8_t header[kBlockHeader] = {
                static_cast<uint8_t>(last ? 0x01 : 0x00), static_cast<uint8_t>(length),
                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)};
            append(header, kBlockHeader);
            size_t remaining = length;
            while (remaining > 0) {
                // Position in the filtered stream: column 0 of each row is the filter byte, column
                // c is image byte c − 1. With width 2, rows are 9 bytes, so position 9 is row 1's
                // filter byte and position 10 is image byte 8.
                const uint64_t row = rawPos / rowBytes;
                const uint64_t column = rawPos % rowBytes;
                if (column == 0) {
                    append(&filterNone, 1);
                    ++rawPos;
                    --remaining;
                    continue;
                }
                // Copies up to the end of the row or of the block, whichever comes first.
                const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, rowBytes - column));
                append(pixels + row * pixelRowBytes + (column - 1), n);
                rawPos += n;
                remaining -= n;
            }
            const uint8_t* const block = out->data() + blockStart;
            // The Adler sum covers only the uncompressed bytes, while the CRC also covers the
            // block header.
            adler = UpdateAdler32(adler, block + kBlockHeader, length);
            crc = UpdateCrc32(crc, block, kBlockHeader + length);
        }
        uint8_t tail[8];
        PutBigEndian32(tail, adler);
        // The big-endian Adler value ends the zlib stream and is IDAT data, so it enters the CRC
        // before the final inversion.
        crc = UpdateCrc32(crc, tail, 4) ^ 0xFFFFFFFFu;
        PutBigEndian32(tail + 4, crc);
        append(tail, sizeof tail);

        uint8_t iend[kChunkFraming];
        WriteChunk(iend, "IEND", {});
        append(iend, sizeof iend);
        return true;
    } catch (const std::bad_alloc&) {
        out->clear();
        SetError(error, "out of memory");
        return false;
    }
}

void ReserveImageBuffer(std::vector<uint8_t>* buffer, size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    // Does nothing when the capacity is already enough; a reserve that fails throws bad_alloc,
    // which EncodeRgbaToPng catches.
    if (buffer->capacity() >= bytes) return;
    buffer->reserve(bytes);
    if (bytes < 4 * kHugePage) return;
    // Only whole huge pages inside the block are advised; the advice is a
    // hint, and its failure changes nothing but speed.
    const auto begin = reinterpret_cast<uintptr_t>(buffer->data());
    // The start is rounded up and the end down to 2 MiB boundaries. For a block at 1 MiB of length
    // 10 MiB, the advised range runs from 2 MiB to 10 MiB, four huge pages.
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Treats the buffer as a size × size image and returns untouched when the size is not positive or
// the buffer is too short.
void ConvertPremultipliedRgbaToStraight(int32_t size, std::vector<uint8_t>* rgba) {
    if (size < 1 || rgba == nullptr) return;
    const uint64_t pixels = static_cast<uint64_t>(size) * static_cast<uint64_t>(size);
    if (rgba->size() < pixels * 4) return;
    uint8_t* px = rgba->data();
    for (uint64_t i = 0; i < pixels; ++i, px += 4) {
        const uint8_t alpha = px[3];
        if (alpha == 255) continue;
        // A fully transparent pixel's colour is set to zero.
        if (alpha == 0) {
            px[0] = px[1] = px[2] = 0;
            continue;
        }
        const float factor = 255.0f / static_cast<float>(alpha);
        for (int c = 0; c < 3; ++c) {
            // For example alpha 128 with channel 64 gives 64 × 1.9921875 = 127.5, which rounds to
            // 128; a channel above its alpha, such as 200 at alpha 100, gives 510 and is clamped
            // to 255.
            const long v = std::lroundf(static_cast<float>(px[c]) * factor);
            px[c] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
        }
    }
}

}  // namespace hue_recovered
