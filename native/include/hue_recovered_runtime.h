#pragma once

// Runtime queries of the picker engine: they take nothing and return a value.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Revision of the engine: 20260403.
int32_t hue_recovered_runtime_revision(void);

// Display mode of the primary and of the standard wheel: 0 (mapped).
int32_t hue_recovered_runtime_primary_display_mode(void);
int32_t hue_recovered_runtime_standard_display_mode(void);

#ifdef __cplusplus
}
#endif
