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

// Renders the registered special session `token` (as
// hue_recovered_special_session_display_point_to_rgb colours each point; y
// grows downward and is negated when flipY is set) into a size x size image
// and writes it to `path`. Results and messages:
//   0 written;
//   1 token or path null ("Token or path is null.");
//   2 render failed: "Session render failed: " and "Size must be positive.",
//     "Size is too large." (above 23170) or "Session render failed at (c,r)"
//     naming the column and row of a pixel the session could not colour;
//   3 encoding failed ("PNG encode failed: " and the reason);
//   4 the file could not be written ("File write failed: " and the reason).
int32_t hue_recovered_generate_special_session_palette_png_file(int32_t size, int32_t flipY, const char* token,
                                                                const char* path, char* errorText,
                                                                int32_t errorTextLength);

#ifdef __cplusplus
}
#endif
