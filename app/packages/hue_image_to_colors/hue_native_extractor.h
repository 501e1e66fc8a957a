#pragma once

#include "core/color/native_color_library.h"
#include "packages/hue_image_to_colors/hue_image_values.h"

#include <mutex>

namespace quorvel::hue_image_to_colors {

// The engine's image palette call: BGR pixels in, colours and a white point out.
// Safe to call from any thread.
class HueNativeExtractor {
public:
    // Without a lookup the running process is searched (HueNativeLibrary).
    explicit HueNativeExtractor(NativeSymbolLookup lookup = {});

    // Takes the bytes by value so that a caller who moves them in frees them
    // as soon as the engine has its own copy. Throws std::invalid_argument
    // when the bytes are fewer than rowBytes × height, std::runtime_error
    // when the engine lacks the function or answers with a non-zero code.
    HueExtractionResult extractFromBgrBytes(QByteArray bytes, int width, int height, int rowBytes, int maxColors);

private:
    void* resolve();

    std::mutex m_mutex;
    NativeSymbolLookup m_lookup;
    bool m_searched = false;
    void* m_function = nullptr;
};

} // namespace quorvel::hue_image_to_colors
