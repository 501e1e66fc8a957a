#include "quorvel_export.h"

// Version of the exported function set; lets a caller check that it found the
// engine in the running process before it looks up anything else.
QUORVEL_EXPORT int quorvel_native_abi_version() { return 1; }
