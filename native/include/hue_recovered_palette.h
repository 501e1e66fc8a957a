#pragma once

// The image palette function set of the colour engine.

#include <stdint.h>

#include "hue_recovered_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sets the file that every later successful image palette call replaces with
// its debug document (one line of JSON, mode 0600); null or "" stops the
// writing. Only the path is copied here; nothing is opened. Always 0.
int32_t hue_recovered_set_debug_json_path(const char* path);

#ifdef __cplusplus
}
#endif
