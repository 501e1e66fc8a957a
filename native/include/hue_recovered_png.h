#pragma once

// Wheel images written as PNG files (8-bit RGBA, straight alpha). A file is
// written beside its final name and renamed over it, so the path holds either
// its old content or the whole new image; a failed call leaves no partial or
// temporary file. The folder must exist.
//
// On failure a message is copied to `errorText` when it is not null and
// `errorTextLength` > 0: at most errorTextLength - 1 bytes, the rest of the
// buffer filled with NUL. On success the buffer is not touched.

#include "hue_recovered_render.h"

#ifdef __cplusplus
extern "C" {
#endif

// Renders the wheel of `request` (as hue_recovered_render_picker_rgba) and
// writes it to `path`. Results and messages:
//   0 written;
//   1 request or path null ("Request or path is null."); size 0 ("Render failed.");
//   2 size < 0 or non-finite anchors ("Render failed."); the image could not
//     be encoded, for example a size too large for one PNG chunk
//     ("PNG encode failed: " and the reason); no memory ("Out of memory.");
//   3 an image of more than 2^31 - 1 bytes ("Render failed."); the file could
//     not be written ("File write failed: " and the reason, which names the path).
int32_t hue_recovered_generate_palette_png_file(const HueRecoveredPickerRenderRequest* request, const char* path,
                                                char* errorText, int32_t errorTextLength);

#ifdef __cplusplus
}
#endif
