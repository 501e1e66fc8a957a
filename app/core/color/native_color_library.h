#pragma once

#include <functional>

namespace quorvel {

// Finds the colour engine's exported C functions by name (hue_recovered_*).
// The engine is linked into the executable, which exports it, so the running
// process itself is the library: nothing is ever loaded from a path, the
// working directory or a bare library name.
using NativeSymbolLookup = std::function<void*(const char* name)>;

// The resolver of the picker bridges.
class HueFfiLibrary {
public:
    // The running process; opened once, never closed.
    static void* open();
};

// The resolver of the image-palette and temperature bindings.
class HueNativeLibrary {
public:
    // As HueFfiLibrary::open, but a process handle that cannot be had raises
    // std::invalid_argument instead of returning null.
    static void* open();
};

// The address of an exported function in a handle, or null.
void* lookupNativeSymbol(void* handle, const char* name);

} // namespace quorvel
