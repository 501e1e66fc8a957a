// A registered special session written as a PNG file.

#include "png/special_session_png.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <thread>

#include "hue_recovered_png.h"
#include "hue_recovered_special_session.h"
#include "picker/export_guard.h"
#include "png/png_file.h"
#include "quorvel_export.h"
#include "render/row_bands.h"

namespace hue_recovered {

namespace {

// Rounds a [0, 1] channel to 0..255; values above 1 give 255.
uint8_t CoverageByte(double value) {
    if (!(value > 0.0)) return 0;  // negative or NaN
    return static_cast<uint8_t>(std::lround(std::min(1.0, value) * 255.0));
}

}  // namespace

int SessionRenderWorkerCount(unsigned hardwareConcurrency) {
    // Examples: 0 (unknown) and 1 give 1 thread, 3 gives 3, 8 gives 4.
    return static_cast<int>(std::clamp(hardwareConcurrency, 1u, 4u));
}

bool RenderSpecialSession(int32_t size, int32_t flipY, const std::string& token, std::vector<uint8_t>* rgba,
                          std::string* error, int workers) {
    if (size < 1) {
        *error = "Size must be positive.";
        return false;
    }
    // The cap keeps the RGBA byte count small: 23170 squared times four is 2147395600, just under
    // 2^31.
    if (size > kMaxSessionRenderSize) {
        *error = "Size is too large.";
        return false;
    }
    try {
        // The zero fill is what makes pixels outside the disc transparent, since the loop below
        // skips them without writing.
        rgba->assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    } catch (const std::bad_alloc&) {
        *error = "Out of memory.";
        return false;
    }

    // Alpha falls from 1 at radius 1 - 0.5/half to 0 at 1 + 0.5/half, tested in squared distance;
    // for size 100, half is 50, inner is 0.99² = 0.9801, outer is 1.01² = 1.0201, and a pixel at d
    // = 1 gets alpha 0.5.
    const double half = size / 2.0;
    const double inv = 1.0 / half;
    const double inner = std::pow(std::max(1.0 - 0.5 * inv, 0.0), 2.0);
    const double outer = std::pow(1.0 + 0.5 * inv, 2.0);
    // Distances are measured from the centre of the pixel grid, (size - 1) / 2, so odd and even
    // sizes are both centred.
    const double centre = (size - 1) / 2.0;

    // A failure in any band stops the others at their next row; only the thread that first sets
    // the flag writes the error, under the mutex.
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    uint8_t* const pixels = rgba->data();
    RunRowBands(size, workers, [&](int32_t begin, int32_t end) {
        // Each band builds its own request because x and y are overwritten per pixel; the token
        // pointer stays valid since the string outlives RunRowBands.
        HueRecoveredSpecialSessionPointRequest request{};
        request.token = token.c_str();
        request.flipY = flipY;
        for (int32_t row = begin; row < end; ++row) {
            if (failed.load(std::memory_order_relaxed)) return;
            uint8_t* px = pixels + static_cast<size_t>(row) * static_cast<size_t>(size) * 4;
            for (int32_t column = 0; column < size; ++column, px += 4) {
                double dx = (column - centre) * inv;
                double dy = (row - centre) * inv;
                const double d2 = dx * dx + dy * dy;
                if (d2 >= outer) continue;
                const double alpha = d2 > inner ? std::clamp((1.0 - std::sqrt(d2)) * half + 0.5, 0.0, 1.0) : 1.0;
                // Rim pixels beyond the unit circle are projected onto it, so they take the colour
                // of the rim point in their direction.
                if (d2 > 1.0) {
                    const double d = std::sqrt(d2);
                    dx /= d;
                    dy /= d;
                }
                request.x = dx;
                request.y = dy;
                HueRecoveredPickerRgbResult colour;
                if (hue_recovered_special_session_display_point_to_rgb(&request, &colour) != HUE_RECOVERED_OK) {
                    if (!failed.exchange(true)) {
                        const std::lock_guard<std::mutex> lock(errorMutex);
                        *error = "Session render failed at (" + std::to_string(column) + "," + std::to_string(row) +
                                 ")";
                    }
                    return;
                }
                // Colour channels are multiplied by coverage here, which is what makes the image
                // premultiplied.
                px[0] = CoverageByte(colour.r * alpha);
                px[1] = CoverageByte(colour.g * alpha);
                px[2] = CoverageByte(colour.b * alpha);
                px[3] = CoverageByte(alpha);
            }
        }
    });
    return !failed.load();
}

bool InternalRenderSpecialSession(int32_t size, int32_t flipY, const std::string& token, std::vector<uint8_t>* rgba,
                                  std::string* error) {
    return RenderSpecialSession(size, flipY, token, rgba, error,
                                SessionRenderWorkerCount(std::thread::hardware_concurrency()));
}

}  // namespace hue_recovered

using namespace hue_recovered;

namespace {

// Each stage has its own return code: 1 for a null argument, 2 for the render, 3 for encoding, 4
// for the file write; `message` is set for every nonzero code.
int32_t GenerateSessionPng(int32_t size, int32_t flipY, const char* token, const char* path, std::string* message) {
    if (token == nullptr || path == nullptr) {
        *message = "Token or path is null.";
        return 1;
    }
    std::vector<uint8_t> rgba;
    std::string error;
    if (!InternalRenderSpecialSession(size, flipY, token, &rgba, &error)) {
        *message = "Session render failed: " + error;
        return 2;
    }
    switch (WriteRenderAsPng(size, &rgba, path, message)) {
        case PngFileStep::kDone:
            return 0;
        case PngFileStep::kEncode:
            return 3;
        case PngFileStep::kWrite:
            return 4;
    }
    // Reached only when the step is none of the three enumerators.
    return 3;
}

}  // namespace

QUORVEL_EXPORT int32_t hue_recovered_generate_special_session_palette_png_file(int32_t size, int32_t flipY,
                                                                               const char* token, const char* path,
                                                                               char* errorText,
                                                                               int32_t errorTextLength) {
    // Out of memory anywhere in rendering, encoding or writing is reported as a render failure,
    // code 2; the caller's error buffer is written only for nonzero codes.
    return GuardedExport(2, [&] {
        std::string message;
        int32_t code;
        try {
            code = GenerateSessionPng(size, flipY, token, path, &message);
        } catch (const std::bad_alloc&) {
            message = "Session render failed: Out of memory.";
            code = 2;
        }
        if (code != 0) CopyErrorText(message, errorText, errorTextLength);
        return code;
    });
}
