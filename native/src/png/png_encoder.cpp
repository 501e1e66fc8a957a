#include "png/png_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace hue_recovered {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kStoredBlockMax = 65535;
constexpr size_t kChunkFraming = 12;    // length, type, CRC
constexpr size_t kZlibFraming = 2 + 4;  // header, Adler-32
constexpr size_t kBlockHeader = 5;      // BFINAL/BTYPE, LEN, NLEN
constexpr uint32_t kAdlerModulus = 65521;
// Largest run of bytes whose Adler sums cannot overflow 32 bits before the
// modulo is taken.
constexpr size_t kAdlerRun = 5552;

const std::array<uint32_t, 256>& Crc32Table() {
    // A function-local static: built once, safely, even when two threads
    // write their first PNG at the same time.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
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
    const uint32_t crc = UpdateCrc32(0xFFFFFFFFu, p, 4 + data.size()) ^ 0xFFFFFFFFu;
    return PutBigEndian32(p + 4 + data.size(), crc);
}

void SetError(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, size_t length) {
    const std::array<uint32_t, 256>& table = Crc32Table();
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t UpdateAdler32(uint32_t adler, const uint8_t* bytes, size_t length) {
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
    return kZlibFraming + rawBytes + kBlockHeader * blocks;
}

}  // namespace

bool PngImageFitsOneChunk(int32_t width, int32_t height) {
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
        out->clear();
        out->resize(kSignature.size() + kChunkFraming + kIhdrLength + kChunkFraming + idatLength + kChunkFraming);
        uint8_t* const file = out->data();
        std::memcpy(file, kSignature.data(), kSignature.size());

        uint8_t ihdr[kIhdrLength];
        PutBigEndian32(ihdr, static_cast<uint32_t>(width));
        PutBigEndian32(ihdr + 4, static_cast<uint32_t>(height));
        ihdr[8] = 8;    // bit depth
        ihdr[9] = 6;    // colour type RGBA
        ihdr[10] = 0;   // compression: deflate
        ihdr[11] = 0;   // filter method
        ihdr[12] = 0;   // no interlace
        uint8_t* const chunk = WriteChunk(file + kSignature.size(), "IHDR", ihdr);

        // IDAT is filled in place: the stored blocks copy the rows straight
        // from the image, and both checksums run over each block while it is
        // still in cache.
        PutBigEndian32(chunk, static_cast<uint32_t>(idatLength));
        std::memcpy(chunk + 4, "IDAT", 4);
        uint8_t* p = chunk + 8;
        *p++ = 0x78;
        *p++ = 0x01;
        uint32_t crc = UpdateCrc32(0xFFFFFFFFu, chunk + 4, 6);
        uint32_t adler = 1;

        const uint8_t* pixels = rgba.data();
        uint64_t rawPos = 0;
        while (rawPos < rawBytes) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(kStoredBlockMax, rawBytes - rawPos));
            const bool last = rawPos + length == rawBytes;
            uint8_t* const block = p;
            *p++ = last ? 0x01 : 0x00;
            *p++ = static_cast<uint8_t>(length);
            *p++ = static_cast<uint8_t>(length >> 8);
            *p++ = static_cast<uint8_t>(~length);
            *p++ = static_cast<uint8_t>(~length >> 8);
            uint8_t* const data = p;
            size_t remaining = length;
            while (remaining > 0) {
                const uint64_t row = rawPos / rowBytes;
                const uint64_t column = rawPos % rowBytes;
                if (column == 0) {
                    *p++ = 0;  // filter: None
                    ++rawPos;
                    --remaining;
                    continue;
                }
                const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, rowBytes - column));
                std::memcpy(p, pixels + row * pixelRowBytes + (column - 1), n);
                p += n;
                rawPos += n;
                remaining -= n;
            }
            adler = UpdateAdler32(adler, data, length);
            crc = UpdateCrc32(crc, block, kBlockHeader + length);
        }
        uint8_t* const checksum = p;
        p = PutBigEndian32(p, adler);
        crc = UpdateCrc32(crc, checksum, 4) ^ 0xFFFFFFFFu;
        p = PutBigEndian32(p, crc);

        WriteChunk(p, "IEND", {});
        return true;
    } catch (const std::bad_alloc&) {
        out->clear();
        SetError(error, "out of memory");
        return false;
    }
}

void ConvertPremultipliedRgbaToStraight(int32_t size, std::vector<uint8_t>* rgba) {
    if (size < 1 || rgba == nullptr) return;
    const uint64_t pixels = static_cast<uint64_t>(size) * static_cast<uint64_t>(size);
    if (rgba->size() < pixels * 4) return;
    uint8_t* px = rgba->data();
    for (uint64_t i = 0; i < pixels; ++i, px += 4) {
        const uint8_t alpha = px[3];
        if (alpha == 255) continue;
        if (alpha == 0) {
            px[0] = px[1] = px[2] = 0;
            continue;
        }
        const float factor = 255.0f / static_cast<float>(alpha);
        for (int c = 0; c < 3; ++c) {
            const long v = std::lroundf(static_cast<float>(px[c]) * factor);
            px[c] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
        }
    }
}

}  // namespace hue_recovered
