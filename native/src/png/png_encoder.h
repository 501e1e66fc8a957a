#pragma once

// A minimal PNG writer for wheel images: 8-bit RGBA, one IDAT chunk holding
// a zlib stream of stored (uncompressed) deflate blocks. Wheels are small and
// written rarely, so speed of encoding beats file size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hue_recovered {

// Largest data length of one PNG chunk.
inline constexpr uint64_t kPngMaxChunkLength = 0x7FFFFFFFu;

// CRC-32 of PNG (reflected polynomial 0xEDB88320). `crc` is the running
// register: start with 0xFFFFFFFF and XOR the final value with 0xFFFFFFFF.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, size_t length);

// Adler-32 of zlib; start with 1.
uint32_t UpdateAdler32(uint32_t adler, const uint8_t* bytes, size_t length);

// Appends one chunk: length, type, data, CRC-32 of type and data. False (and
// nothing appended) when the data is longer than a chunk may be.
bool AppendPngChunk(const char type[4], std::span<const uint8_t> data, std::vector<uint8_t>* out);

// Whether a width x height RGBA image (both at least 1) fits the one IDAT
// chunk of this encoder.
bool PngImageFitsOneChunk(int32_t width, int32_t height);

// Replaces `out` with the PNG file of a width x height straight-alpha RGBA
// image (rows from the top, no padding). False with a reason in `error`
// (when given) for a missing `out`, a size below 1, input bytes that do not
// match the size, an image too large for one chunk, or no memory.
bool EncodeRgbaToPng(int32_t width, int32_t height, std::span<const uint8_t> rgba, std::vector<uint8_t>* out,
                     std::string* error);

// Reserves room for `bytes` in an empty `buffer`. Large buffers are backed by
// huge pages where the kernel allows it: touching 64 MiB of fresh 4 KiB pages
// costs more than encoding them.
void ReserveImageBuffer(std::vector<uint8_t>* buffer, size_t bytes);

// Premultiplied to straight alpha, in place, for size x size pixels. Does
// nothing when size < 1, the vector is missing or shorter than the image.
void ConvertPremultipliedRgbaToStraight(int32_t size, std::vector<uint8_t>* rgba);

}  // namespace hue_recovered
