/*
 * Finishes PNG exports: CopyErrorText hands a message to a caller's fixed char buffer, and
 * WriteRenderAsPng takes a premultiplied render through straight-alpha conversion, encoding and an
 * atomic file write, stopping at the first step that fails.
 */
#include "png/png_file.h"

#include <algorithm>
#include <cstring>

#include "png/file_writer.h"
#include "png/png_encoder.h"

namespace hue_recovered {

void CopyErrorText(const std::string& message, char* errorText, int32_t length) {
    if (errorText == nullptr || length < 1) return;
    const size_t capacity = static_cast<size_t>(length);
    // One byte is kept for the terminator: with length 5 and message "abcdefg", "abcd" is copied
    // and one NUL follows.
    const size_t n = std::min(message.size(), capacity - 1);
    std::memcpy(errorText, message.data(), n);
    std::memset(errorText + n, 0, capacity - n);
}

PngFileStep WriteRenderAsPng(int32_t size, std::vector<uint8_t>* premultiplied, const std::string& path,
                             std::string* message) {
    // The conversion is in place, so the caller's buffer holds straight alpha even when encoding
    // then fails.
    ConvertPremultipliedRgbaToStraight(size, premultiplied);
    std::vector<uint8_t> png;
    std::string error;
    if (!EncodeRgbaToPng(size, size, *premultiplied, &png, &error)) {
        *message = "PNG encode failed: " + error;
        return PngFileStep::kEncode;
    }
    // The image is not needed any more; give its memory back before the file
    // is written.
    std::vector<uint8_t>().swap(*premultiplied);
    if (!WriteFileBytesAtomically(path, png, &error)) {
        *message = "File write failed: " + error;
        return PngFileStep::kWrite;
    }
    return PngFileStep::kDone;
}

}  // namespace hue_recovered
