/*
 * Finds engine functions by name in the running process and turns a null lookup result into a
 * std::runtime_error naming the symbol.
 */
#include "core/color/native_symbol.h"

#include <stdexcept>
#include <string>

namespace quorvel::hue_image_to_colors {

NativeSymbolLookup processSymbolLookup()
{
    void* library = HueNativeLibrary::open();
    return [library](const char* name) { return lookupNativeSymbol(library, name); };
}

void* requireSymbol(void* function, const char* name)
{
    if (!function)
        throw std::runtime_error(std::string("Failed to look up symbol '") + name + "'");
    return function;
}

} // namespace quorvel::hue_image_to_colors
