#pragma once

#include "core/color/native_color_library.h"

namespace quorvel::hue_image_to_colors {

// Searches the running process, opened through HueNativeLibrary (which throws
// when the process handle cannot be had).
NativeSymbolLookup processSymbolLookup();

// The function found, or the lookup error that every later call repeats.
void* requireSymbol(void* function, const char* name);

} // namespace quorvel::hue_image_to_colors
