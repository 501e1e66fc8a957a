#pragma once

// What the PNG file exports share: the error text delivery and the last
// steps from a premultiplied render to a file.

#include <cstdint>
#include <string>
#include <vector>

namespace hue_recovered {

// Copies at most length - 1 bytes of `message` and fills the rest of the
// buffer with NUL; nothing when the buffer is null or length < 1.
void CopyErrorText(const std::string& message, char* errorText, int32_t length);

enum class PngFileStep { kDone, kEncode, kWrite };

// Turns the size x size premultiplied render into straight alpha, encodes it
// and writes it to `path`; the render's memory is released before the file
// is written. On failure returns the step that failed and sets
// `message` to "PNG encode failed: " or "File write failed: " and the reason.
PngFileStep WriteRenderAsPng(int32_t size, std::vector<uint8_t>* premultiplied, const std::string& path,
                             std::string* message);

}  // namespace hue_recovered
