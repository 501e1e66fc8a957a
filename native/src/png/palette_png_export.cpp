// The palette PNG file export: a wheel render written as a PNG file.

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "hue_recovered_png.h"
#include "picker/export_guard.h"
#include "png/png_file.h"
#include "quorvel_export.h"

using namespace hue_recovered;

namespace {

// Validates the request, renders the wheel into a fresh RGBA buffer and hands it to
// WriteRenderAsPng, returning the render's own code on render failure and 2 or 3 when encoding or
// writing fails.
int32_t GeneratePalettePng(const HueRecoveredPickerRenderRequest* request, const char* path, std::string* message) {
    if (request == nullptr || path == nullptr) {
        *message = "Request or path is null.";
        return HUE_RECOVERED_ERROR_NULL;
    }
    const int32_t size = request->size;
    // Checked before anything is allocated: a size of 0 is an empty image,
    // which the render takes for a missing buffer, and the render's buffer
    // length is a 32-bit count.
    const int64_t bytes = size > 0 ? static_cast<int64_t>(size) * size * 4 : 0;
    int32_t code = HUE_RECOVERED_OK;
    if (size == 0) {
        code = HUE_RECOVERED_ERROR_NULL;
    } else if (size < 0) {
        code = HUE_RECOVERED_ERROR_INVALID;
    } else if (bytes > std::numeric_limits<int32_t>::max()) {
        code = HUE_RECOVERED_RENDER_ERROR_BUFFER;
    }
    std::vector<uint8_t> rgba;
    if (code == HUE_RECOVERED_OK) {
        rgba.resize(static_cast<size_t>(bytes));
        code = hue_recovered_render_picker_rgba(request, rgba.data(), static_cast<int32_t>(bytes));
    }
    if (code != HUE_RECOVERED_OK) {
        *message = "Render failed.";
        return code;
    }
    // Maps the PNG step that stopped the write to a result code: kDone to success, kEncode to 2
    // and kWrite to 3.
    switch (WriteRenderAsPng(size, &rgba, path, message)) {
        case PngFileStep::kDone:
            return HUE_RECOVERED_OK;
        case PngFileStep::kEncode:
            return 2;
        case PngFileStep::kWrite:
            return 3;
    }
    // Reached only by a PngFileStep value the switch does not list, which is then reported as an
    // encoding failure.
    return 2;
}

}  // namespace

// Error text is copied out only on failure, so a successful call leaves the caller's buffer
// untouched.
QUORVEL_EXPORT int32_t hue_recovered_generate_palette_png_file(const HueRecoveredPickerRenderRequest* request,
                                                               const char* path, char* errorText,
                                                               int32_t errorTextLength) {
    return GuardedExport(HUE_RECOVERED_ERROR_INVALID, [&] {
        std::string message;
        int32_t code;
        try {
            code = GeneratePalettePng(request, path, &message);
        } catch (const std::bad_alloc&) {
            message = "Out of memory.";
            code = HUE_RECOVERED_ERROR_INVALID;
        }
        if (code != HUE_RECOVERED_OK) CopyErrorText(message, errorText, errorTextLength);
        return code;
    });
}
