#pragma once

// Marks a C function of the colour engine that callers find by name in the
// running process (dlsym on the executable's dynamic symbol table).
#if defined(__GNUC__)
#define QUORVEL_EXPORT extern "C" __attribute__((visibility("default"), used))
#else
#define QUORVEL_EXPORT extern "C"
#endif
